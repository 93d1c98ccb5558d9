#pragma once

#include <vector>

namespace store {
class Channel;
class Topic;
} // namespace store

namespace client {

// What the message window shows of the watched channels: channels and topics that their
// filters hide are left out everywhere the user sees them (the browser, the automatic load,
// next/previous and the badge), as the preferences leave them out.
namespace ChannelVisibility {

// The subscribed topics of the channel that have messages to show and are not hidden by
// their filters, in the channel's topic order.
std::vector<store::Topic*> visibleTopicsWithMessages(const store::Channel& channel,
                                                     bool includeViewed);
// The subscribed topics of the channel that are not hidden by their filters.
std::vector<store::Topic*> visibleSubscribedTopics(const store::Channel& channel);
// Of the given channels, those not hidden by their filters that have a visible topic with
// messages to show; their order is kept.
std::vector<store::Channel*>
visibleChannelsWithMessages(const std::vector<store::Channel*>& channels, bool includeViewed);

} // namespace ChannelVisibility

} // namespace client
