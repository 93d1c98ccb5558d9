#pragma once

#include "core/store/EntityDescription.h"

namespace store {

// The client's schema: Channel, ChannelInfo, Topic, Message, RegRecord, RegField, Prefs and
// FileInfo, with the entity classes' factories.
const ManagedObjectModel& vantleModel();

class ManagedObjectContext;
// Registers the stored fetch requests of the schema ("watchedChannels") in a context.
void registerVantleFetchRequests(ManagedObjectContext& context);

} // namespace store
