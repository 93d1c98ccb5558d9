#pragma once

#include "core/store/ManagedObject.h"
#include "core/store/ToManyKeyIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace store {

class Channel;
class Message;

// One topic of a channel: its subscription, check frequency, filter and messages.
class Topic : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    void awakeFromInsert() override { mFiltered.reset(); }

    Channel* channel() const;
    // Messages not deleted, in no particular order.
    std::vector<Message*> messages() const;
    // Of messages(), those never viewed or unread when this run began.
    std::vector<Message*> unviewedMessages() const;
    // The first message whose msg_id equals the id ignoring case; a null id matches any.
    // Found through an index of the ids, not a pass over the messages.
    Message* messageWithID(const platform::Value& id) const;
    // A message of this topic got another msg_id.
    void messageIDChanged(Message* message);
    // The later of 2002-01-01 00:00 local time and the newest retrieved_date.
    platform::Date newestMessageDate() const;
    std::optional<platform::Date> lastMessageCheck() const;
    void setLastMessageCheck(std::optional<platform::Date> date);
    bool timeToCheckMessages() const;
    void setMessages(const platform::Array& messages);
    Message* addMessage(const platform::Dictionary& message);
    std::optional<std::vector<std::string>> requiredFields() const;

    // YES when the filter hides the topic; cached until clearFilterCache.
    bool filtered();
    void clearFilterCache() { mFiltered.reset(); }

    platform::Value valueForKey(const std::string& key) const override;

protected:
    void toManyMemberAdded(std::size_t relationship, ManagedObject* member) override;
    void toManyMemberRemoved(std::size_t relationship, ManagedObject* member) override;
    void attributeChanged(std::size_t attributeIndex) override;
    platform::Value valueForUndefinedKey(const std::string& key) const override;
    std::optional<StoreError> setValueForUndefinedKey(const platform::Value& value,
                                                      const std::string& key) override;

private:
    std::optional<bool> mFiltered;
    mutable ToManyKeyIndex mMessagesByID{[](const ManagedObject& message) {
        return std::optional<std::string>(identifierTextOf(message));
    }};

    static std::string identifierTextOf(const ManagedObject& message);
};

} // namespace store
