#pragma once

#include "platform/Value.h"

#include <string>

namespace store {
class ManagedObjectContext;
class Message;
} // namespace store

namespace records {

// What the record file reader needs of the open message document: its store and user id,
// the channel service client's message and filter-cache operations it forwards, the browser
// reload and the new-channel check, and whether the program is the client (the launcher
// makes no records).
class RegRecDocHost {
public:
    virtual ~RegRecDocHost() = default;

    virtual store::ManagedObjectContext& managedObjectContext() = 0;
    // The user identifier, made and stored on first use.
    virtual std::string userUuid() = 0;
    // True in the client (its application delegate is the AppController); false in the
    // launcher.
    virtual bool isClientApplication() const = 0;
    // Adds a message (store keys) to the topic it names in every channel whose manufacturer
    // code matches ignoring case; null when none takes it.
    virtual store::Message* addMessage(const platform::Dictionary& message,
                                       const std::string& forChannel) = 0;
    virtual void clearAllFilterCaches() = 0;
    virtual void reloadChannelBrowser() = 0;
    virtual void checkForNewChannelsOrTopics() = 0;
    // Saves the store with what record files added; answers whether it is on disk now. A
    // record file leaves the support folder only after this answered true, so a program that
    // is killed never loses a record that was read (the file is still there, or its record
    // is saved). False where the store is not saved (the launcher, terms not accepted).
    virtual bool saveRecords() = 0;
};

} // namespace records
