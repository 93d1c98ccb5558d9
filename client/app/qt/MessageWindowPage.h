#pragma once

#include "client/app/qt/WebViewPolicyDelegatePage.h"

namespace client {

class PageWindow;

// The message web view's page: the navigation policy of the message view (clicked links and
// "_blank" windows go to the default browser), and a page window of its own for a page that
// asks for a window with another target name. The window's owner hears of each one.
class MessageWindowPage : public WebViewPolicyDelegatePage {
    Q_OBJECT

public:
    explicit MessageWindowPage(platform::Workspace& workspace, QObject* parent = nullptr);

signals:
    void pageWindowOpened(PageWindow* window);

private:
    void openPageWindow(const QUrl& url);
};

} // namespace client
