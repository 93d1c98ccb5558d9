/*
 * Building blocks for store and filter tests: file helpers, scopes that replace process-wide
 * state, and a fixture that fills an object context with channels, topics and records. The trace
 * scope takes over the log sink and the standard defaults, and the header scope registers itself
 * as the application delegate. Both reset that state at their end instead of restoring what was
 * there before, so two scopes of one kind should not overlap. The fixture's factories insert into
 * one shared context and return plain pointers to the new objects.
 */
#pragma once

#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "core/store/VantleModel.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace storetest {

using platform::testing::TempDir;

// Written in binary mode, so zero bytes and line ends arrive unchanged; parent folders are created
// as needed.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    platform::testing::writeText(path, bytes);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readBytes(const std::filesystem::path& path) {
    return platform::testing::readText(path);
}

// Turns trace logging on (HV_LOG_LEVEL 1) and collects the lines for the scope.
class TraceCapture {
public:
    TraceCapture() {
        platform::Log::setSink([this](std::string_view line) { lines_.emplace_back(line); });
        platform::UserDefaults::standard() =
            platform::UserDefaults(std::nullopt, {"prog", "-HV_LOG_LEVEL", "1"});
        // Comes after the new defaults are in place, so the level is not left over from the old
        // ones.
        platform::resetDebugLogLevelForTesting();
    }
    ~TraceCapture() {
        // The sink holds this object's address, so it has to go before `lines_` is destroyed.
        platform::Log::setSink({});
        platform::UserDefaults::standard() = platform::UserDefaults();
        platform::resetDebugLogLevelForTesting();
    }
    // A copy would have its own `lines_`, while the sink went on filling those of the original.
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    // Lines that begin with the prefix.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        // The result holds copies, so it stays usable after clear().
        std::vector<std::string> found;
        for (const auto& line : lines_) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    std::vector<std::string> lines_;
};

// The application delegate as the filter language's "header" function sees it, for the
// scope: "plat" answers "Mac".
class ScopedHeaderProvider : public filter::HeaderMgrProvider {
public:
    ScopedHeaderProvider()
        : root_(), headers_(platform::SystemVersion(platform::SystemLayout(root_.path()))) {
        // Registered in the body, when `headers_` is already built and can be handed out.
        filter::setApplicationDelegate(this);
    }
    // The body runs before the members are destroyed, so the delegate is withdrawn while
    // `headers_` still exists.
    ~ScopedHeaderProvider() override { filter::setApplicationDelegate(nullptr); }
    filter::HeaderMgr* getHeaderMgr() override { return &headers_; }

private:
    // Must stay declared before `headers_`, whose initializer uses this folder's path; members are
    // built in the order of declaration.
    TempDir root_;
    filter::HeaderMgr headers_;
};

// A context of the client's schema with short-hands for building graphs.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() : context(store::vantleModel()) {}

    // An empty title falls back to `mfgr`: makeChannel("acme") stores "acme" under both keys. The
    // filter is stored only when given, and an empty string counts as given.
    store::Channel* makeChannel(const std::string& mfgr, const std::string& title = "",
                                std::optional<std::string> filter = std::nullopt) {
        auto* channel = context.insertNew<store::Channel>(store::ChannelKeys::kEntity);
        channel->setValueForKey(platform::Value(mfgr), store::ChannelKeys::kMfgr);
        channel->setValueForKey(platform::Value(title.empty() ? mfgr : title),
                                store::ChannelKeys::kChannelTitle);
        if (filter) {
            channel->setValueForKey(platform::Value(*filter), store::ChannelKeys::kChannelFilter);
        }
        return channel;
    }

    // The name serves as topic and as title. `filter` and `subscribed` are written only when
    // given, so a test can leave them as insertion made them, and `subscribed` set to false is
    // still written. With a null channel the topic is linked to none.
    store::Topic* makeTopic(store::Channel* channel, const std::string& name,
                            std::optional<std::string> filter = std::nullopt,
                            std::optional<bool> subscribed = std::nullopt) {
        auto* topic = context.insertNew<store::Topic>(store::TopicKeys::kEntity);
        topic->setValueForKey(platform::Value(name), store::TopicKeys::kTopic);
        topic->setValueForKey(platform::Value(name), store::TopicKeys::kTopicTitle);
        if (filter) {
            topic->setValueForKey(platform::Value(*filter), store::TopicKeys::kTopicFilter);
        }
        if (subscribed) {
            topic->setValueForKey(platform::Value(*subscribed), store::TopicKeys::kSubscribed);
        }
        if (channel != nullptr) {
            topic->setToOne(store::TopicKeys::kToChannel, channel);
        }
        return topic;
    }

    // The record is inserted first and then fills itself from the string.
    store::RegRecord* makeRecord(std::string_view recordString) {
        auto* record = context.insertNew<store::RegRecord>(store::RegRecordKeys::kEntity);
        record->setRecordFromString(recordString);
        return record;
    }

    // A fetch that yields no value comes back as an empty vector, so a test cannot tell it from a
    // fetch that found nothing.
    std::vector<store::ManagedObject*> all(const std::string& entity) const {
        return context.executeFetchRequest({entity, {}, {}})
            .value_or(std::vector<store::ManagedObject*>{});
    }

    // GoogleTest builds a new fixture for each test, so objects made in one test do not show up in
    // the next.
    store::ManagedObjectContext context;
};

// Filters that give a fixed result whatever the record: three characters or more, so they
// count as filters.
inline constexpr const char* kPassingFilter = "\"1\"";
// The escaped quotes belong to the text: a quote, 0 and a quote make the three characters.
inline constexpr const char* kFailingFilter = "\"0\"";

} // namespace storetest
