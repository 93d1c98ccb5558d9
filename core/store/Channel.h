#pragma once

#include "core/store/ManagedObject.h"
#include "core/store/ToManyKeyIndex.h"
#include "core/store/VantleModelKeys.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace store {

class Message;
class RegRecord;
class Topic;

// One manufacturer's channel: its topics, filter, subscription summary and extra keys.
class Channel : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    void awakeFromInsert() override;

    // All topics, sorted by topic_title ascending.
    std::vector<Topic*> topics() const;
    std::vector<Topic*> filteredTopics() const;
    std::vector<Topic*> subscribedTopics() const;
    std::vector<Topic*> subscribedTopicsWithMessages(bool includeViewed) const;
    // The first topic in topics() order whose name equals `name` ignoring ASCII case; found
    // through an index, not a pass over the topics.
    Topic* topicByName(std::string_view name) const;
    // A topic of this channel was renamed.
    void topicNameChanged(Topic* topic);

    // 0 when no visible topic is subscribed, 1 when all are, -1 when some are.
    int subscribed() const;
    void setSubscribed(bool subscribed);

    // YES when the channel is hidden; cached until clearFilterCache.
    bool filtered();
    void clearFilterCache();
    bool wasFiltered() const { return mWasFiltered; }
    void setWasFiltered(bool wasFiltered);

    // Re-announces a change of any topic's `subscribed` as a change of the channel's own.
    void registerForTopicNotifications();

    std::vector<RegRecord*> regRecords() const;
    std::vector<std::string> requiredFields() const;
    Message* addMessage(const platform::Dictionary& message);

    platform::Value valueForKey(const std::string& key) const override;
    std::optional<StoreError> setValueForKey(const platform::Value& value,
                                             const std::string& key) override;
    std::vector<const KeyValueCoding*> objectsForKey(const std::string& key) const override;

protected:
    void toManyMemberAdded(std::size_t relationship, ManagedObject* member) override;
    void toManyMemberRemoved(std::size_t relationship, ManagedObject* member) override;
    platform::Value valueForUndefinedKey(const std::string& key) const override;
    std::optional<StoreError> setValueForUndefinedKey(const platform::Value& value,
                                                      const std::string& key) override;

private:
    std::optional<bool> mFiltered;
    bool mWasFiltered = false;
    std::unordered_set<const Topic*> mObservedTopics;
    mutable ToManyKeyIndex mTopicsByName{
        [](const ManagedObject& topic) -> std::optional<std::string> {
            if (const auto* name = topic.primitiveValueForKey(TopicKeys::kTopic).asString()) {
                return *name;
            }
            return std::nullopt;
        }};
};

} // namespace store
