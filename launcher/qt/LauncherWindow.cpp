/*
 * Shows the launcher's progress text beside an icon that stays hidden until showIconWell is
 * called.
 */
#include "launcher/qt/LauncherWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCursor>

namespace launcher {

// Both widgets get this window as parent, so Qt deletes them with it and the raw pointers need no
// cleanup. Stretch 0 against 1 gives extra width to the text.
LauncherWindow::LauncherWindow(QWidget* parent)
    : QWidget(parent), iconWell_(new QLabel(this)), textArea_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("VantleLauncher"));
    textArea_->setReadOnly(true);
    constexpr int kIconSize = 48;
    iconWell_->setPixmap(
        style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(kIconSize, kIconSize));
    iconWell_->setFixedSize(kIconSize, kIconSize);
    iconWell_->setAlignment(Qt::AlignTop);
    iconWell_->hide();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(iconWell_, 0, Qt::AlignTop);
    layout->addWidget(textArea_, 1);
    resize(420, 160);
}

void LauncherWindow::appendText(const std::string& text) {
    // Appended as it stands: the progress lines carry their own line feeds.
    textArea_->moveCursor(QTextCursor::End);
    // Inserts at the cursor, hence the move to the end first; a click in the text would otherwise
    // redirect the next line.
    textArea_->insertPlainText(QString::fromStdString(text));
}

void LauncherWindow::showIconWell() {
    iconWell_->show();
}

} // namespace launcher
