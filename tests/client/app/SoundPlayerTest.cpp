/*
 * Tests which command a sound name leads to, and when the player falls back to a beep. The fixture
 * provides a folder with one sound file, a recorder in place of real processes and a lookup that
 * finds just the programs named as installed. Each test calls playSound, then wait, and after that
 * reads the recorded commands and the beep count; without the wait the results might not be
 * complete.
 */
#include "client/app/SoundPlayer.h"

#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace client;

namespace fs = std::filesystem;
using platform::testing::RecordingProcessLauncher;
using platform::testing::TempDir;

namespace {

struct PlayerFixture {
    explicit PlayerFixture(std::set<std::string> installed) : installed_(std::move(installed)) {
        platform::testing::writeText(dir / "Glass.wav", "RIFF");
    }

    // Both callbacks capture this fixture, so it has to outlive the player and must not be moved
    // meanwhile.
    SoundPlayer make() {
        return SoundPlayer(
            dir.path(), launcher, [this] { ++beeps; },
            [this](const std::string& name) -> std::optional<fs::path> {
                if (installed_.count(name) == 0) {
                    return std::nullopt;
                }
                return fs::path("/usr/bin") / name;
            });
    }

    TempDir dir;
    std::shared_ptr<RecordingProcessLauncher> launcher =
        std::make_shared<RecordingProcessLauncher>();
    // Atomic because the beep callback may run on a thread other than the one that reads the
    // count.
    std::atomic<int> beeps{0};

private:
    std::set<std::string> installed_;
};

TEST(SoundPlayer, PlaysTheBundledFileWithTheFirstPlayerFound) {
    struct Case {
        std::set<std::string> installed;
        std::vector<std::string> command; // program, then arguments; the file is appended
    };
    // Each row drops the program that won the row before, which shows the order of preference:
    // pw-play, paplay, aplay. Of the three, aplay alone gets an extra argument, -q.
    const Case cases[] = {
        {{"pw-play", "paplay", "aplay"}, {"/usr/bin/pw-play"}},
        {{"paplay", "aplay"}, {"/usr/bin/paplay"}},
        {{"aplay"}, {"/usr/bin/aplay", "-q"}},
    };
    for (const Case& c : cases) {
        PlayerFixture fixture(c.installed);
        SoundPlayer player = fixture.make();
        player.playSound("Glass");
        player.wait();
        std::vector<std::string> expected = c.command;
        expected.push_back((fixture.dir / "Glass.wav").string());
        ASSERT_EQ(fixture.launcher->commandLines().size(), 1U) << expected.front();
        EXPECT_EQ(fixture.launcher->commandLines().front(), expected);
        EXPECT_EQ(fixture.beeps, 0);
    }
}

TEST(SoundPlayer, BeepsWhenNothingCanPlay) {
    struct Case {
        const char* what;
        std::set<std::string> installed;
        std::string name;
        bool startFails;
    };
    const Case cases[] = {
        {"no player", {}, "Glass", false},
        {"no such sound", {"paplay"}, "Basso", false},
        {"a path instead of a name", {"paplay"}, "../Resources/Glass", false},
        {"the parent folder", {"paplay"}, "..", false},
        {"the player does not start", {"paplay"}, "Glass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerFixture fixture(c.installed);
        if (c.startFails) {
            fixture.launcher->reply(RecordingProcessLauncher::failedToStart("ENOENT", "gone"));
        }
        SoundPlayer player = fixture.make();
        player.playSound(c.name);
        player.wait();
        EXPECT_EQ(fixture.beeps, 1);
        // A failed start still counts as one call and then beeps. In the other cases the launcher
        // is never reached.
        EXPECT_EQ(fixture.launcher->calls().size(), c.startFails ? 1U : 0U);
    }
}

TEST(SoundPlayer, PlaysAgainOnceTheLastSoundHasEnded) {
    PlayerFixture fixture({"paplay"});
    SoundPlayer player = fixture.make();
    player.playSound("Glass");
    player.wait();
    // The wait above lets the first sound end, so the second request is not made while one is
    // still playing.
    player.playSound("Glass");
    player.wait();
    EXPECT_EQ(fixture.launcher->calls().size(), 2U);
}

} // namespace
