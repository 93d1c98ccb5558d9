#pragma once

// A client store prepared for launcher tests: synchronised with the demo channel server as
// the client would leave it, then saved.

#include "client/document/MyDocument.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/store/Channel.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"
#include "core/store/VantleModelKeys.h"
#include "tests/support/DemoDocumentServices.h"
#include "tests/support/DemoServer.h"
#include "tests/support/FixedClientFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace launcher::testing {

using channelservice::ChannelMgr;
using channelservice::testing::FixedHeaders;
using client::DocumentServices;
using client::MyDocument;

enum class Store { Unread, AllViewed, NothingSubscribed };

// A DEMO record, the DEMO and HALV channels and the DEMO news messages (all unviewed, all
// viewed, or with every topic unsubscribed), saved at `path` (its folders are made).
inline void prepareClientStore(const channelservice::testing::DemoServer& server,
                               const std::filesystem::path& path, Store how) {
    FixedHeaders headers;
    filter::setApplicationDelegate(&headers);
    {
        MyDocument doc(channelservice::testing::servicesOnServer(server.address()));
        auto* record = doc.managedObjectContext().insertNew<store::RegRecord>("RegRecord");
        record->setRecordFromString("MFGR:DEMO\tFNAM:Ann Lee");
        ChannelMgr& mgr = doc.channelMgr();
        mgr.setupChannels();
        mgr.updateMessages();
        std::size_t messages = 0;
        for (store::Channel* channel : mgr.channelsWithInfo()) {
            for (store::Topic* topic : channel->topics()) {
                if (how == Store::NothingSubscribed) {
                    EXPECT_FALSE(topic->setValueForKey(platform::Value(false),
                                                       store::TopicKeys::kSubscribed));
                }
                for (store::Message* message : topic->messages()) {
                    ++messages;
                    if (how == Store::AllViewed) {
                        message->markAsViewed();
                    }
                }
            }
        }
        EXPECT_GT(messages, 0u);
        std::filesystem::create_directories(path.parent_path());
        EXPECT_FALSE(doc.saveToURL(path));
    }
    filter::setApplicationDelegate(nullptr);
}

} // namespace launcher::testing
