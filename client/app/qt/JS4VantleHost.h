#pragma once

#include "platform/Value.h"

#include <optional>
#include <string>

namespace client {

// What the page bridge asks of the message document and the program: the message being
// shown, the preferences for a manufacturer and the bundle's information dictionary.
class JS4VantleHost {
public:
    virtual ~JS4VantleHost() = default;

    // The "msg_id" of the message whose page is shown; absent when there is none.
    virtual std::optional<std::string> currentMessageID() = 0;
    // Runs the preferences modally on the manufacturer's channel; returns when they close.
    virtual void showPrefsForMfgr(const std::string& mfgr) = 0;
    // The bundle's information dictionary ("NumericVersion", "CFBundleShortVersionString").
    virtual platform::Dictionary appInfo() = 0;
};

} // namespace client
