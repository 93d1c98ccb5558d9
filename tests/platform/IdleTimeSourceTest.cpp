// The idle-time chain, and the X screen saver source against a real X server (Xvfb).

#include "platform/IdleTimeSource.h"

#include "platform/ChildProcess.h"
#include "platform/X11IdleTimeSource.h"
#include "tests/support/ReportingServer.h"
#include "tests/support/ScriptedIdleTimeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

extern char** environ;

namespace {

using platform::IdleReading;
using platform::testing::ScriptedIdleTimeSource;

TEST(IdleTimeChainTest, FirstIdleAnswerWinsElseFailedBeatsNoSource) {
    struct Case {
        const char* name;
        std::vector<IdleReading> answers;
        IdleReading expected;
    };
    const IdleReading idle7 = IdleReading::idle(7);
    const IdleReading idle9 = IdleReading::idle(9);
    const Case cases[] = {
        {"no sources", {}, IdleReading::noSource()},
        {"none exists",
         {IdleReading::noSource(), IdleReading::noSource()},
         IdleReading::noSource()},
        {"first answers", {idle7, idle9}, idle7},
        {"second answers after a missing one", {IdleReading::noSource(), idle9}, idle9},
        {"second answers after a failed one", {IdleReading::failed(), idle9}, idle9},
        {"one fails, one missing",
         {IdleReading::noSource(), IdleReading::failed()},
         IdleReading::failed()},
        {"zero idle is an answer", {IdleReading::idle(0), idle9}, IdleReading::idle(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::IdleTimeChain chain;
        std::vector<ScriptedIdleTimeSource*> sources;
        for (const IdleReading& answer : c.answers) {
            auto source = std::make_unique<ScriptedIdleTimeSource>();
            source->push(answer);
            sources.push_back(source.get());
            chain.add(std::move(source));
        }
        EXPECT_EQ(chain.idleTime(), c.expected);
        // Sources after the first answer are not asked.
        bool answered = false;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(sources[i]->asked, answered ? 0 : 1) << i;
            answered = answered || c.answers[i].kind == IdleReading::Kind::Idle;
        }
    }
}

TEST(X11IdleTimeSourceTest, NoDisplayIsNoSource) {
    EXPECT_EQ(platform::X11IdleTimeSource(std::string()).idleTime(), IdleReading::noSource());
    // A display that no server answers.
    EXPECT_EQ(platform::X11IdleTimeSource(std::string(":9876")).idleTime(),
              IdleReading::noSource());
}

// An Xvfb server on a display number it picks itself; stopped with the object.
class Xvfb {
public:
    Xvfb() {
        const auto program = platform::findExecutable("Xvfb");
        if (!program) {
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        server_ = std::make_unique<platform::testing::ReportingServer>(*program, [&](int fd) {
            return std::vector<std::string>{
                program->string(), "-displayfd", std::to_string(fd), "-nolisten", "tcp",
                "-screen",         "0",          "320x240x24"};
        });
        if (!server_->line().empty()) {
            display_ = ":" + server_->line();
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }

private:
    std::unique_ptr<platform::testing::ReportingServer> server_;
    std::string display_;
};

TEST(X11IdleTimeSourceTest, ReadsTheIdleTimeOfARealServer) {
    const auto beforeTheServer = std::chrono::steady_clock::now();
    Xvfb server;
    if (server.display().empty()) {
        GTEST_SKIP() << "Xvfb could not be started";
    }
    platform::X11IdleTimeSource source(server.display());
    const IdleReading first = source.idleTime();
    ASSERT_EQ(first.kind, IdleReading::Kind::Idle);
    // Nobody touches this server, so its idle time grows: wait (with a bound) until a reading
    // shows it has, whatever the speed of this machine.
    IdleReading later = first;
    for (int poll = 0; poll < 3000 && later.nanoseconds <= first.nanoseconds; ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        later = source.idleTime();
        ASSERT_EQ(later.kind, IdleReading::Kind::Idle);
    }
    EXPECT_GT(later.nanoseconds, first.nanoseconds);
    // In nanoseconds, and never more than the server has existed (its clock counts in
    // milliseconds, hence the one of slack).
    const auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - beforeTheServer);
    EXPECT_LE(later.nanoseconds, static_cast<std::uint64_t>(age.count()) + 1'000'000u);
}

} // namespace
