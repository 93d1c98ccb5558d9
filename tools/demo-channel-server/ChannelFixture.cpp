/*
 * Loads channels and offers from a property list, checks their shape once, and builds the replies
 * of three calls as result or fault dictionaries. What fromValue() accepts sets the ground for the
 * rest: later code dereferences "mfgr", "topic" and "posted_time" without testing them again.
 * getOffersForRecords() finds offers through the index, compares times, and has message() fill a
 * copy for each record, so the stored offers stay untouched. setServerAddress() changes the stored
 * texts in place and therefore belongs before the first reply.
 */
#include "tools/demo-channel-server/ChannelFixture.h"

#include "core/channelservice/RemoteCaller.h"
#include "platform/PercentEncoding.h"
#include "platform/PropertyList.h"

#include <cmath>
#include <set>

using channelservice::RemoteCaller;

namespace demo {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// A reply carries either these two fault keys or the result key of result(); the server tells them
// apart by the presence of the result key.
Dictionary fault(const std::string& text) {
    return {{RemoteCaller::kFaultCodeKey, kFaultBadParameters},
            {RemoteCaller::kFaultStringKey, text}};
}

Dictionary result(Value value) {
    return {{RemoteCaller::kResultKey, std::move(value)}};
}

// Null both for a missing member and for one that is not a text, so one test covers both. The
// pointer refers into the dictionary and must not outlive it.
const std::string* stringMember(const Value& dictionary, std::string_view key) {
    const Value* member = dictionary.find(key);
    return member != nullptr ? member->asString() : nullptr;
}

// The search resumes behind the inserted text, so a replacement that contains the target is not
// expanded again. The target must not be empty, since an empty one matches at every position.
void replaceAll(std::string& text, std::string_view target, std::string_view with) {
    for (std::size_t at = text.find(target); at != std::string::npos;
         at = text.find(target, at + with.size())) {
        text.replace(at, target.size(), with);
    }
}

void replaceInStrings(Value& value, std::string_view target, std::string_view with) {
    if (value.isString()) {
        // Work on a copy, because assigning to the value replaces the very string that asString()
        // points to.
        std::string text = *value.asString();
        replaceAll(text, target, with);
        value = Value(std::move(text));
    } else if (Array* array = value.asArray()) {
        for (Value& item : *array) {
            replaceInStrings(item, target, with);
        }
    } else if (Dictionary* dictionary = value.asDictionary()) {
        // Only the values are rewritten; a key that contains the target stays as it is.
        for (auto& [key, item] : *dictionary) {
            replaceInStrings(item, target, with);
        }
    }
}

// Exactly four letters A to Z: "USID" passes, while the six letters of "SERVER" do not, so an
// address placeholder is never taken for a record field.
bool isPlaceholderCode(std::string_view code) {
    if (code.size() != 4) {
        return false;
    }
    for (char c : code) {
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

// "<CODE>" placeholders filled from the record's data.
std::string fillPlaceholders(std::string_view text, const Dictionary& data, bool escape) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A placeholder spans six characters, from i to i + 5. In "a<USID>" (size 7) it starts at
        // 1 and its '>' is at 6, the last valid index.
        if (text[i] == '<' && i + 5 < text.size() && text[i + 5] == '>' &&
            isPlaceholderCode(text.substr(i + 1, 4))) {
            std::string value;
            if (auto it = data.find(text.substr(i + 1, 4)); it != data.end()) {
                value = it->second.isString()   ? *it->second.asString()
                        : it->second.isNumber() ? it->second.description()
                                                : std::string();
            }
            out += escape ? percentEncode(value) : value;
            // Step over the whole placeholder. The inserted value is not scanned, so a "<FNAM>"
            // inside the record's data goes out literally.
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::optional<double> seconds(const Value& value) {
    if (value.isInteger() || value.isReal()) {
        return value.doubleValue();
    }
    if (const platform::Date* date = value.asDate()) {
        return date->secondsSince1970;
    }
    return std::nullopt;
}

// Builds one offer's message for one record. The offer's members are copied first, then "name" is
// set, then the nil keys, so that a later step overrides an earlier one. Only texts directly in
// the offer are filled; nested arrays and dictionaries are copied unchanged.
Value message(const Dictionary& offer, const std::string& topic, const Dictionary& data) {
    std::set<std::string> nilKeys;
    if (const auto keys = offer.find("nil_keys"); keys != offer.end() && keys->second.isArray()) {
        for (const Value& key : *keys->second.asArray()) {
            nilKeys.insert(key.stringValue());
        }
    }
    Dictionary out;
    for (const auto& [key, value] : offer) {
        if (key == "mfgr" || key == "topic" || key == "nil_keys") {
            continue;
        }
        if (key == "posted_time") {
            // Sent as whole seconds, rounded down: 1000.7 becomes 1000. The dereference relies on
            // fromValue() having refused offers without a usable time.
            out.emplace(key, static_cast<long long>(std::floor(*seconds(value))));
        } else if (value.isString()) {
            out.emplace(key, fillPlaceholders(*value.asString(), data, key == "url"));
        } else {
            out.emplace(key, value);
        }
    }
    out["name"] = topic;
    for (const std::string& key : nilKeys) {
        // Assignment also adds a key the offer lacks, so "nil_keys" can name members that appear
        // nowhere else in it.
        out[key] = Value();
    }
    return Value(std::move(out));
}

} // namespace

std::string percentEncode(std::string_view text) {
    return platform::percentEncoded(text, "-._~");
}

platform::Result<ChannelFixture> ChannelFixture::readFile(const std::filesystem::path& path) {
    const auto value = platform::PropertyList::readFile(path);
    if (!value) {
        return platform::Error{kErrorDomain, 0, "cannot read the property list " + path.string()};
    }
    platform::Result<ChannelFixture> fixture = fromValue(*value);
    if (!fixture) {
        return platform::Error{kErrorDomain, 0, path.string() + ": " + fixture.error().message};
    }
    return fixture;
}

// "channels" is required but may be empty; "offers" may be missing altogether. One bad entry
// refuses the whole fixture.
platform::Result<ChannelFixture> ChannelFixture::fromValue(const platform::Value& value) {
    const auto refused = [](std::string why) {
        return platform::Error{kErrorDomain, 0, std::move(why)};
    };
    if (!value.isDictionary()) {
        return refused("the fixture is not a dictionary");
    }
    ChannelFixture fixture;
    const Value* channels = value.find("channels");
    if (channels == nullptr || !channels->isArray()) {
        return refused("\"channels\" is not an array");
    }
    for (const Value& channel : *channels->asArray()) {
        if (stringMember(channel, "mfgr") == nullptr) {
            return refused("a channel without a text \"mfgr\"");
        }
    }
    fixture.channels_ = *channels->asArray();
    if (const Value* offers = value.find("offers")) {
        if (!offers->isArray()) {
            return refused("\"offers\" is not an array");
        }
        for (const Value& offer : *offers->asArray()) {
            const Value* posted = offer.find("posted_time");
            if (stringMember(offer, "mfgr") == nullptr || stringMember(offer, "topic") == nullptr ||
                posted == nullptr || !seconds(*posted)) {
                return refused(
                    "an offer without text \"mfgr\" and \"topic\" and a \"posted_time\"");
            }
        }
        fixture.offers_ = *offers->asArray();
        fixture.indexOffers();
    }
    return fixture;
}

// Stores positions rather than pointers, so the index stays valid when the fixture is copied or
// moved. It has to be rebuilt whenever offers_ gains, loses or reorders entries.
void ChannelFixture::indexOffers() {
    offersByTopic_.clear();
    for (std::size_t i = 0; i < offers_.size(); ++i) {
        offersByTopic_[{*stringMember(offers_[i], "mfgr"), *stringMember(offers_[i], "topic")}]
            .push_back(i);
    }
}

// Reaches nested texts too. The placeholders are used up by the first call, so a second call with
// another address finds nothing left to replace.
void ChannelFixture::setServerAddress(std::string_view address) {
    for (Value& channel : channels_) {
        replaceInStrings(channel, kServerPlaceholder, address);
    }
    for (Value& offer : offers_) {
        replaceInStrings(offer, kServerPlaceholder, address);
    }
}

platform::Dictionary ChannelFixture::getAllChannelsWithInfo(const platform::Array& params) const {
    if (params.size() != 1 || !params[0].isDictionary()) {
        return fault("getAllChannelsWithInfo takes one struct (options)");
    }
    // The options are checked for their type only: channels of every "mfgr" are sent.
    return result(channels_);
}

platform::Dictionary ChannelFixture::getOffersForRecords(const platform::Array& params) const {
    if (params.size() != 2 || !params[0].isDictionary() || !params[1].isArray()) {
        return fault("getOffersForRecords takes a struct (options) and an array (records)");
    }
    const std::string* mfgr = stringMember(params[0], "mfgr");
    if (mfgr == nullptr) {
        return fault("the options lack a text \"mfgr\"");
    }
    Array messages;
    // Shared by all records and topics of this call, so the first record that yields an id wins.
    // An id "7-<USID>" differs per record and goes out for each; a plain "7" goes out once. Offers
    // without an id share the empty text, so one of them at most is sent.
    std::set<std::string> answeredIds;
    for (const Value& record : *params[1].asArray()) {
        const Value* data = record.find("data");
        const Value* topics = record.find("topics");
        if (data == nullptr || !data->isDictionary() || topics == nullptr || !topics->isArray()) {
            // A malformed entry fails the whole call, and the messages gathered from earlier
            // records are dropped.
            return fault("a record entry needs a struct \"data\" and an array \"topics\"");
        }
        for (const Value& entry : *topics->asArray()) {
            const std::string* topic = stringMember(entry, "topic");
            const Value* lastCheck = entry.find("lastCheck");
            if (topic == nullptr || lastCheck == nullptr ||
                !(lastCheck->isInteger() || lastCheck->isReal())) {
                return fault("a topic entry needs a text \"topic\" and a number \"lastCheck\"");
            }
            const auto indexed = offersByTopic_.find({*mfgr, *topic});
            if (indexed == offersByTopic_.end()) {
                continue;
            }
            for (const std::size_t position : indexed->second) {
                const Value& offer = offers_[position];
                // Strictly later: with "lastCheck" 1000, an offer posted at 1000 is skipped and
                // one at 1001 is sent. The negated form also skips when the comparison involves a
                // NaN.
                if (!(*seconds(*offer.find("posted_time")) > lastCheck->doubleValue())) {
                    continue;
                }
                // Fill before looking at the id, because the id itself may hold placeholders.
                Value filled = message(*offer.asDictionary(), *topic, *data->asDictionary());
                const Value* id = filled.find("id");
                const std::string idText = id != nullptr ? id->description() : std::string();
                if (answeredIds.insert(idText).second) {
                    messages.push_back(std::move(filled));
                }
            }
        }
    }
    return result(std::move(messages));
}

// Checks the types of the three parameters and keeps nothing, so a client may register any number
// of times.
platform::Dictionary ChannelFixture::registerNewClient(const platform::Array& params) const {
    if (params.size() != 3 || !params[0].isDictionary() || !params[1].isString() ||
        !params[2].isString()) {
        return fault("registerNewClient takes a struct (options) and two texts (clientID, mfgr)");
    }
    return result(true);
}

} // namespace demo
