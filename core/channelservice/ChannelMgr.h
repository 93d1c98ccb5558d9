#pragma once

#include "core/channelservice/ChannelServerEndpoints.h"
#include "core/channelservice/ChannelServiceDocument.h"
#include "core/channelservice/ClientFacts.h"
#include "core/channelservice/RemoteCaller.h"
#include "platform/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace store {
class Channel;
class ManagedObject;
class Message;
class Topic;
} // namespace store

namespace channelservice {

// The channel service client: talks to the channel server over XML-RPC and keeps the store's
// channels, topics and messages in step with what it offers.
class ChannelMgr {
public:
    // initWithDoc: the endpoint is the test one when the document asks for the test server.
    ChannelMgr(ChannelServiceDocument& doc, RemoteCaller& caller, const ClientFacts& facts,
               ChannelServerEndpoints endpoints);

    void setDoc(ChannelServiceDocument& doc) { myDoc = &doc; }
    const std::string& rpcURL() const { return mRPC_URL; }

    // Request side.
    OrderedStruct createRequestOptions();
    const std::optional<platform::Array>& getAllChannelsWithInfoDictionaries();
    platform::Dictionary getMessagesForTopic(store::Topic& topic, store::Channel& channel);
    void registerNewUser(const std::optional<std::string>& userId,
                         const std::optional<std::string>& mfgr);

    // Synchronisation.
    void setupChannels();
    const std::vector<store::Channel*>& channelsWithInfo() const { return mChannelsWithInfoCache; }
    void updateMessages();
    void setMessagesForChannels(const std::vector<store::Channel*>& channels);
    void setMessagesForChannel(store::Channel& channel);
    std::vector<platform::Dictionary>
    generateRecordsForMfgr(const std::string& mfgr, const std::vector<std::string>& fields);
    store::Message* addMessage(const platform::Dictionary& message, const std::string& mfgr);
    std::optional<std::vector<store::Channel*>> watchedChannels();
    std::vector<store::Channel*> watchedChannelsWithMessages(bool includeViewed);
    bool anyTopicsSelected() const;
    // Whether this run has the server's channel list (false before the first setupChannels
    // and while the server cannot be reached).
    bool hasChannelList() const { return mLocalMfgrsWithInfo.has_value(); }
    // The rule of anyTopicsSelected over every topic that the store holds: the answer
    // without a channel list, from what earlier runs stored.
    bool anyStoredTopicsSelected() const;
    std::int32_t minCheckInterval() const;
    std::optional<platform::Value> getInfoValueForMfgr(const std::string& mfgr,
                                                       const std::string& keyPath) const;
    std::vector<store::ManagedObject*> newChannelsAndTopics() const {
        return mNewChannelsAndTopics;
    }
    void clearNewChannelsAndTopics() { mNewChannelsAndTopics.clear(); }
    void clearAllFilterCaches();
    platform::Dictionary channelDictionariesWithInfo();
    const platform::Dictionary& getMfgrInfoDictionary();

private:
    platform::Dictionary call(const std::string& method, const OrderedStruct& options,
                              const platform::Array& rest);
    void applyTopics(store::Channel& channel, const platform::Value& topics, bool channelIsNew);

    ChannelServiceDocument* myDoc;
    RemoteCaller* mCaller;
    const ClientFacts* mFacts;
    std::string mRPC_URL;
    std::optional<platform::Array> mLocalMfgrsWithInfo;
    platform::Dictionary mTopicsCache;
    std::vector<store::Channel*> mChannelsWithInfoCache;
    std::optional<platform::Dictionary> myMfgrsDictsWithInfoCache;
    std::vector<store::ManagedObject*> mNewChannelsAndTopics;
};

} // namespace channelservice
