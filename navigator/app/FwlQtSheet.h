#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <string>

namespace navigator {

// What the navigator's sheets share: a window-modal dialog over its parent window with a
// wrapping message line at the top, the sheet's own content below it and its button row at the
// bottom. View is the sheet's interface in the logic; this implements the message and showing
// and hiding it. Closing the window counts as reject(), which each sheet gives its meaning.
template <typename View>
class FwlQtSheet : public QDialog, public View {
public:
    QLabel* messageLabel() const { return message_; }

    void setMessage(const std::string& text) override {
        message_->setText(QString::fromStdString(text));
    }
    void showSheet() override {
        show();
        raise();
        activateWindow();
    }
    void hideSheet() override { hide(); }

protected:
    explicit FwlQtSheet(QWidget* parentWindow) : QDialog(parentWindow), message_(new QLabel(this)) {
        setWindowModality(Qt::WindowModal);
        setWindowFlag(Qt::Sheet);
        message_->setWordWrap(true);
    }

    // The message, then the content (with its stretch factor), then the button row; the sheet
    // is at least minimumWidth wide.
    void layOutSheet(QWidget* content, int contentStretch, QWidget* buttonRow, int minimumWidth) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(message_);
        layout->addWidget(content, contentStretch);
        layout->addWidget(buttonRow);
        setMinimumWidth(minimumWidth);
    }

    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        reject();
    }

private:
    QLabel* message_;
};

} // namespace navigator
