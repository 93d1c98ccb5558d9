// fetchwell-installer run as a process, as the privileged helper runs it.

#include "platform/ChildProcess.h"
#include "tests/support/DebianPackageFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using platform::testing::TempDir;

// Captures both output streams, so that a failed expectation can show what the installer wrote to
// standard error.
platform::ProcessResult runInstaller(const std::vector<std::string>& arguments) {
    platform::ChildProcessLauncher launcher;
    return launcher.run(FETCHWELL_INSTALLER, arguments,
                        {platform::ChildStream::Capture, platform::ChildStream::Capture});
}

TEST(FetchwellInstallerTest, UnpacksADebianPackageIntoATargetFolder) {
    TempDir work;
    const auto package =
        installtest::buildDebianPackage(work.path(), "inkline-test-driver",
                                        {{"usr/share/inkline/driver.txt", "driver 2.4.1\n"},
                                         {"Library/Printers/Kavro/filter", "filter\n"}});
    // An empty path means the fixture could not build the package; going on would blame the
    // installer for it.
    ASSERT_FALSE(package.empty());
    // The target must exist beforehand: the installer does not create it, and a missing folder is
    // a usage error in the test below.
    std::filesystem::create_directory(work / "root");

    const auto result =
        runInstaller({"-pkg", package.string(), "-target", (work / "root").string()});

    EXPECT_TRUE(result.succeeded()) << result.standardError;
    EXPECT_EQ(installtest::readFile(work / "root/usr/share/inkline/driver.txt"), "driver 2.4.1\n");
    EXPECT_EQ(installtest::readFile(work / "root/Library/Printers/Kavro/filter"), "filter\n");
    // Unpacked, not installed: no package database entry or control files in the tree.
    EXPECT_FALSE(std::filesystem::exists(work / "root/DEBIAN"));
}

TEST(FetchwellInstallerTest, RefusesWrongCommandLinesAndMissingFiles) {
    TempDir work;
    std::filesystem::create_directory(work / "root");
    // This file exists, so the rows that use it fail because of their arguments and not because
    // the package is missing.
    std::ofstream(work / "not-a-package.deb") << "plain text, not an archive\n";
    const std::string root = (work / "root").string();
    const std::string missing = (work / "missing.deb").string();
    const std::string bogus = (work / "not-a-package.deb").string();

    struct Case {
        std::vector<std::string> arguments;
        bool usageError; // exit status 2 without running dpkg
    };
    // Both options are required, each may be given once, and nothing may follow them. The package
    // and the target folder must exist before dpkg-deb is tried at all.
    const std::vector<Case> cases{
        {{}, true},
        {{"-pkg", bogus}, true},
        {{"-target", root}, true},
        {{"-pkg", bogus, "-target", root, "-extra"}, true},
        {{"-pkg", bogus, "-pkg", bogus, "-target", root}, true},
        {{"-pkg", missing, "-target", root}, true},
        {{"-pkg", bogus, "-target", (work / "no-such-folder").string()}, true},
        // dpkg-deb itself fails on a file that is not a package.
        {{"-pkg", bogus, "-target", root}, false},
    };
    for (const Case& c : cases) {
        const auto result = runInstaller(c.arguments);
        // A program that never started would also count as not succeeded, and each row would then
        // pass without testing anything.
        ASSERT_TRUE(result.started());
        EXPECT_FALSE(result.succeeded()) << ::testing::PrintToString(c.arguments);
        // For the last row only failure is required, since there the status depends on dpkg-deb.
        if (c.usageError) {
            EXPECT_EQ(result.terminationStatus, 2) << ::testing::PrintToString(c.arguments);
        }
    }
    // Checked once after all rows: no failed call may leave anything in the target folder.
    EXPECT_TRUE(TempDir::entriesOf(work / "root").empty());
}

} // namespace
