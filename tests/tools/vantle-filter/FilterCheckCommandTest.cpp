/*
 * Checks a command that evaluates a filter expression, with or without a record to look fields up
 * in. Nearly all tests call the command's run function in process with string streams in place of
 * standard output and error; one starts the installed program as a child. The suite set-up writes
 * a folder with a few record files and a property list holding a system version, and the tests
 * only read it afterwards. The result belongs on the output stream, messages belong on the error
 * stream, and the exit status says which kind of ending it was.
 */
#include "tools/vantle-filter/FilterCheckCommand.h"

#include "core/filter/Parser.h"
#include "platform/ChildProcess.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace filter;

namespace fs = std::filesystem;

namespace {

// The folder is static and made once for the whole suite, so a test that changed a file in it
// would change what later tests see. The process id in its name keeps test programs running at the
// same time out of each other's files.
class FilterCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("vantle-filtercheck-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "System/Library/CoreServices");
        // A fatal check works here because the function returns void. If the property list cannot
        // be written, set-up ends at once and the record files below are not made.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            root_ / "System/Library/CoreServices/SystemVersion.plist",
            platform::Value(platform::Dictionary{{"ProductVersion", platform::Value("10.6.8")}})));
        // The file disagrees with itself in ways the record-file tests need: mfgr:demo against
        // MFGR:HALV, CRLF line ends at the top and plain LF below, and a value with colons of its
        // own.
        std::ofstream(root_ / "demo.vantlerec")
            << ">BeginMfgrInfo\r\nmfgr:demo\r\n>BeginFileInfo\nid:demo-0001\n>BeginRecord\n"
               "MFGR:HALV\nFNAM:TestRec3\nLNAM:Sample\nURL:http://x.test/a:b\n>EndRecord\n";
        std::ofstream(root_ / "norecord.vantlerec") << ">BeginMfgrInfo\nmfgr:DEMO\n";
        // The byte 0xE9 is followed by a newline and so is not valid UTF-8. The hex escape ends at
        // the next backslash, which makes it a single byte.
        std::ofstream(root_ / "latin1.vantlerec") << ">BeginRecord\nMFGR:DEMO\nFNAM:Jos\xe9\n";
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    struct Outcome {
        int status;
        std::string out;
        std::string err;
    };
    // New streams for each call, so an outcome holds nothing from an earlier run.
    static Outcome run(std::vector<std::string> arguments) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = FilterCheckCommand::run(arguments, out, err);
        return {status, out.str(), err.str()};
    }
    static std::string path(const char* name) { return (root_ / name).string(); }
    static std::string root() { return root_.string(); }

    static fs::path root_;
};

fs::path FilterCheck::root_;

TEST_F(FilterCheck, EvaluatesForARecordString) {
    // The header part is the same in each row and has to match for the first two to give 1, so it
    // is the MFGR field alone that turns the others to 0.
    const char* filter = R"((and (match "^Mac" (header "PLAT")) (eq (field "MFGR") "DEMO")))";
    struct Case {
        std::string record;
        std::string out;
    };
    const Case cases[] = {
        {"MFGR:DEMO\\tFNAM:TestRec3", "1\n"}, // "\t" typed on a command line
        {"MFGR:DEMO\tFNAM:TestRec3", "1\n"},  // a real tab
        {"MFGR:HALV\tFNAM:TestRec3", "0\n"},
        {"FNAM:TestRec3", "0\n"}, // no MFGR: the record has no fields
    };
    for (const auto& c : cases) {
        const Outcome o = run({"--record", c.record, "--root", root(), filter});
        // A filter that is false still ends with the result status. The answer has to be read from
        // the output, not from the exit status.
        EXPECT_EQ(o.status, FilterCheckCommand::kExitResult) << c.record;
        EXPECT_EQ(o.out, c.out) << c.record;
        EXPECT_EQ(o.err, "") << c.record;
    }
}

// The value of the expression is printed as it is, followed by a newline, and not reduced to 1 or
// 0. The version comes from the property list below the given root, and an empty expression gives
// an empty line.
TEST_F(FilterCheck, ResultIsPrintedWithoutTruthConversion) {
    const Outcome o = run({"--root", root(), R"((header "osys"))"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "10.6.8\n");
    EXPECT_EQ(run({"yes"}).out, "yes\n");
    EXPECT_EQ(run({""}).out, "\n");
}

TEST_F(FilterCheck, RecordFileUsesRecordAndMfgrInfo) {
    // The lower-case MfgrInfo code overrides the record's own MFGR, upper-cased; colons in a
    // value are kept; carriage returns do no harm.
    EXPECT_EQ(run({"--record-file", path("demo.vantlerec"), R"((field "MFGR"))"}).out, "DEMO\n");
    // Field names are found whatever their case: "url" reads the line written as URL.
    EXPECT_EQ(run({"--record-file", path("demo.vantlerec"), R"((field "url"))"}).out,
              "http://x.test/a:b\n");
    // The FileInfo section's id is the record's FLID, as in the client's records.
    EXPECT_EQ(run({"--record-file", path("demo.vantlerec"), R"((field "FLID"))"}).out,
              "demo-0001\n");
}

TEST_F(FilterCheck, TheProgramBuildsTheRecordOfAFileAsTheClientDoes) {
    // The installed command itself, as a channel publisher runs it.
    platform::ChildProcessLauncher launcher;
    struct Case {
        const char* expression;
        const char* out;
    };
    // The last row asks for a field the file does not have. That prints an empty line and still
    // counts as success.
    const Case cases[] = {
        {R"((field "FLID"))", "demo-0001\n"},
        {R"((field "MFGR"))", "DEMO\n"},
        {R"((and (eq (field "FLID") "demo-0001") (eq (field "FNAM") "TestRec3")))", "1\n"},
        {R"((field "USID"))", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const platform::ProcessResult result =
            launcher.run(VANTLE_FILTER_PATH,
                         {"--root", root(), "--record-file", path("demo.vantlerec"), c.expression},
                         {platform::ChildStream::Capture, platform::ChildStream::Capture});
        // Fatal, because without a started process the status and the output below say nothing.
        ASSERT_TRUE(result.started());
        EXPECT_TRUE(result.succeeded()) << result.standardError;
        EXPECT_EQ(result.standardOutput, c.out);
    }
    // A file without a FileInfo section gives no FLID.
    const platform::ProcessResult none = launcher.run(
        VANTLE_FILTER_PATH, {"--record-file", path("latin1.vantlerec"), R"((field "FLID"))"},
        {platform::ChildStream::Capture, platform::ChildStream::Null});
    EXPECT_EQ(none.standardOutput, "\n");
}

// A missing field reads as the empty string, so comparing it with "" gives 1. The status stays 0
// and the trouble is only noted on the error stream. The second file does have a Record section,
// but its non-UTF-8 byte makes it unusable and the note is the same.
TEST_F(FilterCheck, FilesWithoutUsableRecordEvaluateWithoutFields) {
    for (const char* name : {"norecord.vantlerec", "latin1.vantlerec"}) {
        const Outcome o = run({"--record-file", path(name), R"((eq (field "MFGR") ""))"});
        EXPECT_EQ(o.status, 0) << name;
        EXPECT_EQ(o.out, "1\n") << name;
        EXPECT_NE(o.err.find("no Record section"), std::string::npos) << name;
    }
}

TEST_F(FilterCheck, ParserErrorsGoToStandardErrorWithStatusTwo) {
    struct Case {
        const char* expression;
        const char* message;
    };
    // Function names are case-sensitive, unlike field names: FIELD is unknown. A second expression
    // after a complete one, as in "1 0", gets the same message as a missing parenthesis.
    const Case cases[] = {
        {"(", "Malformed s-expression.  Missing closing parenthesis?\n"},
        {"(FIELD \"MFGR\")", "Unrecognized function FIELD\n"},
        {"(field)", "Exactly one parameter required for field\n"},
        {"(match \"(\" \"x\")", "Unable to compile regular expression '('\n"},
        {"1 0", "Malformed s-expression.  Missing closing parenthesis?\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run({"--record", "MFGR:DEMO", c.expression});
        EXPECT_EQ(o.status, FilterCheckCommand::kExitParserError) << c.expression;
        EXPECT_EQ(o.out, "") << c.expression;
        // The whole text is compared, final newline and double space included, so rewording a
        // parser message breaks this test.
        EXPECT_EQ(o.err, c.message) << c.expression;
    }
}

TEST_F(FilterCheck, BadArgumentsGiveUsage) {
    // Besides missing parts, this covers two record sources at once, the same option given twice,
    // and an expression that the shell split into two arguments because it was not quoted.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--record"},
        {"--record", "MFGR:DEMO", "--record-file", path("demo.vantlerec"), "1"},
        {"--bogus", "1"},
        {"(eq", "1)"},
        {"--root", root(), "--root", root(), "1"},
    };
    for (const auto& arguments : cases) {
        const Outcome o = run(arguments);
        EXPECT_EQ(o.status, FilterCheckCommand::kExitUsage);
        EXPECT_NE(o.err.find("usage: vantle-filter"), std::string::npos);
        EXPECT_EQ(o.out, "");
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--record-file"), std::string::npos);
    // An expression that begins with a dash follows "--".
    EXPECT_EQ(run({"--", "-1"}).out, "-1\n");
}

// A file that cannot be opened ends the run with its own status, unlike a file that opens but has
// no usable record, for which evaluation goes on.
TEST_F(FilterCheck, UnreadableRecordFileIsReported) {
    const Outcome o = run({"--record-file", path("absent.vantlerec"), "1"});
    EXPECT_EQ(o.status, FilterCheckCommand::kExitInput);
    EXPECT_NE(o.err.find("absent.vantlerec"), std::string::npos);
}

TEST_F(FilterCheck, StandardOutputHoldsOnlyTheResult) {
    // The evaluator's registration trace lines must not reach the result stream, and the
    // process-wide trace setting is restored afterwards.
    std::FILE* before = Parser::traceOutput();
    // This captures the process's real standard output, which is separate from the string stream
    // the result goes to. Anything found here was printed around that stream, so it has to be
    // empty even though the run gives a result.
    testing::internal::CaptureStdout();
    run({"--record", "MFGR:DEMO", R"((field "MFGR"))"});
    const std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_EQ(captured, "");
    EXPECT_EQ(Parser::traceOutput(), before);
}

} // namespace
