/*
 * Maps each window value to the fixed text key its controls carry; the views point at string
 * literals and stay valid for the whole run.
 */
#include "client/document/WindowValue.h"

namespace client {

std::string_view windowValueKey(WindowValue value) {
    switch (value) {
    case WindowValue::ChannelTitle:
        return "channel_title";
    case WindowValue::TopicTitle:
        return "topic_title";
    case WindowValue::OfferTitle:
        return "offerTitle";
    case WindowValue::TopicDescription:
        return "topic_description";
    case WindowValue::ChannelSmallIcon:
        return "channel_small_icon";
    case WindowValue::CanGoBack:
        return "canGoBack";
    case WindowValue::CanGoForward:
        return "canGoForward";
    case WindowValue::CanDelete:
        return "canDelete";
    case WindowValue::LicenseIsVisible:
        return "bLicenseIsVisible";
    case WindowValue::HideHeaderIcon:
        return "hideHeaderIcon";
    }
    // Reached only by a number outside the enumerators; the caller then gets an empty view.
    return {};
}

} // namespace client
