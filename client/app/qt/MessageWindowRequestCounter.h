#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace client {

// Counts the requests of the message page for the document's resource status. Qt WebEngine
// reports requests (through this interceptor, on the UI thread) but not the end of each one,
// so completions and failures are settled when the main frame's load ends: the page's own
// resource timing entries are the finished subresources, and every request still open at
// that moment counts as failed.
class MessageWindowRequestCounter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    struct Reports {
        std::function<void()> requested;
        std::function<void()> finished;
        std::function<void()> failed;
    };

    explicit MessageWindowRequestCounter(Reports reports, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // A new main-frame load starts: nothing is open any more.
    void resetForNewPage();
    // The main frame's load ended; subresourcesFinished is the page's count of finished
    // subresources (absent when it could not be read). Reports the main document's end, the
    // subresources finished since the last settlement, and the rest as failures.
    void mainFrameEnded(bool succeeded, int subresourcesFinished);

    int openRequests() const { return requested_ - settled_; }

private:
    Reports reports_;
    int requested_ = 0;
    int settled_ = 0;
    int subresourcesReported_ = 0;
    bool mainFrameSettled_ = false;
};

} // namespace client
