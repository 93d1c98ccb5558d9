#include "core/store/Message.h"

#include "core/store/Topic.h"
#include "platform/DebugLog.h"

namespace store {

const KeyMap& Message::keyMap() {
    static const KeyMap gFieldMapServerToInternal = {{"id", "msg_id"},
                                                     {"title", "msg_title"},
                                                     {"url", "msg_url"},
                                                     {"description", "msg_description"},
                                                     {"name", "topic"}};
    return gFieldMapServerToInternal;
}

void Message::awakeFromFetch() {
    // Indices of the schema's attributes, looked up once: this runs for every loaded message.
    static const std::size_t wasUnread = *entity().attributeIndex("wasUnread");
    static const std::size_t viewed = *entity().attributeIndex("msg_viewed_date");
    primitiveSlot(wasUnread).setBoolean(attributeSlot(viewed).isNull());
}

Topic* Message::topic() const {
    return dynamic_cast<Topic*>(toOne("toTopic"));
}

bool Message::unreadAtStartOfSession() const {
    return attributeSlotForKey("wasUnread").value().boolValue();
}

void Message::setUnreadAtStartOfSession(bool unread) {
    ManagedObject::setValueForKey(platform::Value(unread), "wasUnread");
}

bool Message::isUnviewed() const {
    return attributeSlotForKey("msg_viewed_date").isNull();
}

void Message::markAsViewed() {
    ManagedObject::setValueForKey(platform::Value(platform::Date::now()), "msg_viewed_date");
}

void Message::markAsUnviewed() {
    ManagedObject::setValueForKey(platform::Value(), "msg_viewed_date");
}

bool Message::isMessageDeleted() const {
    return attributeSlotForKey("msg_deleted").value().boolValue();
}

void Message::markDeleted() {
    ManagedObject::setValueForKey(platform::Value(true), "msg_deleted");
}

platform::Value Message::valueForKey(const std::string& key) const {
    if (key == "unreadAtStartOfSession") {
        return platform::Value(unreadAtStartOfSession());
    }
    return ManagedObject::valueForKey(key);
}

std::optional<StoreError> Message::setValueForKey(const platform::Value& value,
                                                  const std::string& key) {
    if (key == "unreadAtStartOfSession") {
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
    if (entity().attributes()[attributeIndex].name == "msg_id") {
        if (Topic* owner = topic()) {
            owner->messageIDChanged(this);
        }
    }
}

} // namespace store
