#pragma once

#include <QMainWindow>

class QWebEnginePage;
class QWebEngineView;

namespace client {

// A window of its own for a page that asked for one (the "HTML Document" type): a plain
// window with a web view. It deletes itself when closed.
class PageWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit PageWindow(QWidget* parent = nullptr);
    ~PageWindow() override;

    QWebEngineView* webView() const { return webView_; }
    QWebEnginePage* page() const;

signals:
    // A page of this window asked for yet another window.
    void newWindowOpened(PageWindow* window);

private:
    QWebEngineView* webView_ = nullptr;
};

} // namespace client
