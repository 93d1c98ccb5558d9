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
    namespace C = ChannelKeys;
    namespace CI = ChannelInfoKeys;
    namespace T = TopicKeys;
    namespace M = MessageKeys;
    namespace R = RegRecordKeys;
    namespace F = RegFieldKeys;
    std::vector<EntityDescription> entities;
    entities.emplace_back(C::kEntity,
                          std::vector<AttributeDescription>{{C::kMfgr, A::String},
                                                            {C::kChannelTitle, A::String},
                                                            {C::kChannelFilter, A::String},
                                                            {C::kChannelWasFiltered, A::String}},
                          std::vector<RelationshipDescription>{
                              {C::kToTopics, T::kEntity, true, T::kToChannel},
                              {C::kToChannelInfo, CI::kEntity, true, CI::kToChannel}},
                          ObjectFactory::of<Channel>());
    entities.emplace_back(CI::kEntity,
                          std::vector<AttributeDescription>{{CI::kChannelInfoKey, A::String},
                                                            {CI::kChannelInfoValue, A::Any}},
                          std::vector<RelationshipDescription>{
                              {CI::kToChannel, C::kEntity, false, C::kToChannelInfo}});
    entities.emplace_back(
        T::kEntity,
        std::vector<AttributeDescription>{{T::kTopic, A::String},
                                          {T::kTopicTitle, A::String},
                                          {T::kTopicDescription, A::String},
                                          {T::kTopicFilter, A::String},
                                          {T::kSubscribed, A::Boolean},
                                          {T::kFrequency, A::Number},
                                          {T::kLastTimeChecked, A::Date},
                                          {T::kFields, A::String}},
        std::vector<RelationshipDescription>{{T::kToChannel, C::kEntity, false, C::kToTopics},
                                             {T::kToMessages, M::kEntity, true, M::kToTopic}},
        ObjectFactory::of<Topic>());
    entities.emplace_back(
        M::kEntity,
        std::vector<AttributeDescription>{{M::kMsgId, A::String},
                                          {M::kMsgTitle, A::String},
                                          {M::kMsgUrl, A::String},
                                          {M::kMsgDescription, A::String},
                                          {M::kOffer, A::String},
                                          {M::kRetrievedDate, A::Date},
                                          {M::kMsgViewedDate, A::Date},
                                          {M::kMsgDeleted, A::Boolean},
                                          {M::kWasUnread, A::Boolean}},
        std::vector<RelationshipDescription>{{M::kToTopic, T::kEntity, false, T::kToMessages}},
        ObjectFactory::of<Message>());
    entities.emplace_back(
        R::kEntity, std::vector<AttributeDescription>{{R::kMfgr, A::String}, {R::kDtcr, A::Date}},
        std::vector<RelationshipDescription>{{R::kToFields, F::kEntity, true, F::kToRegRec}},
        ObjectFactory::of<RegRecord>());
    entities.emplace_back(
        F::kEntity, std::vector<AttributeDescription>{{F::kFkey, A::String}, {F::kFval, A::String}},
        std::vector<RelationshipDescription>{{F::kToRegRec, R::kEntity, false, R::kToFields}});
    entities.emplace_back(PrefsKeys::kEntity,
                          std::vector<AttributeDescription>{{PrefsKeys::kPrefKey, A::String},
                                                            {PrefsKeys::kPrefValue, A::String}},
                          std::vector<RelationshipDescription>{});
    entities.emplace_back(FileInfoKeys::kEntity,
                          std::vector<AttributeDescription>{{FileInfoKeys::kId, A::String}},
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
    context.setFetchRequestTemplate(
        kWatchedChannelsFetch, [](const platform::Dictionary& variables) {
            const platform::Value* a = [&]() -> const platform::Value* {
                const auto it = variables.find("A");
                return it == variables.end() ? nullptr : &it->second;
            }();
            const bool substituted = a != nullptr && a->isString() && *a->asString() == "A";
            FetchRequest request;
            request.entityName = ChannelKeys::kEntity;
            request.predicate = [substituted](const ManagedObject& object) {
                if (!substituted) {
                    return false;
                }
                const auto* channel = dynamic_cast<const Channel*>(&object);
                return channel != nullptr && !channel->subscribedTopics().empty();
            };
            request.sort = [](const ManagedObject& a, const ManagedObject& b) {
                return a.primitiveValueForKey(ChannelKeys::kChannelTitle).stringValue() <
                       b.primitiveValueForKey(ChannelKeys::kChannelTitle).stringValue();
            };
            return request;
        });
}

} // namespace store
