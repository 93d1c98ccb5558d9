/*
 * Decides what becomes of a page's wish for its own window: the constructor registers
 * openPageWindow as the opener, which refuses an address with a log line or shows a new PageWindow
 * and announces it through pageWindowOpened.
 */
#include "client/app/qt/MessageWindowPage.h"

#include "client/app/qt/PageWindow.h"
#include "client/document/PageAddress.h"
#include "platform/DebugLog.h"

#include <QWebEngineView>

namespace client {

MessageWindowPage::MessageWindowPage(platform::Workspace& workspace, QObject* parent)
    : WebViewPolicyDelegatePage(workspace, parent) {
    setPageWindowOpener([this](const QUrl& url) { openPageWindow(url); });
}

void MessageWindowPage::openPageWindow(const QUrl& url) {
    // An address that fails the first test still opens when both it and the message page are local
    // files.
    if (!isLoadablePageAddress(url.toString(QUrl::FullyEncoded).toStdString()) &&
        !(url.isLocalFile() && requestedUrl().isLocalFile())) {
        DebugLog("Refused to open %@: only http and https pages are shown",
                 url.toString().toStdString());
        return;
    }
    DebugLog("Opening a page window for %@", url.toString().toStdString());
    // A new "HTML Document": shown at once, with the request loaded into its web view.
    auto* window = new PageWindow;
    // Windows opened by that window's page are reported by the same signal.
    connect(window, &PageWindow::newWindowOpened, this, &MessageWindowPage::pageWindowOpened);
    window->show();
    window->webView()->load(url);
    emit pageWindowOpened(window);
}

} // namespace client
