// Arbitrary bytes as a channel server's HTTP body. Reading must never crash and must give
// exactly one of a result, a fault (code and text) or a transport error.

#include "core/channelservice/RemoteCaller.h"
#include "core/channelservice/XmlRpcValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace channelservice;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const platform::Dictionary reply = XmlRpcValue::replyFromResponseXml(bytes);
    const bool result = reply.count(RemoteCaller::kResultKey) != 0;
    const bool fault = reply.count(RemoteCaller::kFaultCodeKey) != 0 &&
                       reply.count(RemoteCaller::kFaultStringKey) != 0;
    const bool transport = reply.count(RemoteCaller::kTransportErrorKey) != 0;
    if (result + fault + transport != 1 || reply.size() != (fault ? 2u : 1u)) {
        __builtin_trap();
    }
    return 0;
}
