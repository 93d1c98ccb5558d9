/*
 * Turns stored channels into the rows of a searchable list, in two stages. Content enters through
 * setContent, directly or by way of prepareContent's fetch, and loses its hidden channels there;
 * arrangedObjects then filters and sorts a fresh copy at each call, so no arranged list is cached.
 * A search runs from searchFieldPredicate through setFilterPredicate, which stores the predicate
 * as rewritten by searchPredicate; that stored form picks the channels in arrangedObjects and,
 * once transformed, the topics in visibleTopicsOf. The setters of content, filter and order change
 * their state before calling the handler, which can therefore read the new rows at once.
 */
#include "client/app/ChannelArrayController.h"

#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/PredicateParser.h"
#include "core/store/Topic.h"
#include "core/store/TopicPredicateTransformer.h"
#include "core/store/VantleModelKeys.h"
#include "platform/DebugLog.h"

#include <algorithm>
#include <string_view>

namespace client {

namespace {

// Whether the comparison that ends the left-hand side ("... LIKE[c] ") is a LIKE.
bool endsWithLike(std::string_view lhs) {
    // For "ANY topics.topic_title LIKE[c] " the trailing space goes first, then the bracketed
    // part, which leaves LIKE as the last four characters with a space before it: true.
    while (!lhs.empty() && lhs.back() == ' ') {
        lhs.remove_suffix(1);
    }
    if (!lhs.empty() && lhs.back() == ']') {
        const auto open = lhs.rfind('[');
        if (open == std::string_view::npos) {
            return false;
        }
        lhs = lhs.substr(0, open);
    }
    if (lhs.size() < 4) {
        return false;
    }
    const std::string_view word = lhs.substr(lhs.size() - 4);
    if (lhs.size() > 4) {
        // A longer word that merely ends in these letters, such as UNLIKE, must not count, hence
        // the check of the character in front.
        const char before = lhs[lhs.size() - 5];
        if (before != ' ' && before != ')') {
            return false;
        }
    }
    static constexpr std::string_view like = "LIKE";
    return std::equal(word.begin(), word.end(), like.begin(), [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
}

// The text as a LIKE pattern that matches only itself.
std::string escapedForLike(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The text a*b? becomes a\*b\?. The backslash is escaped as well, since one in the search
        // text would otherwise escape the character after it.
        if (c == '*' || c == '?' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

void ChannelArrayController::awakeFromNib() const {
    DebugLog("ChannelArrayController fetch predicate: %@",
             mFetchPredicate ? mFetchPredicate->predicateFormat() : std::string("(none)"));
}

void ChannelArrayController::setFetchPredicate(std::optional<store::Predicate> predicate) {
    mFetchPredicate = std::move(predicate);
}

void ChannelArrayController::prepareContent() {
    if (mContext == nullptr) {
        return;
    }
    store::FetchRequest request;
    request.entityName = store::ChannelKeys::kEntity;
    if (mFetchPredicate) {
        // The predicate is captured by copy, so the request does not depend on mFetchPredicate
        // staying as it is.
        request.predicate = [predicate = *mFetchPredicate](const store::ManagedObject& object) {
            return predicate.evaluate(object);
        };
    }
    std::vector<store::Channel*> channels;
    // Without a result the list stays empty, and setContent still replaces the old content and
    // notifies; only a null context leaves the content as it was.
    if (const auto fetched = mContext->executeFetchRequest(request)) {
        for (store::ManagedObject* object : *fetched) {
            if (auto* channel = dynamic_cast<store::Channel*>(object)) {
                channels.push_back(channel);
            }
        }
    }
    setContent(channels);
}

void ChannelArrayController::setContent(const std::vector<store::Channel*>& content) {
    mContent.clear();
    for (store::Channel* channel : content) {
        if (channel != nullptr &&
            !channel->valueForKey(store::ChannelKeys::kFiltered).boolValue()) {
            mContent.push_back(channel);
        }
    }
    arrangedObjectsChanged();
}

void ChannelArrayController::setFilterPredicate(const std::optional<store::Predicate>& predicate) {
    mFilterPredicate = predicate ? std::optional(searchPredicate(*predicate)) : std::nullopt;
    arrangedObjectsChanged();
}

std::optional<store::Predicate>
ChannelArrayController::searchFieldPredicate(const std::string& searchText) {
    if (searchText.empty()) {
        return std::nullopt;
    }
    // The parse result is used directly, so an edited kSearchFieldTemplate must still parse and
    // must keep a variable named "value".
    const auto searchTemplate = store::Predicate::parse(kSearchFieldTemplate);
    return searchTemplate->withSubstitutionVariables({{"value", platform::Value(searchText)}});
}

store::Predicate ChannelArrayController::searchPredicate(const store::Predicate& predicate) {
    const std::string text = predicate.predicateFormat();
    const std::size_t open = text.find('"');
    if (open == std::string::npos) {
        return predicate;
    }
    const std::string_view lhs = std::string_view(text).substr(0, open);
    if (lhs.find("ANY") == std::string_view::npos) {
        return predicate;
    }
    const auto searchText = store::readQuotedConstant(text, open);
    if (!searchText) {
        return predicate;
    }
    // The quoted value is replaced by a variable of a name the text does not use, and the
    // search text goes in as that variable's value. Whatever follows the value is kept.
    std::string variable = "searchText";
    // The test is a plain substring search, so a longer name counts as used too: a text holding
    // $searchTextual makes the variable searchText_.
    while (text.find("$" + variable) != std::string::npos) {
        variable += '_';
    }
    const auto rebuilt =
        store::Predicate::parse(std::string(lhs) + "$" + variable + text.substr(searchText->end));
    if (!rebuilt) {
        return predicate;
    }
    // A search for news over LIKE gets the value *news*, because LIKE has to match the whole
    // field; with CONTAINS the value stays news.
    const std::string value =
        endsWithLike(lhs) ? "*" + escapedForLike(searchText->value) + "*" : searchText->value;
    return rebuilt->withSubstitutionVariables({{variable, platform::Value(value)}});
}

std::vector<store::Topic*> ChannelArrayController::visibleTopicsOf(store::Channel& channel) const {
    std::optional<store::Predicate> topicFilter;
    if (mFilterPredicate) {
        // Built from the rewritten predicate, so topics are matched by the same widened value as
        // their channels.
        topicFilter = store::TopicPredicateTransformer().transformedValue(&*mFilterPredicate);
    }
    std::vector<store::Topic*> topics;
    for (store::Topic* topic : channel.filteredTopics()) {
        if (!topicFilter || topicFilter->evaluate(*topic)) {
            topics.push_back(topic);
        }
    }
    return topics;
}

std::vector<store::Channel*> ChannelArrayController::arrangedObjects() const {
    std::vector<store::Channel*> arranged;
    for (store::Channel* channel : mContent) {
        if (!mFilterPredicate || mFilterPredicate->evaluate(*channel)) {
            arranged.push_back(channel);
        }
    }
    if (mOrdering) {
        // The ordering must be a strict weak one, answering false for equal channels; those then
        // keep their content order.
        std::stable_sort(
            arranged.begin(), arranged.end(),
            [this](const store::Channel* a, const store::Channel* b) { return mOrdering(*a, *b); });
    }
    return arranged;
}

void ChannelArrayController::setSortOrdering(Ordering ordering) {
    mOrdering = std::move(ordering);
    arrangedObjectsChanged();
}

void ChannelArrayController::arrangedObjectsChanged() const {
    if (mArrangedObjectsChanged) {
        mArrangedObjectsChanged();
    }
}

} // namespace client
