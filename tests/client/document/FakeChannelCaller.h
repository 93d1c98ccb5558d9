/*
 * Answers remote calls from two tables held in memory, so that a test decides what the server
 * knows and no network is needed. Both invoke variants log the call and then go through one answer
 * function, which picks the reply by method name and wraps it under kResultKey. The tables are
 * read at the moment of the call, so refilling them between two calls changes the second reply.
 */
#pragma once

#include "core/channelservice/RemoteCaller.h"
#include "platform/Value.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// A channel server in memory: answers the channel list and each topic's offers from what the
// test serves, and records every call.
class FakeChannelCaller : public channelservice::RemoteCaller {
public:
    struct Call {
        std::string method;
        platform::Array parameters;
    };

    // Hands answer no manufacturer and no further parameters, so "getOffersForRecords" sent this
    // way would look under a pair of empty strings. The unnamed first argument is neither used nor
    // logged.
    platform::Dictionary invoke(const std::string&, const std::string& method,
                                const platform::Array& parameters) override {
        calls.push_back({method, parameters});
        return answer(method, {});
    }
    platform::Dictionary invokeWithOrderedStruct(const std::string&, const std::string& method,
                                                 const channelservice::OrderedStruct& first,
                                                 const platform::Array& rest) override {
        // Just the trailing array is logged: the fields of the ordered struct do not show up in
        // Call::parameters.
        calls.push_back({method, rest});
        std::string mfgr;
        // Without an "mfgr" entry the code stays empty; if there were several, the last would
        // count.
        for (const auto& [key, value] : first) {
            if (key == "mfgr") {
                mfgr = value.stringValue();
            }
        }
        return answer(method, mfgr, rest);
    }

    std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const auto& call : calls) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }

    // The channel list of "getAllChannelsWithInfo".
    platform::Array channels;
    // The offers of one topic, by manufacturer code and topic name.
    std::map<std::pair<std::string, std::string>, platform::Array> offers;
    std::vector<Call> calls;

private:
    static platform::Dictionary result(platform::Value value) {
        return platform::Dictionary{{kResultKey, std::move(value)}};
    }
    // The topic asked for: the first entry's first topic.
    static std::string topicAsked(const platform::Array& rest) {
        // Every shape check that fails ends in an empty name, which finds no offers unless the
        // test served some under it.
        if (rest.empty() || rest[0].asArray() == nullptr || rest[0].asArray()->empty()) {
            return {};
        }
        const platform::Value* topics = rest[0].asArray()->front().find("topics");
        if (topics == nullptr || topics->asArray() == nullptr || topics->asArray()->empty()) {
            return {};
        }
        const platform::Value* name = topics->asArray()->front().find("topic");
        return name != nullptr ? name->stringValue() : std::string();
    }
    platform::Dictionary answer(const std::string& method, const std::string& mfgr,
                                const platform::Array& rest = {}) {
        if (method == "getAllChannelsWithInfo") {
            return result(platform::Value(channels));
        }
        if (method == "getOffersForRecords") {
            // A pair that was not served gives an empty array, not a missing result.
            const auto found = offers.find({mfgr, topicAsked(rest)});
            return result(
                platform::Value(found != offers.end() ? found->second : platform::Array{}));
        }
        // Other methods, such as "registerNewClient", are told true.
        return result(platform::Value(true));
    }
};
