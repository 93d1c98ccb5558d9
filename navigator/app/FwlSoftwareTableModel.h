#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace navigator {

class FwlMainWindowController;

// The software table's rows as the main window controller serves them: one column of check
// boxes ("install", enabled per row as the controller says), then name, version and size.
// Ticking a box goes to the controller, which reloads the table.
class FwlSoftwareTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr std::array<std::string_view, 4> kColumnIdentifiers{"install", "name",
                                                                        "version", "size"};

    explicit FwlSoftwareTableModel(QObject* parent = nullptr);

    // The controller the rows come from; none gives an empty table.
    void setController(FwlMainWindowController* controller);
    // Re-reads every row.
    void reload();

    // The column of an identifier; absent for an unknown one.
    static std::optional<int> columnOfIdentifier(std::string_view identifier);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    FwlMainWindowController* controller_ = nullptr;
    std::array<QString, kColumnIdentifiers.size()> titles_;
    std::array<std::optional<QFont>, kColumnIdentifiers.size()> fonts_;
};

} // namespace navigator
