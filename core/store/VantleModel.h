#pragma once

#include "core/store/EntityDescription.h"
#include "core/store/VantleModelKeys.h"

namespace store {

// The client's schema: Channel, ChannelInfo, Topic, Message, RegRecord, RegField, Prefs and
// FileInfo, with the entity classes' factories; its names are in VantleModelKeys.h.
const ManagedObjectModel& vantleModel();

class ManagedObjectContext;
// Registers the stored fetch requests of the schema (kWatchedChannelsFetch) in a context.
void registerVantleFetchRequests(ManagedObjectContext& context);

} // namespace store
