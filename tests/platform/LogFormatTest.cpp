#include "platform/LogFormat.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Described {
    std::string description() const { return "<described>"; }
};

TEST(LogFormatTest, PlaceholdersTakeTheNextArgument) {
    const char* nothing = nullptr;
    const std::optional<std::string> absent;
    const Described object;
    struct Case {
        std::string formatted;
        std::string expected;
    };
    const Case cases[] = {
        {formatLog("%@ and %@", "a", std::string("b")), "a and b"},
        {formatLog("%d%% done", 50), "50% done"},
        {formatLog("%s=%ld, %u", "k", 7L, 8u), "k=7, 8"},
        {formatLog("%lld|%i|%c", -9LL, 3, 'x'), "-9|3|x"},
        {formatLog("%@ %@ %@", "only"), "only  "},
        {formatLog("none", 1, 2), "none"},
        {formatLog("100%"), "100%"},
        {formatLog("%%d", 5), "%d"},
        {formatLog("%@/%@", nothing, absent), "(null)/(null)"},
        {formatLog("%@", &object), "<described>"},
        {formatLog("flag %d", true), "flag 1"},
        {formatLog("%@", Value(Dictionary{{"k", Value(1)}})), "{\n    k = 1;\n}"},
        {formatLog("%@", std::vector<std::string>{"a", "b"}), "(\n    a,\n    b\n)"},
        {formatLog("%@", std::optional<std::string>("set")), "set"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.formatted, c.expected);
    }
}

TEST(LogFormatTest, SinkReceivesLinesUntilRemoved) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    Log::write("one");
    Log::setSink({});
    ::testing::internal::CaptureStderr();
    Log::write("two");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, std::vector<std::string>{"one"});
    EXPECT_NE(err.find("] two\n"), std::string::npos) << err;
}

} // namespace
} // namespace platform
