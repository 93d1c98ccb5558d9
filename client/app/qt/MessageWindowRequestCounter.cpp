/*
 * Balances requested against settled requests, telling callbacks that may be empty:
 * interceptRequest opens one, mainFrameEnded settles all that are open, and resetForNewPage drops
 * them without a report.
 */
#include "client/app/qt/MessageWindowRequestCounter.h"

#include <algorithm>

namespace client {

MessageWindowRequestCounter::MessageWindowRequestCounter(Reports reports, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), reports_(std::move(reports)) {}

void MessageWindowRequestCounter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // The engine's own request for the site icon is not a resource of the page.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeFavicon) {
        return;
    }
    ++requested_;
    if (reports_.requested) {
        reports_.requested();
    }
}

void MessageWindowRequestCounter::resetForNewPage() {
    requested_ = 0;
    settled_ = 0;
    subresourcesReported_ = 0;
    mainFrameSettled_ = false;
}

void MessageWindowRequestCounter::mainFrameEnded(bool succeeded, int subresourcesFinished) {
    auto settle = [this](const std::function<void()>& report) {
        ++settled_;
        if (report) {
            report();
        }
    };
    // The main document is settled once per page, so a second call before the next reset deals
    // only with later requests.
    if (!mainFrameSettled_ && openRequests() > 0) {
        mainFrameSettled_ = true;
        settle(succeeded ? reports_.finished : reports_.failed);
    }
    // Only what was requested can have finished.
    const int newlyFinished =
        std::clamp(subresourcesFinished - subresourcesReported_, 0, openRequests());
    // With 5 requests and a page count of 3, the main document leaves 4 open, 3 count as finished
    // and the last one fails.
    subresourcesReported_ += newlyFinished;
    for (int i = 0; i < newlyFinished; ++i) {
        settle(reports_.finished);
    }
    while (openRequests() > 0) {
        settle(reports_.failed);
    }
}

} // namespace client
