// fetchwell-rcx as the firmware team runs it: a real process, its output and exit status.

#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Starts the built program with both output streams captured and turns the finished process into
// plain values. Both checks are non-fatal, so a failed start or a death by signal is reported here
// and the caller still goes on to compare whatever the result holds.
Outcome run(const std::vector<std::string>& arguments) {
    platform::ChildProcessLauncher launcher;
    const auto result = launcher.run(
        FETCHWELL_RCX, arguments, {platform::ChildStream::Capture, platform::ChildStream::Capture});
    EXPECT_TRUE(result.started());
    EXPECT_FALSE(result.terminatedBySignal);
    return {result.terminationStatus, result.standardOutput, result.standardError};
}

std::string fixture(const char* name) {
    return (fs::path(RCX_FIXTURES_DIR) / name).string();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Compares two paths fixed at build time. No process is started and the disk is not looked at, so
// this pins the place the build gives the program, not its presence there.
TEST(FetchwellRCX, LivesBesideTheNavigator) {
    EXPECT_EQ(fs::path(FETCHWELL_RCX).parent_path().string(),
              std::string(SUITE_BUILD_DIR) + "/Fetchwell.app/Contents/MacOS");
}

TEST(FetchwellRCX, ShowPrintsSectionsAndKeys) {
    const Outcome o = run({"show", fixture("inkline-d100.rcx")});
    EXPECT_EQ(o.status, 0);
    // Names upper-cased, keys in numeric order, the firmware image after the form feed unread.
    EXPECT_EQ(o.out, "[A]\n"
                     "1=\"3\"\n"
                     "2=\"8\"\n"
                     "14=\"KD100FW01*\"\n"
                     "16=\"KD100*\"\n"
                     "[D]\n"
                     "3=\"KD100FW0120250301\"\n"
                     "COMMENT=\"not a number key\"\n");
    EXPECT_EQ(o.err, "");

    // A header the navigator refuses is still shown, with a note why.
    const Outcome refused = run({"show", fixture("bad-file-type.rcx")});
    // The status stays 0 because the header could be read and printed. The check command gives 1
    // for the same file, so the two commands must not share one verdict.
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(contains(refused.out, "2=\"9\"\n")) << refused.out;
    EXPECT_TRUE(contains(refused.err, "does not accept")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "[A] 2 (file type)")) << refused.err;

    // Here nothing can be shown at all, so the status is 1 and standard output stays empty. The
    // message differs from the one check gives for this file, which speaks of the first line.
    const Outcome lf = run({"show", fixture("lone-lf.rcx")});
    EXPECT_EQ(lf.status, 1);
    EXPECT_EQ(lf.out, "");
    EXPECT_TRUE(contains(lf.err, "lone LF")) << lf.err;
}

// A verdict goes to one stream alone: "valid" on standard output with status 0, or the complaint
// on standard error with status 1. The other stream must stay empty in both cases.
TEST(FetchwellRCX, CheckValidatesTheHeader) {
    struct Case {
        const char* file;
        int status;
        const char* message; // on standard error, empty when valid
    };
    const Case cases[] = {
        {"inkline-d100.rcx", 0, ""},
        {"type11.rcx", 0, ""},
        {"no-form-feed.rcx", 0, ""},
        {"lone-lf.rcx", 1, "the first line is not \"RCX\""},
        {"leading-form-feed.rcx", 1, "begins with the form feed"},
        {"latin1-comment.rcx", 1, "not 7-bit ASCII (byte 0xFC at offset 12)"},
        {"bad-file-type.rcx", 1, "[A] 2 (file type) is not \"8\" or \"11\" (it is \"9\")"},
    };
    for (const auto& c : cases) {
        const Outcome o = run({"check", fixture(c.file)});
        EXPECT_EQ(o.status, c.status) << c.file;
        if (c.status == 0) {
            EXPECT_TRUE(contains(o.out, "valid")) << c.file << ": " << o.out;
            EXPECT_EQ(o.err, "") << c.file;
        } else {
            EXPECT_EQ(o.out, "") << c.file;
            EXPECT_TRUE(contains(o.err, c.message)) << c.file << ": " << o.err;
            // Exactly one newline means a one-line message. A second complaint, or a usage text
            // added to the first, would fail here even though the expected fragment was found.
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
    EXPECT_TRUE(
        contains(run({"check", fixture("type11.rcx")}).out, "(header version 2, file type 11)"));
}

// The version argument is what the printer runs and the file is what is on offer. The answer is
// given twice, as status 0 or 1 and as a printed word, and both must agree.
TEST(FetchwellRCX, NewerAnswersTheComparison) {
    struct Case {
        const char* file;
        const char* version;
        int status;
    };
    // The first fixture offers KD100FW0120250301. Against KD100FW0110250301 the tenth character
    // decides, 2 above 1, so the file is newer; against KD100FW0130250301 it is 2 below 3, so it
    // is not. KD100FW0000250301 and KD200FW0110250301 are lower or foreign versions that do not
    // fit the header's patterns KD100FW01* and KD100*.
    const Case cases[] = {
        {"inkline-d100.rcx", "KD100FW0110250301", 0},
        {"inkline-d100.rcx", "KD100FW0120250301", 1}, // the same firmware
        {"inkline-d100.rcx", "KD100FW0130250301", 1}, // newer firmware on the printer
        {"inkline-d100.rcx", "KD100FW0000250301", 1}, // not updatable from this version
        {"inkline-d100.rcx", "KD200FW0110250301", 1}, // another machine
        {"inkline-d100.rcx", "KD100FW01", 1},         // no format for this length
        {"inkline-d100.rcx", "", 1},
        {"type11.rcx", "2.09.99", 0},
        {"type11.rcx", "2.10.03", 1},
        {"type11.rcx", "1.00.05", 1}, // "15": not updatable from 1.00.0x
        {"type11.rcx", "1.01.00", 0},
        {"no-form-feed.rcx", "2.09.99", 0},
    };
    for (const auto& c : cases) {
        const Outcome o = run({"newer", fixture(c.file), c.version});
        EXPECT_EQ(o.status, c.status) << c.file << " " << c.version;
        EXPECT_EQ(o.out, c.status == 0 ? "newer\n" : "not newer\n") << c.file << " " << c.version;
        // "Not newer" is an answer and no error, so standard error stays empty for it too, even
        // for an empty version or one of an unknown length.
        EXPECT_EQ(o.err, "") << c.file << " " << c.version;
    }

    // The option adds the reason on standard error and leaves the status and the printed answer as
    // they are, so a script reading them is not disturbed.
    const Outcome explained = run({"--explain", "newer", fixture("type11.rcx"), "1.00.05"});
    EXPECT_EQ(explained.status, 1);
    EXPECT_EQ(explained.out, "not newer\n");
    EXPECT_TRUE(contains(explained.err, "of [A] 15")) << explained.err;

    // A version beginning with a dash follows "--" ("2" is above "-").
    EXPECT_EQ(run({"newer", "--", fixture("type11.rcx"), "-1"}).out, "newer\n");
}

// The status is 1, the same as for "not newer". What tells the two apart is standard output, which
// is empty here, so a caller that needs the difference has to read it.
TEST(FetchwellRCX, NewerWithAFileThatGivesNoResult) {
    for (const char* file : {"lone-lf.rcx", "bad-file-type.rcx", "leading-form-feed.rcx"}) {
        const Outcome o = run({"newer", fixture(file), "2.09.99"});
        EXPECT_EQ(o.status, 1) << file;
        EXPECT_EQ(o.out, "") << file;
        EXPECT_TRUE(contains(o.err, file)) << o.err;
    }
}

TEST(FetchwellRCX, ArgumentsAndUnreadableFiles) {
    // The last entry is the dash version again, this time without "--" before it: "-1" is then
    // taken for an option and the call is refused. 64 is the usual sysexits status for wrong
    // usage.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"show"},
        {"check", fixture("type11.rcx"), fixture("type11.rcx")},
        {"newer", fixture("type11.rcx")},
        {"newer", fixture("type11.rcx"), "1", "2"},
        {"compare", fixture("type11.rcx")},
        {"--verbose", "check", fixture("type11.rcx")},
        {"newer", fixture("type11.rcx"), "-1"},
    };
    for (const auto& arguments : bad) {
        const Outcome o = run(arguments);
        EXPECT_EQ(o.status, 64) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(contains(o.err, "usage: fetchwell-rcx")) << o.err;
    }
    // Help that was asked for goes to standard output with status 0, whereas the usage text after
    // a mistake goes to standard error.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "newer FILE VERSION")) << help.out;
    EXPECT_EQ(help.err, "");

    platform::testing::TempDir dir;
    // One path does not exist and the other is a folder, which exists but cannot be read as a
    // file. Both give 66, kept apart from the 1 that a readable but bad header gives.
    for (const std::string& path : {(dir / "absent.rcx").string(), dir.path().string()}) {
        for (const char* command : {"show", "check"}) {
            const Outcome o = run({command, path});
            EXPECT_EQ(o.status, 66) << command << " " << path;
            EXPECT_TRUE(contains(o.err, "cannot read " + path)) << o.err;
        }
        EXPECT_EQ(run({"newer", path, "1"}).status, 66) << path;
    }
}

} // namespace
