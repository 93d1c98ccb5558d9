#pragma once

#include "platform/Value.h"

#include <string>

// The values the message window's controls show, as the document sets them.
class WindowValuesView {
public:
    virtual ~WindowValuesView() = default;

    // A window value changed; the controls bound to the key show it. Keys: "channel_title",
    // "topic_title", "offerTitle", "topic_description" (strings, null clears),
    // "channel_small_icon" (the channel info value, null clears), "canGoBack", "canGoForward"
    // (the previous/next message controls), "canDelete" (the delete control),
    // "bLicenseIsVisible" (the welcome panel's terms text), "hideHeaderIcon" (the header icon
    // shows only while topics are subscribed and no message is available); other keys may
    // follow.
    virtual void windowValueChanged(const std::string& key, const platform::Value& value) = 0;
};
