#pragma once

#include "navigator/app/FwlButtonRow.h"
#include "navigator/app/FwlQtLicenseAgreementSheet.h"
#include "navigator/app/FwlQtProgressSheet.h"
#include "navigator/app/FwlQtTableColumnHeader.h"
#include "navigator/app/FwlSoftwareTableModel.h"
#include "navigator/workflow/FwlMainWindowView.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QTextEdit;
namespace platform {
class UserDefaults;
}

namespace navigator {

class FwlMainWindowController;

// A menu action as the controller sees it; its title is the action's text.
class FwlQtMenuItem : public FwlMenuItemView {
public:
    FwlQtMenuItem(QAction& action, std::string selector) : action_(&action), selector_(selector) {}

    QAction* qAction() const { return action_; }
    std::string title() const override;
    void setTitle(const std::string& title) override;
    std::string action() const override { return selector_; }

private:
    QPointer<QAction> action_;
    std::string selector_;
};

// The navigator's main window: the guide line above the software table (check boxes, name,
// version, size), the description of the selected software below it in a splitter, Install
// and Close at the bottom right, the application menu, and the progress and terms sheets as
// window-modal dialogs over it. Its frame is kept in the user defaults under
// "NSWindow Frame MainWindow" as "x y width height".
class FwlQtMainWindow : public QMainWindow, public FwlMainWindowView {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 640;

    // defaults: where the frame is restored from and saved to (none: not kept).
    explicit FwlQtMainWindow(platform::UserDefaults* defaults = nullptr);
    ~FwlQtMainWindow() override;

    // The controller the table, the buttons and the menus talk to.
    void setController(FwlMainWindowController* controller);
    // Writes the frame into the user defaults.
    void saveFrame();

    QLabel* guideLabel() const { return guide_; }
    QTableView* tableView() const { return table_; }
    QTextEdit* infoTextView() const { return info_; }
    QSplitter* splitter() const { return splitter_; }
    QPushButton* installPushButton() { return &install_->button(); }
    QPushButton* closePushButton() { return &close_->button(); }
    FwlSoftwareTableModel* model() const { return model_; }
    FwlQtProgressSheet* progressSheet() const { return progress_; }
    FwlQtLicenseAgreementSheet* licenseSheet() const { return license_; }
    QMenu* applicationMenu() const { return appMenu_; }
    // Enables the menu's items as the controller says (done whenever the menu opens).
    void validateMenuItems();

    // FwlMainWindowView
    void setGuideString(const std::string& text) override;
    void setInfoText(const std::string& text) override;
    void reloadTable() override;
    std::optional<std::size_t> selectedRow() const override;
    void selectRow(std::size_t row) override;
    void setSortDescriptors(const std::vector<FwlSortDescriptor>& descriptors) override;
    FwlTableColumnView* tableColumn(std::string_view identifier) override;
    FwlButtonView& installButton() override { return *install_; }
    FwlButtonView& closeButton() override { return *close_; }
    void setInstallButtonEnabled(bool enabled) override;
    std::string windowTitle() const override;
    void setWindowTitle(const std::string& title) override;
    void centerWindow() override;
    void showWindow() override;
    bool hasAttachedSheet() const override;
    std::vector<FwlMenuItemView*> menuItems() override;
    FwlProgressView& progressView() override { return *progress_; }
    FwlLicenseAgreementView& licenseAgreementView() override { return *license_; }

    const std::vector<FwlSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QAction* addMenuAction(QMenu& menu, const QString& title, const std::string& selector);
    void restoreFrame();

    platform::UserDefaults* defaults_;
    FwlMainWindowController* controller_ = nullptr;
    QLabel* guide_;
    QTableView* table_;
    FwlSoftwareTableModel* model_;
    QTextEdit* info_;
    QSplitter* splitter_;
    FwlQtButton* install_;
    FwlQtButton* close_;
    FwlQtProgressSheet* progress_;
    FwlQtLicenseAgreementSheet* license_;
    QMenu* appMenu_ = nullptr;
    std::vector<std::unique_ptr<FwlQtTableColumnHeader>> headers_;
    std::vector<std::unique_ptr<FwlQtMenuItem>> menuItems_;
    std::vector<FwlSortDescriptor> sortDescriptors_;
};

} // namespace navigator
