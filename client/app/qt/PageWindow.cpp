#include "client/app/qt/PageWindow.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace client {

namespace {

// Pages of a page window that ask for a window get another page window.
class PageWindowPage : public QWebEnginePage {
public:
    PageWindowPage(PageWindow* window) : QWebEnginePage(window), window_(window) {}

protected:
    QWebEnginePage* createWindow(WebWindowType /*type*/) override {
        auto* window = new PageWindow;
        window->show();
        emit window_->newWindowOpened(window);
        return window->page();
    }

private:
    PageWindow* window_;
};

} // namespace

PageWindow::PageWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("pageWindow");
    resize(800, 600);
    webView_ = new QWebEngineView(this);
    webView_->setPage(new PageWindowPage(this));
    setCentralWidget(webView_);
    setWindowTitle(tr("Untitled"));
    connect(webView_, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? tr("Untitled") : title);
    });
    // A page that closes itself (window.close()) closes its window.
    connect(webView_->page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
}

PageWindow::~PageWindow() = default;

QWebEnginePage* PageWindow::page() const {
    return webView_->page();
}

} // namespace client
