/*
 * Supplies test doubles and store builders for tests of the message browser. The fixture builds
 * channels, topics and messages in a store; a test hands those channels to the recording document,
 * which answers the browser's questions from public fields and turns its calls into text lines.
 * The event log belongs to the test and is held by reference, so other recorders can append to the
 * same list and the order between them can be checked.
 */
#pragma once

#include "client/document/BrowserDocument.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"
#include "tests/support/StoreTestSupport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace browsertest {

using namespace client;

// One list of what the document and the browser were told, in order.
using EventLog = std::vector<std::string>;

// The document as the browser's delegate sees it: answers from its fields and writes every
// call into the log. setURL and loadMessage note whether the message was already viewed.
class RecordingBrowserDocument : public BrowserDocument {
public:
    explicit RecordingBrowserDocument(EventLog& log) : log_(log) {}

    std::vector<store::Channel*> watchedChannels() override { return channels; }
    bool includeViewed() override { return showPreviouslyRead; }
    void setWindowValue(const platform::Value& value, WindowValue key) override {
        windowValues[key] = value;
        // The entry has the form key=value, while the map keeps just the latest value for each
        // key.
        log_.push_back(std::string(windowValueKey(key)) + "=" + value.stringValue());
    }
    void setURL(const std::string& url) override {
        const store::Message* message = messageWithURL(url);
        // A URL that matches no message is logged as " read", the same as a viewed one, because
        // the null test comes first.
        log_.push_back("setURL " + url + (message && message->isUnviewed() ? " unread" : " read"));
    }
    void loadMessage(store::Message* message) override {
        loaded.push_back(message);
        log_.push_back("loadMessage " +
                       message->valueForKey(store::MessageKeys::kOffer).stringValue() +
                       (message->isUnviewed() ? " unread" : " read"));
    }
    void firstPossibleMessage() override {
        log_.push_back("firstPossibleMessage");
        // Runs after the entry is written, so whatever the callback causes to be logged follows
        // "firstPossibleMessage". With no callback set the call is just logged.
        if (onFirstPossibleMessage) {
            onFirstPossibleMessage();
        }
    }
    void updateButtons() override { log_.push_back("updateButtons"); }
    bool canGoBack() override { return canGoBackAnswer; }
    void setCanGoBack(bool canGoBack) override {
        log_.push_back(std::string("setCanGoBack ") + (canGoBack ? "1" : "0"));
    }

    std::vector<store::Channel*> channels;
    bool showPreviouslyRead = false;
    bool canGoBackAnswer = false;
    std::map<WindowValue, platform::Value> windowValues;
    std::vector<store::Message*> loaded;
    std::function<void()> onFirstPossibleMessage;

private:
    // Searches the listed channels from first to last and returns the first message with this URL,
    // or null. A message whose channel is absent from channels is not found, even if it is in the
    // store.
    const store::Message* messageWithURL(const std::string& url) const {
        for (const store::Channel* channel : channels) {
            for (const store::Topic* topic : channel->topics()) {
                for (const store::Message* message : topic->messages()) {
                    if (message->valueForKey(store::MessageKeys::kMsgUrl).stringValue() == url) {
                        return message;
                    }
                }
            }
        }
        return nullptr;
    }

    // A reference, so the log must outlive the document.
    EventLog& log_;
};

// A store of the client's schema with visible channels, subscribed topics and messages.
class BrowserStoreFixture : public storetest::StoreFixture {
protected:
    store::Channel* visibleChannel(const std::string& mfgr, const std::string& title) {
        // The record is made before the channel that shares its mfgr: "Acme" gives the record
        // "MFGR:Acme".
        makeRecord("MFGR:" + mfgr);
        return makeChannel(mfgr, title, std::string(storetest::kPassingFilter));
    }

    store::Topic* subscribedTopic(store::Channel* channel, const std::string& title,
                                  const std::string& description = "") {
        store::Topic* topic = makeTopic(channel, title, std::nullopt, true);
        // An empty description leaves the key unset instead of storing an empty string.
        if (!description.empty()) {
            topic->setValueForKey(platform::Value(description), "topic_description");
        }
        return topic;
    }

    enum class ReadState {
        Unread,
        ReadThisRun,   // viewed, but unread when the run began
        ReadBeforeRun, // viewed in an earlier run
    };

    // A message of the topic with the title (its "offer") and the URL http://127.0.0.1/<id>.
    store::Message* addMessage(store::Topic* topic, const std::string& id, const std::string& offer,
                               ReadState state = ReadState::Unread) {
        // The message carries the name of the topic it is added to, read from the topic itself so
        // that the two agree.
        const std::string name = topic->valueForKey(store::TopicKeys::kTopic).stringValue();
        store::Message* message = topic->addMessage(platform::Dictionary{
            {store::MessageKeys::kMsgId, platform::Value(id)},
            {store::TopicKeys::kTopic, platform::Value(name)},
            {store::MessageKeys::kMsgUrl, platform::Value("http://127.0.0.1/" + id)},
            {store::MessageKeys::kOffer, platform::Value(offer)}});
        if (state != ReadState::Unread) {
            message->markAsViewed();
        }
        // ReadBeforeRun needs both steps: the message is marked as viewed above, then its flag for
        // the start of the session is cleared. ReadThisRun stops after the first step.
        if (state == ReadState::ReadBeforeRun) {
            message->setUnreadAtStartOfSession(false);
        }
        return message;
    }

    storetest::ScopedHeaderProvider headers;
};

} // namespace browsertest
