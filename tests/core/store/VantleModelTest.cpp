/*
 * Guards the stored schema against accidental change. It serializes an empty context built on the
 * real model, cuts the schema element out of the text and compares it with a literal written by
 * hand. The comparison is exact, so a change in the order of entities or attributes, in a type, in
 * a relationship or merely in the indentation fails as well.
 */
#include "core/store/VantleModel.h"

#include "core/store/ManagedObjectContext.h"
#include "core/store/StoreFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The schema as every store file written so far has it. The model is built from the key
// constants; a constant whose text changed would leave existing stores unreadable, so this
// text is written out here, not made from the constants.
constexpr const char* kStoredSchema = R"(<schema>
  <entity name="Channel">
   <attribute name="mfgr" type="string" />
   <attribute name="channel_title" type="string" />
   <attribute name="channel_filter" type="string" />
   <attribute name="channel_was_filtered" type="string" />
   <relationship name="toTopics" destination="Topic" to-many="yes" inverse="toChannel" />
   <relationship name="toChannelInfo" destination="ChannelInfo" to-many="yes" inverse="toChannel" />
  </entity>
  <entity name="ChannelInfo">
   <attribute name="channelInfoKey" type="string" />
   <attribute name="channelInfoValue" type="any" />
   <relationship name="toChannel" destination="Channel" to-many="no" inverse="toChannelInfo" />
  </entity>
  <entity name="Topic">
   <attribute name="topic" type="string" />
   <attribute name="topic_title" type="string" />
   <attribute name="topic_description" type="string" />
   <attribute name="topic_filter" type="string" />
   <attribute name="subscribed" type="boolean" />
   <attribute name="frequency" type="number" />
   <attribute name="last_time_checked" type="date" />
   <attribute name="fields" type="string" />
   <relationship name="toChannel" destination="Channel" to-many="no" inverse="toTopics" />
   <relationship name="toMessages" destination="Message" to-many="yes" inverse="toTopic" />
  </entity>
  <entity name="Message">
   <attribute name="msg_id" type="string" />
   <attribute name="msg_title" type="string" />
   <attribute name="msg_url" type="string" />
   <attribute name="msg_description" type="string" />
   <attribute name="offer" type="string" />
   <attribute name="retrieved_date" type="date" />
   <attribute name="msg_viewed_date" type="date" />
   <attribute name="msg_deleted" type="boolean" />
   <attribute name="wasUnread" type="boolean" />
   <relationship name="toTopic" destination="Topic" to-many="no" inverse="toMessages" />
  </entity>
  <entity name="RegRecord">
   <attribute name="mfgr" type="string" />
   <attribute name="dtcr" type="date" />
   <relationship name="toFields" destination="RegField" to-many="yes" inverse="toRegRec" />
  </entity>
  <entity name="RegField">
   <attribute name="fkey" type="string" />
   <attribute name="fval" type="string" />
   <relationship name="toRegRec" destination="RegRecord" to-many="no" inverse="toFields" />
  </entity>
  <entity name="Prefs">
   <attribute name="prefKey" type="string" />
   <attribute name="prefValue" type="string" />
  </entity>
  <entity name="FileInfo">
   <attribute name="id" type="string" />
  </entity>
 </schema>)";

// When this fails after a deliberate change to the model, the literal above must not simply be
// adjusted to match: the question is first what happens to stores that were written with the old
// schema.
TEST(VantleModelTest, SchemaIsTheOneStoredFilesHave) {
    // No objects are inserted, since the schema is written for an empty store too.
    store::ManagedObjectContext context(store::vantleModel());
    const std::string text = store::StoreFile::serialize(context);
    const auto begin = text.find("<schema>");
    const auto end = text.find("</schema>");
    // Both positions are asserted before use, because substr() throws when its start lies beyond
    // the text.
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The end position points at the first character of the closing tag, so the tag's nine
    // characters are added to include it in the piece compared. What surrounds the schema element
    // is left out of the comparison.
    EXPECT_EQ(text.substr(begin, end + std::string("</schema>").size() - begin), kStoredSchema);
}

} // namespace
