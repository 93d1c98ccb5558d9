/*
 * Assembles the default set of services for a message document from user defaults, the system and
 * the main bundle. The caller gets its time-out when it is built, so that setting is read first.
 */
#include "client/document/DocumentServices.h"

#include "core/channelservice/XmlRpcCaller.h"
#include "platform/Bundle.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "platform/UserDefaults.h"

#include <chrono>

using channelservice::ChannelServerEndpoints;
using channelservice::SystemClientFacts;
using channelservice::XmlRpcCaller;

namespace client {

DocumentServices DocumentServices::standard(const platform::ProcessInfo& process) {
    std::chrono::milliseconds timeout = XmlRpcCaller::kDefaultTimeout;
    if (const auto configured =
            platform::UserDefaults::standard().objectForKey("VantleRPCTimeout")) {
        const double seconds = configured->doubleValue();
        // Zero or a negative number keeps the default time-out. The setting is in seconds and may
        // have a fraction: 2.5 becomes 2500 ms.
        if (seconds > 0) {
            timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
        }
    }
    DocumentServices services{
        process, std::make_shared<XmlRpcCaller>(timeout),
        std::make_shared<SystemClientFacts>(platform::SystemVersion(platform::SystemLayout()),
                                            platform::Bundle::main()),
        ChannelServerEndpoints::configured()};
    const platform::Bundle& bundle = platform::Bundle::main();
    if (const auto source = bundle.objectForInfoDictionaryKey("HvDownloadSource")) {
        // An entry that is not a string leaves downloadSource absent.
        if (const auto* text = source->asString()) {
            services.downloadSource = *text;
        }
    }
    services.welcomePage = bundle.pathForResource("welcome", "html");
    return services;
}

} // namespace client
