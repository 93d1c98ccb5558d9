#pragma once

#include "core/channelservice/RemoteCaller.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xmlrpc-c/base.hpp>

namespace channelservice {

// Conversions between the suite's value type and xmlrpc-c's values, and the reading of a whole
// XML-RPC response into the reply dictionary of RemoteCaller.
//
// Encoding: null → nil, boolean → boolean, integer → int when it fits 32 bits and double
// otherwise (every XML-RPC peer reads double, while i8 is an extension that many servers
// reject; integers beyond 2^53 lose precision), real → double, string → string, date →
// dateTime.iso8601 (UTC, microseconds kept), data → base64, array → array, dictionary →
// struct. What XML-RPC cannot carry makes the encoding fail rather than produce a document the
// other side cannot read: non-finite reals, text that is not UTF-8 or holds control
// characters that XML 1.0 forbids, dates outside the years 1 to 9999, nesting deeper than
// kMaxDepth.
//
// Decoding: int and i8 → integer, nil → null, the other types as above. An unreadable value
// (a date the library cannot read, an unknown type, nesting deeper than kMaxDepth) makes the
// whole decoding fail.
//
// xmlrpc-c handles no character outside the Basic Multilingual Plane (its parser fails the
// whole document on one); such characters become U+FFFD, both ways. Line breaks arrive as LF.
namespace XmlRpcValue {

// Arrays and structs nest at most this deep, both ways; well inside what xmlrpc-c's parser
// accepts (63), and far beyond the channel service's data (4).
constexpr int kMaxDepth = 32;

// The response size limit that raiseXmlSizeLimit sets; xmlrpc-c's own default is 512 KiB,
// less than a large channel list.
constexpr std::size_t kXmlSizeLimit = std::size_t{64} * 1024 * 1024;

// The domain of the conversions' errors, whose message says what cannot be converted.
inline constexpr const char* kValueDomain = "XML-RPC value";

// The value as xmlrpc-c's, or the error that says why it cannot be sent.
platform::Result<xmlrpc_c::value> toXmlRpc(const platform::Value& value);
// A struct whose members go on the wire in the given order; a repeated name keeps its first
// place and takes the last value. Fails as toXmlRpc.
platform::Result<xmlrpc_c::value> toXmlRpcStruct(const OrderedStruct& members);
// The member names of a struct in their order on the wire; empty for any other value.
std::vector<std::string> memberNames(const xmlrpc_c::value& value);

// The value as the suite's, or the error that says why it cannot be read.
platform::Result<platform::Value> fromXmlRpc(const xmlrpc_c::value& value);

// Raises xmlrpc-c's process-wide XML size limit to kXmlSizeLimit (never lowers it). Done once;
// later calls do nothing.
void raiseXmlSizeLimit();

// Elements of a response nest at most this deep; a value at kMaxDepth needs about a hundred.
constexpr int kMaxElementDepth = 256;

// Empty when an XML-RPC document may be given to xmlrpc-c's parser, else the reason it must
// not. xmlrpc-c builds and frees its element tree recursively, so elements nested deeper than
// kMaxElementDepth are refused (deep nesting overflows the stack), and so is any document type
// declaration (XML-RPC has none, and its entities could expand for minutes). xmlrpc-c 1.33
// crashes while it reports an <i8> (or <ex:i8>) element whose content is not a 64-bit integer,
// so every such element must hold plain digits (entities and CDATA are refused too, as the
// parser would decode them first).
std::string parserHazard(std::string_view xml);

// Reads a methodResponse document: the returned value, an error of RemoteCaller::kFaultDomain
// for a fault, one of RemoteCaller::kTransportDomain for anything that is not a readable
// XML-RPC response (parserHazard included). Raises the size limit first.
platform::Result<platform::Value> resultFromResponseXml(std::string_view responseXml);
// The same as a reply dictionary (RemoteCaller::replyOf).
platform::Dictionary replyFromResponseXml(std::string_view responseXml);

} // namespace XmlRpcValue

} // namespace channelservice
