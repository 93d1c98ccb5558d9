#include "core/store/Topic.h"

#include "core/store/Channel.h"
#include "core/store/FilterCheck.h"
#include "core/store/HvDictionaryUtils.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/TextCompare.h"
#include "core/store/VantleModelKeys.h"
#include "platform/DebugLog.h"

#include <algorithm>
#include <limits>

namespace store {

namespace {

// Seconds since 1970 as a signed 32-bit integer: numbers are truncated, texts are read by
// their leading decimal integer.
std::int32_t secondsSince1970(const platform::Value& value) {
    if (const auto* s = value.asString()) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            platform::leadingInteger(*s), std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max()));
    }
    return value.intValue();
}

bool containsTimeIgnoringCase(std::string_view key) {
    for (std::size_t i = 0; i + 4 <= key.size(); ++i) {
        if (equalsIgnoringCase(key.substr(i, 4), "time")) {
            return true;
        }
    }
    return false;
}

} // namespace

Channel* Topic::channel() const {
    return dynamic_cast<Channel*>(toOne(TopicKeys::kToChannel));
}

std::vector<Message*> Topic::messages() const {
    std::vector<Message*> result;
    for (ManagedObject* object : toMany(TopicKeys::kToMessages)) {
        auto* message = static_cast<Message*>(object);
        if (!message->isMessageDeleted()) {
            result.push_back(message);
        }
    }
    return result;
}

std::vector<Message*> Topic::unviewedMessages() const {
    std::vector<Message*> result;
    for (Message* message : messages()) {
        if (message->isUnviewed() || message->unreadAtStartOfSession()) {
            result.push_back(message);
        }
    }
    return result;
}

Message* Topic::messageWithID(const platform::Value& id) const {
    const auto& members = toMany(TopicKeys::kToMessages);
    if (id.isNull()) {
        for (ManagedObject* object : members) {
            if (auto* message = static_cast<Message*>(object); !message->isMessageDeleted()) {
                return message;
            }
        }
        return nullptr;
    }
    for (ManagedObject* object : mMessagesByID.find(members, identifierText(id))) {
        if (auto* message = static_cast<Message*>(object); !message->isMessageDeleted()) {
            return message;
        }
    }
    return nullptr;
}

void Topic::messageIDChanged(Message* message) {
    mMessagesByID.keyChanged(message);
}

std::string Topic::identifierTextOf(const ManagedObject& message) {
    return identifierText(message.attributeSlotForKey(MessageKeys::kMsgId).value());
}

void Topic::toManyMemberAdded(std::size_t relationship, ManagedObject* member) {
    if (entity().relationships()[relationship].name == TopicKeys::kToMessages) {
        mMessagesByID.added(member);
    }
}

void Topic::toManyMemberRemoved(std::size_t relationship, ManagedObject* member) {
    if (entity().relationships()[relationship].name == TopicKeys::kToMessages) {
        mMessagesByID.removed(member);
    }
}

void Topic::attributeChanged(std::size_t attributeIndex) {
    if (entity().attributes()[attributeIndex].name == TopicKeys::kTopic) {
        if (Channel* owner = channel()) {
            owner->topicNameChanged(this);
        }
    }
}

platform::Date Topic::newestMessageDate() const {
    platform::Date newest = platform::Date::localDate(2002, 1, 1);
    for (const Message* message : messages()) {
        if (const auto* retrieved =
                message->attributeSlotForKey(MessageKeys::kRetrievedDate).asDate()) {
            newest = std::max(newest, *retrieved);
        }
    }
    return newest;
}

std::optional<platform::Date> Topic::lastMessageCheck() const {
    if (const auto* date = primitiveValueForKey(TopicKeys::kLastTimeChecked).asDate()) {
        return *date;
    }
    return std::nullopt;
}

void Topic::setLastMessageCheck(std::optional<platform::Date> date) {
    ManagedObject::setValueForKey(date ? platform::Value(*date) : platform::Value(),
                                  TopicKeys::kLastTimeChecked);
}

bool Topic::timeToCheckMessages() const {
    const auto last = lastMessageCheck();
    if (!last) {
        return true;
    }
    const double frequency = primitiveValueForKey(TopicKeys::kFrequency).doubleValue();
    return platform::Date::now().secondsSince(*last) >= frequency;
}

void Topic::setMessages(const platform::Array& messages) {
    for (const platform::Value& item : messages) {
        const platform::Dictionary* server = item.asDictionary();
        if (server == nullptr) {
            DebugLog("Skipping a message that is not a dictionary: %@", item);
            continue;
        }
        const platform::Dictionary rekeyed =
            HvDictionaryUtils::rekeyDictionary(*server, Message::keyMap());
        const auto id = rekeyed.find(MessageKeys::kMsgId);
        if (messageWithID(id == rekeyed.end() ? platform::Value() : id->second) != nullptr) {
            continue;
        }
        auto* message = managedObjectContext().insertNew<Message>(MessageKeys::kEntity);
        message->setUnreadAtStartOfSession(true);
        message->setValueForKey(platform::Value(platform::Date::now()),
                                MessageKeys::kRetrievedDate);
        for (const auto& [key, value] : rekeyed) {
            if (value.isNull()) {
                continue;
            }
            if (equalsIgnoringCase(key, TopicKeys::kTopic)) {
                message->setToOne(MessageKeys::kToTopic, this);
                continue;
            }
            std::optional<StoreError> error;
            if (key == MessageKeys::kMsgId && (value.isInteger() || value.isReal())) {
                // A server may send the id as a number: it is kept as its text, the form the
                // id lookup compares, so the message is found again at the next check.
                error = message->setValueForKey(platform::Value(identifierText(value)), key);
            } else if (containsTimeIgnoringCase(key)) {
                const platform::Date date{static_cast<double>(secondsSince1970(value))};
                error = message->setValueForKey(platform::Value(date), key);
            } else {
                error = message->setValueForKey(value, key);
            }
            if (error) {
                DebugLog("Failed to insert for key %@ Caught %@:%@", key, error->name,
                         error->reason);
            }
        }
        DebugLog("Our Final Message in Topic:setMessages %@", message);
    }
}

Message* Topic::addMessage(const platform::Dictionary& message) {
    const auto id = message.find(MessageKeys::kMsgId);
    const platform::Value idValue = id == message.end() ? platform::Value() : id->second;
    if (Message* existing = messageWithID(idValue)) {
        return existing;
    }
    setMessages(platform::Array{platform::Value(message)});
    return messageWithID(idValue);
}

std::optional<std::vector<std::string>> Topic::requiredFields() const {
    const platform::Value& fields = primitiveValueForKey(TopicKeys::kFields);
    const std::string* text = fields.asString();
    if (text == nullptr) {
        return std::nullopt;
    }
    // Empty text (a topic sent with an empty field list) means no codes, and an empty
    // piece is never a field code.
    std::vector<std::string> result;
    std::string_view rest = *text;
    while (true) {
        const auto tab = rest.find('\t');
        if (const std::string_view code = rest.substr(0, tab); !code.empty()) {
            result.emplace_back(code);
        }
        if (tab == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(tab + 1);
    }
    return result;
}

bool Topic::filtered() {
    if (mFiltered) {
        return *mFiltered;
    }
    const Channel* owner = channel();
    const std::vector<RegRecord*> records = owner ? owner->regRecords() : std::vector<RegRecord*>{};
    mFiltered = isHiddenByFilter(primitiveValueForKey(TopicKeys::kTopicFilter), records,
                                 TopicKeys::kEntity);
    return *mFiltered;
}

platform::Value Topic::valueForKey(const std::string& key) const {
    if (key == TopicKeys::kFiltered) {
        // Keyed reads of the derived key fill the filter cache, as a direct call does.
        return platform::Value(const_cast<Topic*>(this)->filtered());
    }
    return ManagedObject::valueForKey(key);
}

platform::Value Topic::valueForUndefinedKey(const std::string& key) const {
    DebugLog("\n\nThe topic  %@, is looking for value for key:%@",
             primitiveValueForKey(TopicKeys::kTopic), key);
    return platform::Value();
}

std::optional<StoreError> Topic::setValueForUndefinedKey(const platform::Value& value,
                                                         const std::string& key) {
    DebugLog("The topic  %@, ignores the value %@ for the key:%@",
             primitiveValueForKey(TopicKeys::kTopic), value, key);
    return std::nullopt;
}

} // namespace store
