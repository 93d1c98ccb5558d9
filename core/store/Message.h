#pragma once

#include "core/store/HvDictionaryUtils.h"
#include "core/store/ManagedObject.h"

namespace store {

class Topic;

// One message (an offer) of a topic.
class Message : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    // Server key → store key ("id" → "msg_id", ..., "name" → "topic").
    static const KeyMap& keyMap();

    void awakeFromFetch() override;

    Topic* topic() const;
    bool unreadAtStartOfSession() const;
    void setUnreadAtStartOfSession(bool unread);
    bool isUnviewed() const;
    void markAsViewed();
    void markAsUnviewed();
    bool isMessageDeleted() const;
    void markDeleted();

    platform::Value valueForKey(const std::string& key) const override;
    std::optional<StoreError> setValueForKey(const platform::Value& value,
                                             const std::string& key) override;

protected:
    void attributeChanged(std::size_t attributeIndex) override;
    std::optional<StoreError> setValueForUndefinedKey(const platform::Value& value,
                                                      const std::string& key) override;
};

} // namespace store
