#pragma once

#include "client/document/MessageWindowView.h"
#include "core/channelservice/ChannelServerEndpoints.h"
#include "core/channelservice/ClientFacts.h"
#include "core/channelservice/RemoteCaller.h"
#include "platform/EventLoop.h"
#include "platform/ProcessInfo.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace client {

class MyDocument;

// What a message document is made with: the process arguments, the channel service's caller,
// facts and endpoints, the event loop of its timers, its application folder's inputs, and
// the parts of the program that are built elsewhere (window, preferences, record files).
struct DocumentServices {
    // Makes the message window of the document; the document has no window when it is
    // empty or answers null (the launcher's document, or a test without a view).
    using WindowFactory = std::function<std::unique_ptr<MessageWindowView>(MyDocument&)>;
    // Runs the preferences on the manufacturer's channel (subscribing it on the way when asked).
    // Answers true when they ran modally and are closed on return; false when they stay open,
    // in which case the document's prefsAreClosing() must follow when they close.
    using PrefsRunner = std::function<bool(MyDocument&, const std::optional<std::string>& mfgr,
                                           bool subscribeToChannel)>;
    // Reads the record files waiting in the support folder into the document.
    using RecordProcessor = std::function<void(MyDocument&)>;

    platform::ProcessInfo process;
    std::shared_ptr<channelservice::RemoteCaller> caller;
    std::shared_ptr<const channelservice::ClientFacts> facts;
    channelservice::ChannelServerEndpoints endpoints;
    // Members after the first four have defaults, so the short brace form stays valid.
    // One-shot timers (the delayed preferences, the new-channel notice, the indicator).
    // A document without one schedules nothing.
    std::shared_ptr<platform::EventLoop> eventLoop{};
    // The application folder's "HvDownloadSource" information entry.
    std::optional<std::string> downloadSource{};
    // The welcome page (resource "welcome" of type "html"); absent when it is missing.
    std::optional<std::filesystem::path> welcomePage{};
    WindowFactory makeWindow{};
    PrefsRunner runPrefs{};
    RecordProcessor processRegRecs{};

    // The running program's: XML-RPC over HTTP with the time-out of the user default
    // "VantleRPCTimeout" (seconds, 60 when unset), the system's facts, the configured server,
    // the main bundle's download source and welcome page. The event loop and the parts
    // built elsewhere are left for the program to fill in.
    static DocumentServices standard(const platform::ProcessInfo& process);
};

} // namespace client
