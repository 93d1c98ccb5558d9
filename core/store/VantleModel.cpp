#include "core/store/VantleModel.h"

#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/Message.h"
#include "core/store/RegRecord.h"
#include "core/store/Topic.h"

namespace store {

namespace {

std::vector<EntityDescription> makeEntities() {
    using A = AttributeType;
    std::vector<EntityDescription> entities;
    entities.emplace_back(
        "Channel",
        std::vector<AttributeDescription>{{"mfgr", A::String},
                                          {"channel_title", A::String},
                                          {"channel_filter", A::String},
                                          {"channel_was_filtered", A::String}},
        std::vector<RelationshipDescription>{{"toTopics", "Topic", true, "toChannel"},
                                             {"toChannelInfo", "ChannelInfo", true, "toChannel"}},
        ObjectFactory::of<Channel>());
    entities.emplace_back(
        "ChannelInfo",
        std::vector<AttributeDescription>{{"channelInfoKey", A::String},
                                          {"channelInfoValue", A::Any}},
        std::vector<RelationshipDescription>{{"toChannel", "Channel", false, "toChannelInfo"}});
    entities.emplace_back(
        "Topic",
        std::vector<AttributeDescription>{{"topic", A::String},
                                          {"topic_title", A::String},
                                          {"topic_description", A::String},
                                          {"topic_filter", A::String},
                                          {"subscribed", A::Boolean},
                                          {"frequency", A::Number},
                                          {"last_time_checked", A::Date},
                                          {"fields", A::String}},
        std::vector<RelationshipDescription>{{"toChannel", "Channel", false, "toTopics"},
                                             {"toMessages", "Message", true, "toTopic"}},
        ObjectFactory::of<Topic>());
    entities.emplace_back(
        "Message",
        std::vector<AttributeDescription>{{"msg_id", A::String},
                                          {"msg_title", A::String},
                                          {"msg_url", A::String},
                                          {"msg_description", A::String},
                                          {"offer", A::String},
                                          {"retrieved_date", A::Date},
                                          {"msg_viewed_date", A::Date},
                                          {"msg_deleted", A::Boolean},
                                          {"wasUnread", A::Boolean}},
        std::vector<RelationshipDescription>{{"toTopic", "Topic", false, "toMessages"}},
        ObjectFactory::of<Message>());
    entities.emplace_back(
        "RegRecord", std::vector<AttributeDescription>{{"mfgr", A::String}, {"dtcr", A::Date}},
        std::vector<RelationshipDescription>{{"toFields", "RegField", true, "toRegRec"}},
        ObjectFactory::of<RegRecord>());
    entities.emplace_back(
        "RegField", std::vector<AttributeDescription>{{"fkey", A::String}, {"fval", A::String}},
        std::vector<RelationshipDescription>{{"toRegRec", "RegRecord", false, "toFields"}});
    entities.emplace_back(
        "Prefs",
        std::vector<AttributeDescription>{{"prefKey", A::String}, {"prefValue", A::String}},
        std::vector<RelationshipDescription>{});
    entities.emplace_back("FileInfo", std::vector<AttributeDescription>{{"id", A::String}},
                          std::vector<RelationshipDescription>{});
    return entities;
}

} // namespace

const ManagedObjectModel& vantleModel() {
    static const ManagedObjectModel model(makeEntities());
    return model;
}

void registerVantleFetchRequests(ManagedObjectContext& context) {
    // Channels that have at least one subscribed topic (a topic never set counts); callers
    // narrow the list further themselves. The variable A must be the text "A".
    context.setFetchRequestTemplate("watchedChannels", [](const platform::Dictionary& variables) {
        const platform::Value* a = [&]() -> const platform::Value* {
            const auto it = variables.find("A");
            return it == variables.end() ? nullptr : &it->second;
        }();
        const bool substituted = a != nullptr && a->isString() && *a->asString() == "A";
        FetchRequest request;
        request.entityName = "Channel";
        request.predicate = [substituted](const ManagedObject& object) {
            if (!substituted) {
                return false;
            }
            const auto* channel = dynamic_cast<const Channel*>(&object);
            return channel != nullptr && !channel->subscribedTopics().empty();
        };
        request.sort = [](const ManagedObject& a, const ManagedObject& b) {
            return a.primitiveValueForKey("channel_title").stringValue() <
                   b.primitiveValueForKey("channel_title").stringValue();
        };
        return request;
    });
}

} // namespace store
