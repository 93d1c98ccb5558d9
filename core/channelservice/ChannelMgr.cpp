/*
 * Fetches the channel list and the messages from the remote channel service and merges them into
 * the document's store. setupChannels has to run before the lookups that walk
 * mChannelsWithInfoCache, since it fills that list and collects new channels and topics on the
 * way. updateMessages takes its channels from the store instead and asks getMessagesForTopic for
 * each subscribed topic that is due. Each request carries new options from createRequestOptions
 * and goes out through call. The channel list and the replies for topics are kept in memory, so a
 * repeated question need not reach the server.
 */
#include "core/channelservice/ChannelMgr.h"

#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/TextCompare.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"
#include "core/textutil/HvStringUtils.h"
#include "platform/DebugLog.h"

#include <algorithm>
#include <cmath>

namespace channelservice {

namespace {

// The answer points into the reply, so the reply must be kept in a variable for as long as the
// pointer is used. Null means that the reply has no result entry; a result that is present but
// null is a different case, which setMessagesForChannel tells apart.
const platform::Value* resultOf(const platform::Dictionary& reply) {
    const auto it = reply.find(RemoteCaller::kResultKey);
    return it == reply.end() ? nullptr : &it->second;
}

// Log form of request options, made only when a trace line is written.
struct OptionsText {
    // Only a reference, so this object must not outlive the options it describes.
    const OrderedStruct& members;
    std::string description() const {
        platform::Dictionary shown;
        for (const auto& [key, value] : members) {
            shown.insert_or_assign(key, value);
        }
        return platform::Value(shown).description();
    }
};

std::string joinedWithTabs(const platform::Array& codes) {
    std::string joined;
    // The tab goes between codes and not after the last: codes A and B give A, a tab and B, and an
    // empty list gives an empty text.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) {
            joined += '\t';
        }
        joined += store::identifierText(codes[i]);
    }
    return joined;
}

} // namespace

// The document, the caller and the facts are kept as pointers and not owned, so they must outlive
// this object. The server address is chosen here once; a later change of the document's test
// setting does not move it.
ChannelMgr::ChannelMgr(ChannelServiceDocument& doc, RemoteCaller& caller, const ClientFacts& facts,
                       ChannelServerEndpoints endpoints)
    : myDoc(&doc), mCaller(&caller), mFacts(&facts), mRPC_URL(endpoints.live) {
    if (doc.useTestServer()) {
        mRPC_URL = endpoints.test;
        DebugLog("Changed RPC URL to %@", mRPC_URL);
    }
}

OrderedStruct ChannelMgr::createRequestOptions() {
    OrderedStruct options;
    // An absent value leaves its key out of the request instead of sending an empty text. The
    // pairs stay in the order in which they are added.
    auto add = [&options](const char* key, const std::optional<std::string>& value) {
        if (value) {
            options.emplace_back(key, platform::Value(*value));
        }
    };
    add("ctry", mFacts->countryCode());
    add("lang", "EN");
    add("oemn", "Apple");
    add("osys", mFacts->osVersion());
    add("includeExpired", "0");
    add("ignoreFiltering", "0");
    add("plat", "Mac");
    add("usid", myDoc->userUuid());
    add("vers", mFacts->numericVersion());
    add("srce", myDoc->downloadSourceMfgr());
    // The session value is made anew with each set of options, so two requests do not share one.
    add("sess", "L" + textutil::HvStringUtils::generateUuid());
    return options;
}

platform::Dictionary ChannelMgr::call(const std::string& method, const OrderedStruct& options,
                                      const platform::Array& rest) {
    return mCaller->invokeWithOrderedStruct(mRPC_URL, method, options, rest);
}

const std::optional<platform::Array>& ChannelMgr::getAllChannelsWithInfoDictionaries() {
    // Only a list is kept. After a reply without one, the member stays absent and the next call
    // asks the server again; an empty list counts as an answer and is not asked for twice.
    if (mLocalMfgrsWithInfo) {
        return mLocalMfgrsWithInfo;
    }
    DebugLog("About to getAllChannelsWithInfoDictionaries in ChannelMgr ");
    const OrderedStruct options = createRequestOptions();
    const platform::Dictionary reply = call("getAllChannelsWithInfo", options, {});
    const platform::Value* result = resultOf(reply);
    if (result != nullptr && result->isArray()) {
        mLocalMfgrsWithInfo = *result->asArray();
    } else if (result != nullptr) {
        DebugLog("getAllChannelsWithInfo answered something that is not a list: %@", *result);
    }
    DebugLog("getAllChannelsWithInfo returned %d channels",
             mLocalMfgrsWithInfo ? mLocalMfgrsWithInfo->size() : 0);
    DebugLog("Sent the following options %@", OptionsText{options});
    // This is a reference to the member, and setupChannels holds pointers into the list while it
    // works, so the list must not be replaced during that loop.
    return mLocalMfgrsWithInfo;
}

void ChannelMgr::registerNewUser(const std::optional<std::string>& userId,
                                 const std::optional<std::string>& mfgr) {
    // A code counts only when it is exactly four bytes long; an absent code or one of three or
    // five falls back to the default.
    const std::string code = (mfgr && mfgr->size() == 4) ? *mfgr : std::string("HALV");
    if (!userId || userId->empty()) {
        DebugLog("****Something is wrong with userId in ChannelMfr:registerNewUser****");
        return;
    }
    DebugLog("Should be registering new userId %@ for mfgr %@", *userId, code);
    // The reply is dropped, so the caller does not learn whether the registration succeeded.
    call("registerNewClient", createRequestOptions(),
         platform::Array{platform::Value(*userId), platform::Value(code)});
}

platform::Dictionary ChannelMgr::getMessagesForTopic(store::Topic& topic, store::Channel& channel) {
    const std::string mfgr = channel.primitiveValueForKey(store::ChannelKeys::kMfgr).stringValue();
    const std::string name = topic.primitiveValueForKey(store::TopicKeys::kTopic).stringValue();
    const std::string cacheKey = mfgr + name;
    // A reply already kept for this manufacturer and topic is returned without building options or
    // calling the server.
    if (const auto cached = mTopicsCache.find(cacheKey); cached != mTopicsCache.end()) {
        if (const auto* reply = cached->second.asDictionary()) {
            return *reply;
        }
    }
    OrderedStruct options = createRequestOptions();
    options.emplace_back("mfgr", platform::Value(mfgr));
    DebugLog("In getMessagesForTopic our mfgr is %@, our topic is %@, our options are %@", mfgr,
             name, OptionsText{options});

    std::vector<platform::Dictionary> records =
        generateRecordsForMfgr(mfgr, channel.requiredFields());
    // With no required fields there are no records. One empty record stands in, because the topic
    // travels inside a record's entry and would otherwise not be asked for at all.
    if (records.empty()) {
        records.emplace_back();
    }
    // Asks from five minutes before the newest message, so the periods of two checks overlap. A
    // newest date of 1000000.7 gives 999700.7, sent as the whole number 999700.
    const double since = topic.newestMessageDate().secondsSince1970 - 300.0;
    const auto lastCheck = static_cast<long long>(std::trunc(since));
    const platform::Array topics{platform::Value(platform::Dictionary{
        {"topic", platform::Value(name)}, {"lastCheck", platform::Value(lastCheck)}})};
    platform::Array entries;
    for (auto& record : records) {
        // Each record is moved into its own entry, while the topic list is copied, since every
        // entry needs it.
        entries.emplace_back(platform::Dictionary{{"data", platform::Value(std::move(record))},
                                                  {"topics", platform::Value(topics)}});
    }
    DebugLog("\n\nAbout to invoke getOffersForRecords with dictionary\n%@\n\n", entries);
    platform::Dictionary reply =
        call("getOffersForRecords", options, platform::Array{platform::Value(std::move(entries))});
    DebugLog("After calling getOffersForRecords we got a %@ \n%@",
             resultOf(reply) ? "reply" : "failure", reply);
    mTopicsCache.insert_or_assign(cacheKey, platform::Value(reply));
    return reply;
}

std::vector<platform::Dictionary>
ChannelMgr::generateRecordsForMfgr(const std::string& mfgr,
                                   const std::vector<std::string>& fields) {
    // Without required fields the store is not searched; getMessagesForTopic turns the empty
    // answer into one blank record.
    if (fields.empty()) {
        return {};
    }
    store::FetchRequest request;
    request.entityName = store::RegRecordKeys::kEntity;
    // The manufacturer is captured by reference, which holds because the fetch runs within this
    // call. The code must match exactly, including upper and lower case, and a record without a
    // text code is passed over.
    request.predicate = [&mfgr](const store::ManagedObject& record) {
        const auto* own = record.primitiveValueForKey(store::RegRecordKeys::kMfgr).asString();
        return own != nullptr && *own == mfgr;
    };
    const auto fetched = myDoc->managedObjectContext().executeFetchRequest(request);
    // A failed fetch is treated like an empty one, so the server still gets a record with the
    // required fields.
    const bool noRecords = !fetched || fetched->empty();
    std::optional<std::string> userId;
    // The user identifier is asked for when the first USID field turns up and then reused for all
    // records, so the document is asked at most once per call.
    auto usid = [&]() -> const std::string& {
        if (!userId) {
            userId = myDoc->userUuid();
        }
        return *userId;
    };

    std::vector<platform::Dictionary> result;
    // One record is made up with every required field present: for USID and NAME it holds the user
    // identifier and an empty text.
    if (noRecords) {
        platform::Dictionary only;
        for (const auto& code : fields) {
            only.insert_or_assign(
                code,
                platform::Value(store::equalsIgnoringCase(code, "USID") ? usid() : std::string()));
        }
        result.push_back(std::move(only));
        return result;
    }
    for (const store::ManagedObject* record : *fetched) {
        platform::Dictionary entry;
        const auto& recordFields = record->toMany(store::RegRecordKeys::kToFields);
        for (const auto& code : fields) {
            // The identifier comes from the document even when the record has a field of that
            // name.
            if (store::equalsIgnoringCase(code, "USID")) {
                entry.insert_or_assign(code, platform::Value(usid()));
                continue;
            }
            // Stays empty when the record lacks the field, so each entry still has every required
            // code. If a code occurs twice in a record, the first one found is used.
            std::string value;
            for (const store::ManagedObject* field : recordFields) {
                if (const auto* key =
                        field->primitiveValueForKey(store::RegFieldKeys::kFkey).asString();
                    key != nullptr && *key == code) {
                    value = field->primitiveValueForKey(store::RegFieldKeys::kFval).stringValue();
                    break;
                }
            }
            entry.insert_or_assign(code, platform::Value(std::move(value)));
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// Merges the server's topics into the channel by name: known topics are updated and unknown ones
// are created. Topics that the server leaves out are not touched.
void ChannelMgr::applyTopics(store::Channel& channel, const platform::Value& topics,
                             bool channelIsNew) {
    const platform::Array* list = topics.asArray();
    if (list == nullptr) {
        DebugLog("The topics of channel %@ are not a list: %@",
                 channel.primitiveValueForKey(store::ChannelKeys::kMfgr), topics);
        return;
    }
    for (const platform::Value& item : *list) {
        const platform::Dictionary* server = item.asDictionary();
        const platform::Value* name = item.find(store::TopicKeys::kTopic);
        if (server == nullptr || name == nullptr || !name->isString()) {
            DebugLog("Skipping a topic without a name: %@", item);
            continue;
        }
        // Handled keys are removed from this copy; the original belongs to the kept channel list,
        // which is used again later.
        platform::Dictionary copy = *server;
        store::Topic* topic = channel.topicByName(*name->asString());
        DebugLog("Search result for persistent topic %@ comes up with  %@", *name, topic);
        bool isNew = false;
        if (topic != nullptr) {
            // Clears the old filter first, so that one the server no longer sends does not linger.
            // If the server sends a filter, the loop at the end sets it.
            topic->setValueForKey(platform::Value(std::string()), store::TopicKeys::kTopicFilter);
        } else {
            topic =
                channel.managedObjectContext().insertNew<store::Topic>(store::TopicKeys::kEntity);
            topic->setToOne(store::TopicKeys::kToChannel, &channel);
            isNew = true;
            // The topics of a new channel are not listed one by one, because setupChannels has
            // already listed the channel itself.
            if (!channelIsNew) {
                mNewChannelsAndTopics.push_back(topic);
                DebugLog("Added new topic to mNewChannelsAndTopics %@", topic);
            }
            DebugLog("Just created NEW persistent topic [%lx] %@", topic->objectID(), *name);
        }
        // The server's wish to subscribe counts only when the topic is created, so it does not
        // undo the user's choice on a known topic. The key is removed in both cases, so that the
        // loop below does not try to store it.
        if (const auto autosub = copy.find("topic_autosub"); autosub != copy.end()) {
            if (isNew) {
                copy.insert_or_assign(store::TopicKeys::kSubscribed,
                                      platform::Value(autosub->second.intValue()));
            }
            copy.erase("topic_autosub");
        }
        // The topic keeps its field codes as one tab-separated text. The key must be removed
        // afterwards, or the loop below would set the raw list over that text. A value that is not
        // a list stays in the copy and goes through the loop.
        if (const auto fields = copy.find(store::TopicKeys::kFields);
            fields != copy.end() && fields->second.isArray()) {
            topic->setValueForKey(platform::Value(joinedWithTabs(*fields->second.asArray())),
                                  store::TopicKeys::kFields);
            copy.erase(store::TopicKeys::kFields);
        }
        for (const auto& [key, value] : copy) {
            // A refused value is logged and the remaining keys are still applied.
            if (auto error = topic->setValueForKey(value, key)) {
                DebugLog("Topic %@ refused the value of %@: %@", *name, key, error->reason);
            }
        }
    }
}

// Brings the stored channels in line with the server's list and rebuilds the two lists kept from
// it: the channels handled, in the server's order, and what is new to the user. Stored channels
// that the server does not name are left alone in the store but do not appear in the handled list.
void ChannelMgr::setupChannels() {
    const auto& list = getAllChannelsWithInfoDictionaries();
    std::vector<store::Channel*> handled;
    // Cleared before the list is tested, so after a failed fetch neither list shows results of an
    // earlier run.
    mNewChannelsAndTopics.clear();
    if (!list) {
        mChannelsWithInfoCache = handled;
        return;
    }
    store::ManagedObjectContext& context = myDoc->managedObjectContext();
    for (const platform::Value& item : *list) {
        const platform::Dictionary* server = item.asDictionary();
        const platform::Value* mfgr = item.find(store::ChannelKeys::kMfgr);
        if (server == nullptr || mfgr == nullptr || !mfgr->isString()) {
            DebugLog("Skipping a channel without a manufacturer code: %@", item);
            continue;
        }
        store::FetchRequest request;
        request.entityName = store::ChannelKeys::kEntity;
        // The captured pointer refers into the kept server list, which stays unchanged while the
        // loop runs.
        request.predicate = [mfgr](const store::ManagedObject& channel) {
            return channel.primitiveValueForKey(store::ChannelKeys::kMfgr) == *mfgr;
        };
        const auto existing = context.executeFetchRequest(request);
        store::Channel* channel = nullptr;
        bool isNew = false;
        bool loadedWasFiltered = false;
        if (existing && !existing->empty()) {
            channel = static_cast<store::Channel*>(existing->front());
            // The earlier filter state has to be read before the filter is cleared and new values
            // arrive; it is compared with the new state at the end of this pass.
            loadedWasFiltered = store::equalsIgnoringCase(
                channel->primitiveValueForKey(store::ChannelKeys::kChannelWasFiltered)
                    .stringValue(),
                "1");
            channel->setWasFiltered(loadedWasFiltered);
            // As with topics, an old filter must not survive when the server sends none.
            channel->setValueForKey(platform::Value(std::string()),
                                    store::ChannelKeys::kChannelFilter);
        } else {
            channel = context.insertNew<store::Channel>(store::ChannelKeys::kEntity);
            channel->setValueForKey(platform::Value(false), store::ChannelKeys::kFiltered);
            isNew = true;
            mNewChannelsAndTopics.push_back(channel);
            DebugLog("Added new channel to mNewChannelsAndTopics %@", *mfgr);
        }
        for (const auto& [key, value] : *server) {
            // The topics entry is a list to be merged into objects of its own, so it does not go
            // through setValueForKey like the plain values.
            if (store::equalsIgnoringCase(key, store::ChannelKeys::kTopics)) {
                applyTopics(*channel, value, isNew);
            } else if (auto error = channel->setValueForKey(value, key)) {
                DebugLog("Channel %@ refused the value of %@: %@", *mfgr, key, error->reason);
            }
        }
        handled.push_back(channel);
        // Done once all server values are in, so that the filtered question below is not answered
        // from a result cached under the old filter.
        channel->clearFilterCache();
        channel->registerForTopicNotifications();
        // A known channel that was hidden and now passes its filter is new to the user, so it
        // joins the list. A channel created in this pass is already there and must not be added
        // twice.
        if (loadedWasFiltered && !isNew && !channel->filtered()) {
            mNewChannelsAndTopics.push_back(channel);
        }
    }
    mChannelsWithInfoCache = handled;
}

void ChannelMgr::updateMessages() {
    // When the fetch of the watched channels fails, no topic is checked.
    if (const auto watched = watchedChannels()) {
        setMessagesForChannels(*watched);
    }
}

void ChannelMgr::setMessagesForChannels(const std::vector<store::Channel*>& channels) {
    for (store::Channel* channel : channels) {
        setMessagesForChannel(*channel);
    }
}

void ChannelMgr::setMessagesForChannel(store::Channel& channel) {
    for (store::Topic* topic : channel.topics()) {
        const platform::Value name = topic->primitiveValueForKey(store::TopicKeys::kTopic);
        // The cheap tests come first: a topic that is not subscribed or not yet due costs no
        // request.
        if (!topic->primitiveValueForKey(store::TopicKeys::kSubscribed).boolValue()) {
            DebugLog("Not subscribed to %@", name);
            continue;
        }
        if (!topic->timeToCheckMessages()) {
            DebugLog("Too soon to check messages for topic %@", name);
            continue;
        }
        const platform::Dictionary reply = getMessagesForTopic(*topic, channel);
        DebugLog("About to set messages for topic %@", name);
        // A reply without a result leaves the topic's messages as they are. So does a null result,
        // which is passed over without a log line; only another kind of value is logged.
        if (const platform::Value* result = resultOf(reply)) {
            if (const auto* messages = result->asArray()) {
                topic->setMessages(*messages);
            } else if (!result->isNull()) {
                DebugLog("The offers of topic %@ are not a list: %@", name, *result);
            }
        }
        // Reached for each topic that was asked about, whatever the reply held; the skipped topics
        // keep their earlier check time.
        topic->setLastMessageCheck(platform::Date::now());
    }
}

store::Message* ChannelMgr::addMessage(const platform::Dictionary& message,
                                       const std::string& mfgr) {
    // The message goes to each handled channel with this code, and the answer is what the last of
    // them returned; it stays null when no channel matches.
    store::Message* last = nullptr;
    for (store::Channel* channel : mChannelsWithInfoCache) {
        if (store::equalsIgnoringCase(
                channel->primitiveValueForKey(store::ChannelKeys::kMfgr).stringValue(), mfgr)) {
            last = channel->addMessage(message);
        }
    }
    return last;
}

std::optional<std::vector<store::Channel*>> ChannelMgr::watchedChannels() {
    store::ManagedObjectContext& context = myDoc->managedObjectContext();
    const auto request = context.fetchRequestFromTemplate(
        store::kWatchedChannelsFetch, platform::Dictionary{{"A", platform::Value("A")}});
    // An absent answer means that the template or the fetch failed, while an empty list means that
    // nothing is watched. Callers can tell the two apart.
    if (!request) {
        return std::nullopt;
    }
    const auto fetched = context.executeFetchRequest(*request);
    if (!fetched) {
        return std::nullopt;
    }
    std::vector<store::Channel*> channels;
    for (store::ManagedObject* object : *fetched) {
        // Objects that are not channels are left out, as the cast gives null for them.
        if (auto* channel = dynamic_cast<store::Channel*>(object)) {
            channels.push_back(channel);
        }
    }
    // Sorted by title with upper and lower case told apart; channels with equal titles keep the
    // order of the fetch.
    std::stable_sort(
        channels.begin(), channels.end(), [](const store::Channel* a, const store::Channel* b) {
            return a->primitiveValueForKey(store::ChannelKeys::kChannelTitle).stringValue() <
                   b->primitiveValueForKey(store::ChannelKeys::kChannelTitle).stringValue();
        });
    return channels;
}

std::vector<store::Channel*> ChannelMgr::watchedChannelsWithMessages(bool includeViewed) {
    std::vector<store::Channel*> result;
    // A failed fetch looks the same as no watched channels here: the list is empty.
    if (const auto watched = watchedChannels()) {
        for (store::Channel* channel : *watched) {
            if (!channel->subscribedTopicsWithMessages(includeViewed).empty()) {
                result.push_back(channel);
            }
        }
    }
    DebugLog("ChannelMgr:watchedChannelsWithMessages is returning %d channels", result.size());
    return result;
}

// Looks only at the channels of the last setupChannels, so it answers false before that has run.
// anyStoredTopicsSelected asks the store itself and also sees topics of channels the server did
// not name.
bool ChannelMgr::anyTopicsSelected() const {
    for (const store::Channel* channel : mChannelsWithInfoCache) {
        for (const store::Topic* topic : channel->topics()) {
            if (topic->primitiveValueForKey(store::TopicKeys::kSubscribed).boolValue()) {
                return true;
            }
        }
    }
    return false;
}

bool ChannelMgr::anyStoredTopicsSelected() const {
    const auto topics = myDoc->managedObjectContext().executeFetchRequest(
        {store::TopicKeys::kEntity,
         [](const store::ManagedObject& topic) {
             return topic.primitiveValueForKey(store::TopicKeys::kSubscribed).boolValue();
         },
         {}});
    // A failed fetch counts as no subscribed topic.
    return topics && !topics->empty();
}

std::int32_t ChannelMgr::minCheckInterval() const {
    std::int32_t minimum = 0;
    for (const store::Channel* channel : mChannelsWithInfoCache) {
        for (const store::Topic* topic : channel->topics()) {
            if (!topic->primitiveValueForKey(store::TopicKeys::kSubscribed).boolValue()) {
                continue;
            }
            const std::int32_t frequency =
                topic->primitiveValueForKey(store::TopicKeys::kFrequency).intValue();
            // Zero stands for no interval found yet, so the first subscribed topic sets the
            // minimum. Intervals of 604800 and then 86400 take it from 0 to 604800 to 86400. With
            // no subscribed topic the answer is 0.
            if (minimum == 0 || frequency < minimum) {
                minimum = frequency;
                DebugLog("Reset min time for topic %@ to %d",
                         topic->primitiveValueForKey(store::TopicKeys::kTopic), minimum);
            }
        }
    }
    return minimum;
}

std::optional<platform::Value> ChannelMgr::getInfoValueForMfgr(const std::string& mfgr,
                                                               const std::string& keyPath) const {
    std::optional<platform::Value> found;
    for (const store::Channel* channel : mChannelsWithInfoCache) {
        if (!store::equalsIgnoringCase(
                channel->primitiveValueForKey(store::ChannelKeys::kMfgr).stringValue(), mfgr)) {
            continue;
        }
        // The first part of the path is asked of the channel and the rest is followed through
        // nested values: "a.b.c" reads a from the channel, then b in it, then c in that. Without a
        // dot the whole path is the channel's key.
        const auto dot = keyPath.find('.');
        platform::Value value = channel->valueForKey(keyPath.substr(0, dot));
        std::string_view rest = dot == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(keyPath).substr(dot + 1);
        while (!rest.empty()) {
            const auto next = rest.find('.');
            const platform::Value* member = value.find(rest.substr(0, next));
            // The member lies inside the value about to be replaced; the conditional expression
            // copies it first, so the assignment does not read from what it overwrites. A missing
            // member leaves an empty value.
            value = member ? *member : platform::Value();
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        }
        // The loop goes on after a match, so if several channels share the code, the last one's
        // value is returned.
        found = value;
    }
    // An unknown manufacturer and a null value at the end of the path give the same absent answer.
    if (!found || found->isNull()) {
        DebugLog("!!!!!!!!!!!!! Could not find info for mfgr %@ and key %@", mfgr, keyPath);
        return std::nullopt;
    }
    return found;
}

void ChannelMgr::clearAllFilterCaches() {
    for (store::Channel* channel : mChannelsWithInfoCache) {
        channel->clearFilterCache();
    }
}

platform::Dictionary ChannelMgr::channelDictionariesWithInfo() {
    platform::Dictionary result;
    if (const auto& list = getAllChannelsWithInfoDictionaries()) {
        for (const platform::Value& item : *list) {
            if (const platform::Value* mfgr = item.find(store::ChannelKeys::kMfgr);
                mfgr && mfgr->isString()) {
                // Entries are keyed by the code exactly as the server wrote it; if a code occurs
                // twice, the later entry replaces the earlier one. Entries without a text code are
                // left out.
                result.insert_or_assign(*mfgr->asString(), item);
            }
        }
    }
    return result;
}

const platform::Dictionary& ChannelMgr::getMfgrInfoDictionary() {
    // Built at the first call and then kept, so callers receive a reference to the same dictionary
    // each time.
    if (!myMfgrsDictsWithInfoCache) {
        myMfgrsDictsWithInfoCache = channelDictionariesWithInfo();
    }
    return *myMfgrsDictsWithInfoCache;
}

} // namespace channelservice
