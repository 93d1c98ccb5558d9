#include "client/app/MessageWindowPage.h"

#include "client/app/PageWindow.h"
#include "platform/DebugLog.h"

MessageWindowPage::MessageWindowPage(QObject* parent) : QWebEnginePage(parent) {}

QWebEnginePage* MessageWindowPage::createWindow(WebWindowType /*type*/) {
    DebugLog("Opening a page window for a new window request");
    // Shown at once; the new page loads the request into it.
    auto* window = new PageWindow;
    window->show();
    connect(window, &PageWindow::newWindowOpened, this, &MessageWindowPage::pageWindowOpened);
    emit pageWindowOpened(window);
    return window->page();
}
