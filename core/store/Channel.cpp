/*
 * Answers questions about a channel from its topics, and passes subscription changes and new
 * messages down to them. Visibility combines the channel's own filter with that of its topics and
 * is cached until clearFilterCache. An index by topic name is kept in step through the to-many
 * hooks and topicNameChanged. Keyed access sends the derived keys to these methods, while keys the
 * model does not know are kept as separate info objects linked to the channel.
 */
#include "core/store/Channel.h"

#include "core/store/FilterCheck.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/TextCompare.h"
#include "core/store/Topic.h"

#include <algorithm>
#include <set>

namespace store {

void Channel::awakeFromInsert() {
    mFiltered.reset();
    mWasFiltered = false;
}

std::vector<Topic*> Channel::topics() const {
    std::vector<Topic*> result;
    for (ManagedObject* object : toMany(ChannelKeys::kToTopics)) {
        result.push_back(static_cast<Topic*>(object));
    }
    // The sort is stable, so topics with equal titles keep the order of the relationship.
    std::stable_sort(result.begin(), result.end(), [](const Topic* a, const Topic* b) {
        return a->primitiveValueForKey(TopicKeys::kTopicTitle).stringValue() <
               b->primitiveValueForKey(TopicKeys::kTopicTitle).stringValue();
    });
    return result;
}

std::vector<Topic*> Channel::filteredTopics() const {
    std::vector<Topic*> result;
    for (Topic* topic : topics()) {
        // Returns the topics that pass the filter, not those it hides.
        if (!topic->filtered()) {
            result.push_back(topic);
        }
    }
    return result;
}

std::vector<Topic*> Channel::subscribedTopics() const {
    std::vector<Topic*> result;
    for (Topic* topic : topics()) {
        const platform::Value& subscribed = topic->primitiveValueForKey(TopicKeys::kSubscribed);
        // A topic whose flag was never set counts as subscribed here. Hidden topics are not left
        // out.
        if (subscribed.isNull() || subscribed.boolValue()) {
            result.push_back(topic);
        }
    }
    return result;
}

std::vector<Topic*> Channel::subscribedTopicsWithMessages(bool includeViewed) const {
    std::vector<Topic*> result;
    for (Topic* topic : subscribedTopics()) {
        if (!(includeViewed ? topic->messages() : topic->unviewedMessages()).empty()) {
            result.push_back(topic);
        }
    }
    return result;
}

Topic* Channel::topicByName(std::string_view name) const {
    // Of several topics of one name, topics() would give the first of the smallest title.
    Topic* found = nullptr;
    for (ManagedObject* object : mTopicsByName.find(toMany(ChannelKeys::kToTopics), name)) {
        auto* topic = static_cast<Topic*>(object);
        // The strict comparison keeps the earlier of two equal titles. For matches titled "B",
        // "A", "A" in that order, the first "A" replaces "B" and the second changes nothing.
        if (found == nullptr ||
            topic->primitiveValueForKey(TopicKeys::kTopicTitle).stringValue() <
                found->primitiveValueForKey(TopicKeys::kTopicTitle).stringValue()) {
            found = topic;
        }
    }
    return found;
}

// Must be called after a topic's name changes, because the index files topics under their name and
// would otherwise go on using the old one.
void Channel::topicNameChanged(Topic* topic) {
    mTopicsByName.keyChanged(topic);
}

void Channel::toManyMemberAdded(std::size_t relationship, ManagedObject* member) {
    // The hook gets a position in the entity's relationship list and runs for other relationships
    // as well, whose members must not enter the topic index.
    if (entity().relationships()[relationship].name == ChannelKeys::kToTopics) {
        mTopicsByName.added(member);
    }
}

void Channel::toManyMemberRemoved(std::size_t relationship, ManagedObject* member) {
    if (entity().relationships()[relationship].name == ChannelKeys::kToTopics) {
        mTopicsByName.removed(member);
    }
}

int Channel::subscribed() const {
    int visible = 0;
    int subscribedCount = 0;
    for (Topic* topic : topics()) {
        if (topic->filtered()) {
            continue;
        }
        ++visible;
        if (topic->primitiveValueForKey(TopicKeys::kSubscribed).boolValue()) {
            ++subscribedCount;
        }
    }
    // Tested before the comparison with visible, so a channel with no visible topic gives 0 and
    // not 1. With three visible topics, two subscribed ones give -1 and three give 1.
    if (subscribedCount == 0) {
        return 0;
    }
    return subscribedCount == visible ? 1 : -1;
}

void Channel::setSubscribed(bool subscribed) {
    for (Topic* topic : topics()) {
        // Hidden topics keep their own setting, matching subscribed(), which does not count them
        // either.
        if (!topic->filtered()) {
            topic->setValueForKey(platform::Value(subscribed), TopicKeys::kSubscribed);
        }
    }
}

// The first call after a reset works out the result and also writes it to the store as "1" or "0";
// later calls return the cached value.
bool Channel::filtered() {
    if (mFiltered) {
        return *mFiltered;
    }
    const bool ownResult = isHiddenByFilter(primitiveValueForKey(ChannelKeys::kChannelFilter),
                                            regRecords(), ChannelKeys::kEntity);
    // A channel without topics is hidden too. If the channel's own filter lets it through but both
    // of its two topics are filtered, the list is empty and the channel is hidden.
    const bool noVisibleTopic = filteredTopics().empty();
    mFiltered = ownResult || noVisibleTopic;
    ManagedObject::setValueForKey(platform::Value(*mFiltered ? "1" : "0"),
                                  ChannelKeys::kChannelWasFiltered);
    return *mFiltered;
}

void Channel::clearFilterCache() {
    mFiltered.reset();
    // The channel's result depends on its topics' results, so they are reset as well; otherwise
    // the next filtered() would be built on their old answers.
    for (Topic* topic : topics()) {
        topic->clearFilterCache();
    }
}

void Channel::setWasFiltered(bool wasFiltered) {
    mWasFiltered = wasFiltered;
    ManagedObject::setValueForKey(platform::Value(wasFiltered ? "1" : "0"),
                                  ChannelKeys::kChannelWasFiltered);
}

void Channel::registerForTopicNotifications() {
    for (Topic* topic : topics()) {
        // This may be called again after topics were added: a topic already in the set is skipped,
        // as a second observer would announce each change twice.
        if (!mObservedTopics.insert(topic).second) {
            continue;
        }
        topic->addObserver(
            TopicKeys::kSubscribed,
            [this](const KeyChange& change) {
                // The observer asks for prior notices, so it runs before and after each change.
                // The two calls become the matching will and did pair for the channel's derived
                // value.
                if (change.prior) {
                    willChangeValueForKey(ChannelKeys::kSubscribed);
                } else {
                    didChangeValueForKey(ChannelKeys::kSubscribed);
                }
            },
            true);
    }
}

std::vector<RegRecord*> Channel::regRecords() const {
    // The predicate holds a reference to this local copy, which lives until the fetch has
    // returned.
    const platform::Value mfgr = primitiveValueForKey(ChannelKeys::kMfgr);
    FetchRequest request;
    request.entityName = RegRecordKeys::kEntity;
    request.predicate = [&mfgr](const ManagedObject& record) {
        return record.primitiveValueForKey(RegRecordKeys::kMfgr) == mfgr;
    };
    const auto fetched = managedObjectContext().executeFetchRequest(request);
    std::vector<RegRecord*> result;
    // A fetch that gives no result ends as an empty list, so callers cannot tell it from a
    // manufacturer without records.
    if (fetched) {
        for (ManagedObject* object : *fetched) {
            result.push_back(static_cast<RegRecord*>(object));
        }
    }
    return result;
}

std::vector<std::string> Channel::requiredFields() const {
    // The set merges fields that several topics ask for and sorts them: topics needing "b", "a"
    // and "a", "c" give "a", "b", "c".
    std::set<std::string> unique;
    for (const Topic* topic : topics()) {
        if (const auto fields = topic->requiredFields()) {
            unique.insert(fields->begin(), fields->end());
        }
    }
    return {unique.begin(), unique.end()};
}

Message* Channel::addMessage(const platform::Dictionary& message) {
    // The topic key is preferred and "name" is used only when it is absent. A message with neither
    // key, or naming a topic this channel lacks, is not added and gives null.
    auto name = message.find(TopicKeys::kTopic);
    if (name == message.end()) {
        name = message.find("name");
    }
    if (name == message.end()) {
        return nullptr;
    }
    Topic* topic = topicByName(identifierText(name->second));
    return topic ? topic->addMessage(message) : nullptr;
}

platform::Value Channel::valueForKey(const std::string& key) const {
    if (key == ChannelKeys::kSubscribed) {
        return platform::Value(subscribed());
    }
    // The first such read after a reset also writes the channel's stored was-filtered attribute,
    // so reading this key can change the object.
    if (key == ChannelKeys::kFiltered) {
        // Keyed reads of the derived key fill the filter cache, as a direct call does.
        return platform::Value(const_cast<Channel*>(this)->filtered());
    }
    return ManagedObject::valueForKey(key);
}

std::optional<StoreError> Channel::setValueForKey(const platform::Value& value,
                                                  const std::string& key) {
    // The summary is not stored on the channel; writing it sets the flag of each visible topic.
    if (key == ChannelKeys::kSubscribed) {
        setSubscribed(value.boolValue());
        return std::nullopt;
    }
    return ManagedObject::setValueForKey(value, key);
}

std::vector<const KeyValueCoding*> Channel::objectsForKey(const std::string& key) const {
    if (key == ChannelKeys::kTopics) {
        std::vector<const KeyValueCoding*> result;
        for (const Topic* topic : topics()) {
            result.push_back(topic);
        }
        return result;
    }
    return ManagedObject::objectsForKey(key);
}

platform::Value Channel::valueForUndefinedKey(const std::string& key) const {
    // Extra keys live in info objects, one key and value each. The first whose key matches exactly
    // answers, and an unknown key gives a null value.
    for (const ManagedObject* info : toMany(ChannelKeys::kToChannelInfo)) {
        if (const auto* own =
                info->primitiveValueForKey(ChannelInfoKeys::kChannelInfoKey).asString();
            own != nullptr && *own == key) {
            return info->primitiveValueForKey(ChannelInfoKeys::kChannelInfoValue);
        }
    }
    return platform::Value();
}

std::optional<StoreError> Channel::setValueForUndefinedKey(const platform::Value& value,
                                                           const std::string& key) {
    // An existing info object is reused, so setting a key twice changes its value and adds no
    // second entry. Setting null keeps the entry with a null value.
    for (ManagedObject* info : toMany(ChannelKeys::kToChannelInfo)) {
        if (const auto* own =
                info->primitiveValueForKey(ChannelInfoKeys::kChannelInfoKey).asString();
            own != nullptr && *own == key) {
            willChangeValueForKey(key);
            info->setValueForKey(value, ChannelInfoKeys::kChannelInfoValue);
            didChangeValueForKey(key);
            return std::nullopt;
        }
    }
    // Linking the new object announces nothing under the extra key itself, so the change is
    // announced by hand around the whole insertion, and observers hear of it once the value is in
    // place.
    willChangeValueForKey(key);
    ManagedObject* info = managedObjectContext().insertNewObject(ChannelInfoKeys::kEntity);
    info->setValueForKey(platform::Value(key), ChannelInfoKeys::kChannelInfoKey);
    addToMany(ChannelKeys::kToChannelInfo, info);
    info->setValueForKey(value, ChannelInfoKeys::kChannelInfoValue);
    didChangeValueForKey(key);
    return std::nullopt;
}

} // namespace store
