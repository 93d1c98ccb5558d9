#pragma once

#include "platform/Error.h"
#include "platform/Value.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

// What the demo channel server serves, read from a property list:
//
//   channels  array of channel structs, sent as they are by "getAllChannelsWithInfo"
//             ("mfgr", "channel_title", "channel_filter", "channel_small_icon", "topics": [
//             {"topic", "topic_title", "topic_description", "topic_filter", "topic_autosub",
//             "frequency", "fields": [codes]}], ...)
//   offers    array of offers: "mfgr", "topic", "id", "title", "url", "description", "offer",
//             "posted_time" (seconds since 1970; a date is accepted too), any other member,
//             and optionally "nil_keys" (names of members to send as nil)
//
// Every "<SERVER>" in a text of the fixture becomes the server's own address
// ("http://127.0.0.1:PORT"). Placeholders of four capital letters in angle brackets ("<USID>",
// "<FNAM>") in an offer's texts are filled per record from the record entry's "data" (empty
// text when the record lacks the field); in "url" the values are percent-encoded.
class ChannelFixture {
public:
    static constexpr std::string_view kServerPlaceholder = "<SERVER>";

    // The fixture, or the error (domain kErrorDomain) that says why it cannot be used.
    static constexpr const char* kErrorDomain = "ChannelFixture";
    static platform::Result<ChannelFixture> readFile(const std::filesystem::path& path);
    static platform::Result<ChannelFixture> fromValue(const platform::Value& value);

    void setServerAddress(std::string_view address);

    // The answers of the three methods to positional parameters: {"/Result": value}, or
    // {"/FaultCode", "/FaultString"} when the parameters do not have the method's shape.
    platform::Dictionary getAllChannelsWithInfo(const platform::Array& params) const;
    // options {"mfgr", ...}, records [{"data": {code: text}, "topics": [{"topic", "lastCheck"}]}]:
    // for each record entry and each of its topics, in order, one message per offer of that
    // channel and topic posted after "lastCheck" ("name" = the topic, the offer's members with
    // the placeholders filled from that record). A message whose id was already answered in
    // this reply is left out.
    platform::Dictionary getOffersForRecords(const platform::Array& params) const;
    // options, clientID, mfgr → true.
    platform::Dictionary registerNewClient(const platform::Array& params) const;

    const platform::Array& channels() const { return channels_; }
    const platform::Array& offers() const { return offers_; }

private:
    void indexOffers();

    platform::Array channels_;
    platform::Array offers_;
    // Positions in offers_ by manufacturer code and topic, in fixture order.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> offersByTopic_;
};

// Fault codes of the demo server.
constexpr int kFaultBadParameters = -501;

// Percent-encodes every byte except letters, digits and "-._~".
std::string percentEncode(std::string_view text);

} // namespace demo
