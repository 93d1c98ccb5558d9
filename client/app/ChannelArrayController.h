#pragma once

#include "core/store/Predicate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {
class Channel;
class Topic;
class ManagedObjectContext;
} // namespace store

namespace client {

// The channel list of the preferences: an array controller whose content never holds a channel
// hidden by its filter, with a filter predicate (the search field's) that turns the search text
// into a match anywhere in the searched field, and the arranged objects the list shows.
//
// Content is taken as it is handed over (or fetched by prepareContent); the arranged objects
// are the content that satisfies the filter predicate, in content order or in the order set
// with setSortOrdering. Store objects are owned by their context; the controller only points
// at them.
class ChannelArrayController {
public:
    using Ordering = std::function<bool(const store::Channel&, const store::Channel&)>;

    // The key path and operator of the preferences' search field: a channel is found when one
    // of its topics' titles matches the search text, letter case ignored.
    static constexpr const char* kSearchFieldTemplate = "ANY topics.topic_title LIKE[c] $value";

    ChannelArrayController() = default;

    // Logs the fetch predicate.
    void awakeFromNib() const;

    // Where prepareContent fetches channels from; null leaves the content to setContent.
    void setManagedObjectContext(store::ManagedObjectContext* context) { mContext = context; }
    store::ManagedObjectContext* managedObjectContext() const { return mContext; }
    // Channels fetched by prepareContent must satisfy it; none fetches every channel.
    void setFetchPredicate(std::optional<store::Predicate> predicate);
    const std::optional<store::Predicate>& fetchPredicate() const { return mFetchPredicate; }
    // Fetches the context's channels (those satisfying the fetch predicate) as the content.
    void prepareContent();

    // Keeps, of the given channels, those whose "filtered" is 0.
    void setContent(const std::vector<store::Channel*>& content);
    const std::vector<store::Channel*>& content() const { return mContent; }

    // The search rule: a predicate over a to-many key ("ANY ...") with a quoted value is
    // rebuilt by searchPredicate; any other predicate, or none, is used unchanged.
    void setFilterPredicate(const std::optional<store::Predicate>& predicate);
    const std::optional<store::Predicate>& filterPredicate() const { return mFilterPredicate; }

    // The predicate the search field produces for a search text: kSearchFieldTemplate with
    // the text as its value. An empty text clears the search (none).
    static std::optional<store::Predicate> searchFieldPredicate(const std::string& searchText);
    // The rule of setFilterPredicate on its own: for a predicate whose text holds "ANY" before
    // its first quoted value, that value becomes a match anywhere in the field; the key path,
    // operator and anything after the value are kept. For LIKE the value is "*" + text + "*"
    // with the text's own wildcards and backslashes escaped, so they match literally; for
    // other operators the text itself is the value (CONTAINS already matches anywhere). The
    // text is passed as a value, never spliced into the predicate's text. Anything else comes
    // back unchanged.
    static store::Predicate searchPredicate(const store::Predicate& predicate);

    // The content that satisfies the filter predicate, in the set order.
    std::vector<store::Channel*> arrangedObjects() const;
    // The channel's topics that are not hidden by their filters and, while a search is set,
    // that match it (the search predicate turned into one over topics).
    std::vector<store::Topic*> visibleTopicsOf(store::Channel& channel) const;
    // Orders the arranged objects (a stable sort); empty keeps the content order.
    void setSortOrdering(Ordering ordering);
    // Called after every change of the content, the filter predicate or the order.
    void setArrangedObjectsChangedHandler(std::function<void()> handler) {
        mArrangedObjectsChanged = std::move(handler);
    }

    // A predicate kept for the topic list's bindings; none clears it.
    const std::optional<store::Predicate>& topicsPredicate() const { return mTopicPredicate; }
    void setTopicsPredicate(std::optional<store::Predicate> predicate) {
        mTopicPredicate = std::move(predicate);
    }

private:
    void arrangedObjectsChanged() const;

    store::ManagedObjectContext* mContext = nullptr;
    std::optional<store::Predicate> mFetchPredicate;
    std::vector<store::Channel*> mContent;
    std::optional<store::Predicate> mFilterPredicate;
    std::optional<store::Predicate> mTopicPredicate;
    Ordering mOrdering;
    std::function<void()> mArrangedObjectsChanged;
};

} // namespace client
