#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace client {

// The status of the page load in the message window: the main frame's status text
// ("Loading...", an error's description) and the count of the page's resources, requested,
// finished and failed, with the resource status text made from it.
class PageLoadStatus {
public:
    // A new page starts to load: the counts start again from nothing.
    void restart();

    // Answers the identifier of a new resource (the number requested so far), then counts it.
    std::int32_t countRequest() { return mRequested++; }
    void countFailure() { ++mFailed; }
    void countCompletion() { ++mCompleted; }
    // "Loaded <finished> of <requested>"; with failures, the failed ones are not counted as
    // requested and are named: "Loaded 5 of 8, 2 resource errors".
    std::string describeResources() const;

    const std::optional<std::string>& frameText() const { return mFrameText; }
    void setFrameText(std::optional<std::string> text) { mFrameText = std::move(text); }
    const std::optional<std::string>& resourceText() const { return mResourceText; }
    void setResourceText(std::optional<std::string> text) { mResourceText = std::move(text); }
    // Either status text is shown.
    bool anyText() const { return mFrameText || mResourceText; }

private:
    std::int32_t mRequested = 0;
    std::int32_t mFailed = 0;
    std::int32_t mCompleted = 0;
    std::optional<std::string> mFrameText;
    std::optional<std::string> mResourceText;
};

} // namespace client
