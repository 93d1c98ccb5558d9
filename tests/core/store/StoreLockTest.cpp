/*
 * Checks that a store's lock admits one holder at a time, names the holder's process when it
 * refuses, and is free again once the holder is destroyed or killed. The fixture gives each test
 * its own temporary directory, so no lock file carries over between tests. Real files and a forked
 * child are used, because release on process death can't be seen from inside one process.
 */
#include "core/store/StoreLock.h"

#include "tests/support/TestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using store::StoreLock;

class StoreLockTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path storePath = dir / "vantle.xml";
};

TEST_F(StoreLockTest, OneHolderAtATimeAndTheLockGoesWithIt) {
    // Asking makes no lock file.
    EXPECT_FALSE(StoreLock::isHeldElsewhere(storePath));
    EXPECT_FALSE(fs::exists(StoreLock::lockPathFor(storePath)));
    {
        auto first = StoreLock::acquire(storePath);
        ASSERT_EQ(first.state, StoreLock::State::Acquired) << first.reason;
        EXPECT_EQ(StoreLock::lockPathFor(storePath), dir / "vantle.xml.lock");
        EXPECT_TRUE(StoreLock::isHeldElsewhere(storePath));

        // The refusal applies within one process too: HeldElsewhere means another holder object,
        // so the reported pid here is our own.
        const auto second = StoreLock::acquire(storePath);
        EXPECT_EQ(second.state, StoreLock::State::HeldElsewhere);
        EXPECT_FALSE(second.lock);
        EXPECT_EQ(second.holder, ::getpid());

        // Moved, it is still held; the moved-from one releases nothing.
        StoreLock moved = std::move(*first.lock);
        // Destroys the moved-from lock while moved is still alive. If its destructor released
        // anything, the next check would find the store free.
        first.lock.reset();
        EXPECT_TRUE(StoreLock::isHeldElsewhere(storePath));
    }
    EXPECT_FALSE(StoreLock::isHeldElsewhere(storePath));
    EXPECT_EQ(StoreLock::acquire(storePath).state, StoreLock::State::Acquired);
}

TEST_F(StoreLockTest, AKilledHolderLeavesNoStaleLock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child keeps taken alive through pause(). SIGKILL runs no destructors, so the lock
        // has to go with the process itself.
        auto taken = StoreLock::acquire(storePath);
        const char state = taken.state == StoreLock::State::Acquired ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    char state = 0;
    // Blocks until the child has tried to take the lock; without this the parent could acquire
    // first.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(state, 'y');
    const auto refused = StoreLock::acquire(storePath);
    EXPECT_EQ(refused.state, StoreLock::State::HeldElsewhere);
    EXPECT_EQ(refused.holder, child);

    ::kill(child, SIGKILL);
    // kill() only sends the signal. Waiting for the child to end keeps the checks below from
    // racing its exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(StoreLock::isHeldElsewhere(storePath));
    EXPECT_EQ(StoreLock::acquire(storePath).state, StoreLock::State::Acquired);
}

TEST_F(StoreLockTest, ALockFileThatIsNotARegularFileIsNotUsed) {
    const fs::path target = dir / "elsewhere";
    fs::create_symlink(target, StoreLock::lockPathFor(storePath));
    const auto viaLink = StoreLock::acquire(storePath);
    EXPECT_EQ(viaLink.state, StoreLock::State::Failed);
    EXPECT_FALSE(viaLink.reason.empty());
    // The link dangles, so opening it for creation would have made this file.
    EXPECT_FALSE(fs::exists(target));
    fs::remove(StoreLock::lockPathFor(storePath));

    fs::create_directory(StoreLock::lockPathFor(storePath));
    EXPECT_EQ(StoreLock::acquire(storePath).state, StoreLock::State::Failed);
    // A directory at the lock path makes acquire fail, yet doesn't count as a holder.
    EXPECT_FALSE(StoreLock::isHeldElsewhere(storePath));
}

} // namespace
