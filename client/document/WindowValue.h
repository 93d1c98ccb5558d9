#pragma once

#include <string_view>

namespace client {

// The values the message window's controls show, as the document sets them.
enum class WindowValue {
    // Texts of the top area (null clears).
    ChannelTitle,
    TopicTitle,
    OfferTitle,
    TopicDescription,
    // The channel info value "channel_small_icon": the address of the channel's icon (null
    // clears).
    ChannelSmallIcon,
    // Whether the previous message, next message and delete controls are enabled.
    CanGoBack,
    CanGoForward,
    CanDelete,
    // Whether the welcome panel shows the terms text.
    LicenseIsVisible,
    // Whether the header icon is hidden: it shows only while topics are subscribed and no
    // message is available.
    HideHeaderIcon,
};

// The key the window's controls were bound to ("channel_title", "bLicenseIsVisible", ...);
// the controls carry it as their object name.
std::string_view windowValueKey(WindowValue value);

} // namespace client
