#pragma once

#include <vector>

namespace store {
class Channel;
class DocPrefs;
class ManagedObjectContext;
} // namespace store

namespace client {

// What the preferences ask of the message document: its store, the channels the server
// offers, its preferences ("soundOnNewMessage") and the notice that the preferences close.
// MyDocument implements it.
class PrefsDocument {
public:
    virtual ~PrefsDocument() = default;

    // The store whose channels and topics the preferences edit.
    virtual store::ManagedObjectContext& managedObjectContext() = 0;
    // The channels with their server information (ChannelMgr channelsWithInfo), filtered
    // ones included; the preferences leave out those whose filters hide them.
    virtual std::vector<store::Channel*> prefsChannels() = 0;
    virtual store::DocPrefs& prefs() = 0;
    // The user closed the preferences; the choices are in the store. Called while the panel
    // is still up, before its modal run ends. The reload that follows (preferences changed,
    // browser reloaded, automatic load rerun) is the document's, once runPrefs has returned.
    virtual void prefsAreClosing() = 0;
};

} // namespace client
