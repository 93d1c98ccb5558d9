#pragma once

#include "launcher/LauncherView.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace launcher {

// The launcher's small window: a read-only text area with the progress lines and an icon
// well that appears once the client has been launched.
class LauncherWindow final : public QWidget, public LauncherView {
    Q_OBJECT

public:
    explicit LauncherWindow(QWidget* parent = nullptr);

    void appendText(const std::string& text) override;
    void showIconWell() override;

    QPlainTextEdit* textArea() const { return textArea_; }
    QLabel* iconWell() const { return iconWell_; }

private:
    QLabel* iconWell_;
    QPlainTextEdit* textArea_;
};

} // namespace launcher
