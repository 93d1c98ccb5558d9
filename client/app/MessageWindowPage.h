#pragma once

#include <QWebEnginePage>
#include <functional>

class PageWindow;

// The message web view's page. A page that asks for a new window gets a page window of its
// own; the window's owner hears of each one.
class MessageWindowPage : public QWebEnginePage {
    Q_OBJECT

public:
    explicit MessageWindowPage(QObject* parent = nullptr);

signals:
    void pageWindowOpened(PageWindow* window);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
};
