#include "core/store/Message.h"

#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"
#include "platform/DebugLog.h"

namespace store {

const KeyMap& Message::keyMap() {
    static const KeyMap gFieldMapServerToInternal = {{"id", MessageKeys::kMsgId},
                                                     {"title", MessageKeys::kMsgTitle},
                                                     {"url", MessageKeys::kMsgUrl},
                                                     {"description", MessageKeys::kMsgDescription},
                                                     {"name", TopicKeys::kTopic}};
    return gFieldMapServerToInternal;
}

void Message::awakeFromFetch() {
    // Indices of the schema's attributes, looked up once: this runs for every loaded message.
    static const std::size_t wasUnread = *entity().attributeIndex(MessageKeys::kWasUnread);
    static const std::size_t viewed = *entity().attributeIndex(MessageKeys::kMsgViewedDate);
    primitiveSlot(wasUnread).setBoolean(attributeSlot(viewed).isNull());
}

Topic* Message::topic() const {
    return dynamic_cast<Topic*>(toOne(MessageKeys::kToTopic));
}

bool Message::unreadAtStartOfSession() const {
    return attributeSlotForKey(MessageKeys::kWasUnread).value().boolValue();
}

void Message::setUnreadAtStartOfSession(bool unread) {
    ManagedObject::setValueForKey(platform::Value(unread), MessageKeys::kWasUnread);
}

bool Message::isUnviewed() const {
    return attributeSlotForKey(MessageKeys::kMsgViewedDate).isNull();
}

void Message::markAsViewed() {
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()),
                                  MessageKeys::kMsgViewedDate);
}

void Message::markAsUnviewed() {
    ManagedObject::setValueForKey(platform::Value(), MessageKeys::kMsgViewedDate);
}

bool Message::isMessageDeleted() const {
    return attributeSlotForKey(MessageKeys::kMsgDeleted).value().boolValue();
}

void Message::markDeleted() {
    ManagedObject::setValueForKey(platform::Value(true), MessageKeys::kMsgDeleted);
}

platform::Value Message::valueForKey(const std::string& key) const {
    if (key == MessageKeys::kUnreadAtStartOfSession) {
        return platform::Value(unreadAtStartOfSession());
    }
    return ManagedObject::valueForKey(key);
}

std::optional<StoreError> Message::setValueForKey(const platform::Value& value,
                                                  const std::string& key) {
    if (key == MessageKeys::kUnreadAtStartOfSession) {
        setUnreadAtStartOfSession(value.boolValue());
        return std::nullopt;
    }
    return ManagedObject::setValueForKey(value, key);
}

std::optional<StoreError> Message::setValueForUndefinedKey(const platform::Value& value,
                                                           const std::string& key) {
    DebugLog("Message ignores the value %@ for the unknown key %@", value, key);
    return std::nullopt;
}

void Message::attributeChanged(std::size_t attributeIndex) {
    if (entity().attributes()[attributeIndex].name == MessageKeys::kMsgId) {
        if (Topic* owner = topic()) {
            owner->messageIDChanged(this);
        }
    }
}

} // namespace store
