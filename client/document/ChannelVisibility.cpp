/*
 * Filters channels and topics down to those that may be shown. Channel selection builds on the
 * topic selection, so a channel appears only while at least one of its topics does. The results
 * are new lists of the same pointers, in the order they were read.
 */
#include "client/document/ChannelVisibility.h"

#include "core/store/Channel.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"

namespace client {

namespace ChannelVisibility {

// Looks at the topics' filters only; the channel's own filter is tested in
// visibleChannelsWithMessages.
std::vector<store::Topic*> visibleTopicsWithMessages(const store::Channel& channel,
                                                     bool includeViewed) {
    std::vector<store::Topic*> result;
    for (store::Topic* topic : channel.subscribedTopicsWithMessages(includeViewed)) {
        if (!topic->filtered()) {
            result.push_back(topic);
        }
    }
    return result;
}

// Unlike visibleTopicsWithMessages, this also keeps topics that have no messages.
std::vector<store::Topic*> visibleSubscribedTopics(const store::Channel& channel) {
    std::vector<store::Topic*> result;
    for (store::Topic* topic : channel.topics()) {
        if (topic->valueForKey(store::TopicKeys::kSubscribed).boolValue() && !topic->filtered()) {
            result.push_back(topic);
        }
    }
    return result;
}

std::vector<store::Channel*>
visibleChannelsWithMessages(const std::vector<store::Channel*>& channels, bool includeViewed) {
    std::vector<store::Channel*> result;
    for (store::Channel* channel : channels) {
        // Null entries are skipped, and a hidden channel is dropped before its topics are
        // gathered.
        if (channel != nullptr && !channel->filtered() &&
            !visibleTopicsWithMessages(*channel, includeViewed).empty()) {
            result.push_back(channel);
        }
    }
    return result;
}

} // namespace ChannelVisibility

} // namespace client
