/*
 * Checks how a request becomes a list of strings, its kind first and then the file paths, and how
 * such a list is read back or refused.
 */
#include "client/document/HandOffRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace client;

namespace {

TEST(HandOffRequest, MessagesRoundTripAndOnlyWellFormedOnesAreTaken) {
    HandOffRequest open;
    // A path with a blank stays one element, so nothing needs quoting.
    open.files = {"/home/u/a.vantlerec", "/tmp/b c.vantlerec"};
    EXPECT_EQ(open.toMessage(),
              (std::vector<std::string>{"open", "/home/u/a.vantlerec", "/tmp/b c.vantlerec"}));
    const auto back = HandOffRequest::fromMessage(open.toMessage());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, HandOffRequest::Kind::Open);
    EXPECT_EQ(back->files, open.files);

    HandOffRequest check;
    check.kind = HandOffRequest::Kind::Check;
    EXPECT_EQ(check.toMessage(), std::vector<std::string>{"check"});
    EXPECT_EQ(HandOffRequest::fromMessage({"check"})->kind, HandOffRequest::Kind::Check);
    // Opening without files is well formed, whereas "check" followed by a path is not.
    EXPECT_TRUE(HandOffRequest::fromMessage({"open"})->files.empty());

    const std::vector<std::vector<std::string>> refused = {
        {},
        {"quit"},
        {"-s"},
        {"check", "/tmp/a.vantlerec"},
        // The sender's working folder means nothing here.
        {"open", "a.vantlerec"},
        {"open", "/tmp/a.vantlerec", ""},
    };
    // One bad path spoils the whole message: the last entry is refused although its first path is
    // good.
    for (const auto& message : refused) {
        EXPECT_FALSE(HandOffRequest::fromMessage(message)) << message.size();
    }
}

} // namespace
