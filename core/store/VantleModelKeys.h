#pragma once

// The names of the client's schema (VantleModel.cpp builds it from these): entities,
// attributes and relationships, and the derived keys the entity classes answer. Store files
// name entities, attributes and relationships by this text, so it never changes. Each name
// is a character array, so that it converts to whatever a call takes (std::string,
// std::string_view, const char*) at the cost the literal had.
namespace store {

namespace ChannelKeys {
inline constexpr char kEntity[] = "Channel";
inline constexpr char kMfgr[] = "mfgr";
inline constexpr char kChannelTitle[] = "channel_title";
inline constexpr char kChannelFilter[] = "channel_filter";
inline constexpr char kChannelWasFiltered[] = "channel_was_filtered";
inline constexpr char kToTopics[] = "toTopics";
inline constexpr char kToChannelInfo[] = "toChannelInfo";
// Derived, not stored: the subscription summary (0, 1, -1), the filter result, the topics.
inline constexpr char kSubscribed[] = "subscribed";
inline constexpr char kFiltered[] = "filtered";
inline constexpr char kTopics[] = "topics";
} // namespace ChannelKeys

// A channel's keys that its entity lacks, one object per key.
namespace ChannelInfoKeys {
inline constexpr char kEntity[] = "ChannelInfo";
inline constexpr char kChannelInfoKey[] = "channelInfoKey";
inline constexpr char kChannelInfoValue[] = "channelInfoValue";
inline constexpr char kToChannel[] = "toChannel";
} // namespace ChannelInfoKeys

namespace TopicKeys {
inline constexpr char kEntity[] = "Topic";
// The topic's name, as the server knows it.
inline constexpr char kTopic[] = "topic";
inline constexpr char kTopicTitle[] = "topic_title";
inline constexpr char kTopicDescription[] = "topic_description";
inline constexpr char kTopicFilter[] = "topic_filter";
inline constexpr char kSubscribed[] = "subscribed";
inline constexpr char kFrequency[] = "frequency";
inline constexpr char kLastTimeChecked[] = "last_time_checked";
// The field codes the topic's offers need, joined by tabs.
inline constexpr char kFields[] = "fields";
inline constexpr char kToChannel[] = "toChannel";
inline constexpr char kToMessages[] = "toMessages";
// Derived, not stored: the filter result.
inline constexpr char kFiltered[] = "filtered";
} // namespace TopicKeys

namespace MessageKeys {
inline constexpr char kEntity[] = "Message";
inline constexpr char kMsgId[] = "msg_id";
inline constexpr char kMsgTitle[] = "msg_title";
inline constexpr char kMsgUrl[] = "msg_url";
inline constexpr char kMsgDescription[] = "msg_description";
inline constexpr char kOffer[] = "offer";
inline constexpr char kRetrievedDate[] = "retrieved_date";
inline constexpr char kMsgViewedDate[] = "msg_viewed_date";
inline constexpr char kMsgDeleted[] = "msg_deleted";
// Whether the message was unviewed when the store was loaded (or came in this run).
inline constexpr char kWasUnread[] = "wasUnread";
inline constexpr char kToTopic[] = "toTopic";
// Derived, not stored: wasUnread, as bindings read it.
inline constexpr char kUnreadAtStartOfSession[] = "unreadAtStartOfSession";
} // namespace MessageKeys

namespace RegRecordKeys {
inline constexpr char kEntity[] = "RegRecord";
inline constexpr char kMfgr[] = "mfgr";
// The record's creation date.
inline constexpr char kDtcr[] = "dtcr";
inline constexpr char kToFields[] = "toFields";
} // namespace RegRecordKeys

// One field of a registration record: its code and its text.
namespace RegFieldKeys {
inline constexpr char kEntity[] = "RegField";
inline constexpr char kFkey[] = "fkey";
inline constexpr char kFval[] = "fval";
inline constexpr char kToRegRec[] = "toRegRec";
} // namespace RegFieldKeys

// One preference kept in the store (DocPrefs).
namespace PrefsKeys {
inline constexpr char kEntity[] = "Prefs";
inline constexpr char kPrefKey[] = "prefKey";
inline constexpr char kPrefValue[] = "prefValue";
} // namespace PrefsKeys

// A record file already read, by its identifier.
namespace FileInfoKeys {
inline constexpr char kEntity[] = "FileInfo";
inline constexpr char kId[] = "id";
} // namespace FileInfoKeys

// The stored fetch request of the channels with a subscribed topic.
inline constexpr char kWatchedChannelsFetch[] = "watchedChannels";

} // namespace store
