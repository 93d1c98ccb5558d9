#pragma once

// The worker's behaviour with a real worker thread, written once for any event loop: each test
// executable instantiates the suite with a driver that owns a loop and spins it.
//
// A driver has `platform::EventLoop& loop()` and `bool runUntil(done, limit)`, which runs the
// loop on the calling (main) thread until done() answers true or the limit passes.

#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ManualEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace navigator {

// Readable errors in test failure messages.
inline void PrintTo(const FwlError& error, std::ostream* out) {
    *out << error.domain << " " << error.code;
    if (error.userInfo) {
        *out << " " << platform::Value(*error.userInfo).description();
    }
}

} // namespace navigator

namespace fwltest {

using namespace navigator;

using namespace std::chrono_literals;

// Every wait in these tests is bounded, so a fault fails a test instead of hanging it.
inline constexpr std::chrono::milliseconds kWaitLimit = 3s;

// Runs the test loop until done() or the limit. The loop wakes only when a task arrives, and
// some conditions change on the worker thread without one, so it is checked every few
// milliseconds as well.
inline bool runManualLoopUntil(platform::ManualEventLoop& loop, const std::function<bool()>& done,
                               std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!loop.runUntil(done, 5ms)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
    return true;
}

// Events of both threads in the order they happened.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) const {
        std::lock_guard lock(mutex_);
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    }
    // The events that begin with one of the prefixes, in order.
    std::vector<std::string> only(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> kept;
        for (const std::string& event : events()) {
            for (const std::string& prefix : prefixes) {
                if (event.starts_with(prefix)) {
                    kept.push_back(event);
                    break;
                }
            }
        }
        return kept;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A one-way gate that a worker thread waits at, for a bounded time.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A request whose work the test controls. Its label is its unique software name and rides in
// the user information of both notifications. Everything it does goes into the log:
// "execute:L" on entering execute, "work:L" once the start notification has been delivered,
// "cancel:L", "destroyed:L".
class ScriptedRequest : public FwlServerAccessRequest {
public:
    static constexpr const char* kStartName = "ScriptedRequestWillStart";
    static constexpr const char* kEndName = "ScriptedRequestDidEnd";
    static constexpr const char* kDomain = "_Test.ScriptedRequest";

    ScriptedRequest(FwlServerAccessWorker* worker, std::string label, EventLog& log)
        : FwlServerAccessRequest(worker, label), label_(std::move(label)), log_(log) {}
    ~ScriptedRequest() override { log_.add("destroyed:" + label_); }

    // The work waits at the gate until the test or cancel opens it.
    bool gated = false;
    // Without names the request posts nothing.
    bool hasNames = true;
    // Runs as the work, on the worker thread.
    std::function<void(ScriptedRequest&)> work;
    Gate gate;

    std::optional<std::string> startNotificationName() const override {
        return hasNames ? std::optional<std::string>(kStartName) : std::nullopt;
    }
    std::optional<std::string> endNotificationName() const override {
        return hasNames ? std::optional<std::string>(kEndName) : std::nullopt;
    }
    std::optional<platform::Dictionary> requestInfo() const override {
        return platform::Dictionary{{std::string(kUniqueSoftwareNameKey), label_}};
    }

    void execute() override {
        log_.add("execute:" + label_);
        sendStartNotify();
        log_.add("work:" + label_);
        if (gated) {
            gate.waitOpen();
        }
        if (work) {
            work(*this);
        }
        sendEndNotify();
    }
    void cancel() override {
        log_.add("cancel:" + label_);
        setRequestError(FwlError(kDomain, 1));
        gate.open();
    }

private:
    const std::string label_;
    EventLog& log_;
};

// The label of a notification: the unique software name in its user information.
inline std::string labelOf(const platform::Notification& notification) {
    if (!notification.userInfo) {
        return "?";
    }
    const auto it = notification.userInfo->find(FwlServerAccessRequest::kUniqueSoftwareNameKey);
    return it != notification.userInfo->end() ? it->second.stringValue() : "?";
}

template <class Driver>
class ServerAccessWorkerBehaviour : public ::testing::Test {
protected:
    ServerAccessWorkerBehaviour() {
        // Observers log on entry and, after a pause that lets a worker that does not wait get
        // ahead, on return ("/start:L", "/end:L").
        observe(ScriptedRequest::kStartName, "start:");
        observe(ScriptedRequest::kEndName, "end:");
        worker_ = std::make_unique<FwlServerAccessWorker>(driver_.loop(), center_);
        EXPECT_TRUE(worker_->startThread());
    }

    void observe(const std::string& name, const std::string& tag) {
        center_.addObserver(name, [this, tag](const platform::Notification& notification) {
            const std::string label = labelOf(notification);
            log_.add(tag + label);
            if (!driver_.loop().isMainThread()) {
                ++offMainThread_;
            }
            if (notification.object != worker_.get()) {
                ++wrongObject_;
            }
            if (tag == "end:") {
                endInfo_[label] = notification.userInfo.value_or(platform::Dictionary{});
            }
            std::this_thread::sleep_for(10ms);
            log_.add("/" + tag + label);
        });
    }

    // Queues a scripted request; the test keeps only a weak handle, so the worker's
    // reference is the one that keeps it alive.
    std::weak_ptr<ScriptedRequest> put(const std::string& label, bool gated = false) {
        auto request = std::make_shared<ScriptedRequest>(worker_.get(), label, log_);
        request->gated = gated;
        std::weak_ptr<ScriptedRequest> handle = request;
        worker_->putRequest(std::move(request));
        return handle;
    }

    bool runUntilLogged(const std::string& event) {
        return driver_.runUntil([&] { return log_.contains(event); }, kWaitLimit);
    }
    bool runUntilIdle() {
        return driver_.runUntil([&] { return worker_->numOfRequests() == 0; }, kWaitLimit);
    }

    Driver driver_;
    platform::NotificationCenter center_;
    EventLog log_;
    std::map<std::string, platform::Dictionary> endInfo_; // main thread only
    std::atomic<int> offMainThread_{0};
    std::atomic<int> wrongObject_{0};
    // Last, so it is destroyed (and its thread joined) before what it uses.
    std::unique_ptr<FwlServerAccessWorker> worker_;
};

TYPED_TEST_SUITE_P(ServerAccessWorkerBehaviour);

TYPED_TEST_P(ServerAccessWorkerBehaviour, RunsRequestsInQueueOrderAfterTheirStartNotification) {
    std::weak_ptr<ScriptedRequest> first = this->put("A", true);
    ASSERT_TRUE(this->runUntilLogged("work:A"));
    this->put("B");
    this->put("C");
    this->put("D");
    EXPECT_EQ(this->worker_->numOfRequests(), 4u);
    EXPECT_TRUE(this->log_.contains("execute:A"));
    first.lock()->gate.open();

    ASSERT_TRUE(this->runUntilLogged("/end:D"));
    ASSERT_TRUE(this->runUntilIdle());
    std::vector<std::string> expected;
    for (const std::string label : {"A", "B", "C", "D"}) {
        for (const std::string event : {"start:", "/start:", "work:", "end:", "/end:"}) {
            expected.push_back(event + label);
        }
    }
    EXPECT_EQ(this->log_.only({"start:", "/start:", "work:", "end:", "/end:"}), expected);
    EXPECT_EQ(this->offMainThread_, 0);
    EXPECT_EQ(this->wrongObject_, 0);
    EXPECT_EQ(this->worker_->workingRequest(), nullptr);
    // Each request is dropped once it has ended.
    EXPECT_TRUE(
        this->driver_.runUntil([&] { return this->log_.contains("destroyed:D"); }, kWaitLimit));
    EXPECT_EQ(
        this->log_.only({"destroyed:"}),
        (std::vector<std::string>{"destroyed:A", "destroyed:B", "destroyed:C", "destroyed:D"}));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, CancelAllDropsTheWaitingAndCancelsTheRunningRequest) {
    this->put("A", true);
    ASSERT_TRUE(this->runUntilLogged("work:A"));
    this->put("B");
    this->put("C");
    this->put("D");

    this->worker_->cancelAllRequest();
    // The waiting ones are gone at once, unstarted.
    EXPECT_EQ(this->log_.only({"destroyed:", "cancel:"}),
              (std::vector<std::string>{"destroyed:B", "destroyed:C", "destroyed:D", "cancel:A"}));
    ASSERT_TRUE(this->runUntilLogged("/end:A"));
    const std::optional<FwlError> error =
        FwlError::fromValue(this->endInfo_["A"].at(std::string(FwlServerAccessRequest::kErrorKey)));
    EXPECT_EQ(error, FwlError(ScriptedRequest::kDomain, 1));

    // The worker goes on with what is queued later; nothing of B, C, D ever starts.
    this->put("E");
    ASSERT_TRUE(this->runUntilLogged("/end:E"));
    EXPECT_EQ(this->log_.only({"start:", "end:"}),
              (std::vector<std::string>{"start:A", "end:A", "start:E", "end:E"}));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, CancelWorkingRequestCancelsOnlyTheRunningOne) {
    this->put("A", true);
    ASSERT_TRUE(this->runUntilLogged("work:A"));
    this->put("B");
    this->worker_->cancelWorkingRequest();
    ASSERT_TRUE(this->runUntilLogged("/end:B"));
    EXPECT_EQ(this->log_.only({"cancel:", "end:"}),
              (std::vector<std::string>{"cancel:A", "end:A", "end:B"}));
    EXPECT_TRUE(this->endInfo_["A"].contains(FwlServerAccessRequest::kErrorKey));
    EXPECT_FALSE(this->endInfo_["B"].contains(FwlServerAccessRequest::kErrorKey));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, CancelWhileIdleDoesNothing) {
    this->worker_->cancelWorkingRequest(); // before any request
    this->put("A");
    ASSERT_TRUE(this->runUntilLogged("/end:A"));
    ASSERT_TRUE(this->runUntilIdle());
    this->worker_->cancelWorkingRequest();
    this->worker_->cancelAllRequest();
    // No cancel reaches a request that ended, and none is left over for the next one.
    this->put("B");
    ASSERT_TRUE(this->runUntilLogged("/end:B"));
    EXPECT_FALSE(this->log_.contains("cancel:A"));
    EXPECT_FALSE(this->log_.contains("cancel:B"));
    EXPECT_FALSE(this->endInfo_["B"].contains(FwlServerAccessRequest::kErrorKey));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, RequestQueuedFromAnEndNotificationRunsAfterTheWaiting) {
    bool queued = false;
    this->center_.addObserver(ScriptedRequest::kEndName, [&](const platform::Notification& n) {
        if (labelOf(n) == "A" && !queued) {
            queued = true;
            this->put("X");
        }
    });
    std::weak_ptr<ScriptedRequest> first = this->put("A", true);
    ASSERT_TRUE(this->runUntilLogged("work:A"));
    this->put("B");
    this->put("C");
    first.lock()->gate.open();
    ASSERT_TRUE(this->runUntilLogged("/end:X"));
    EXPECT_EQ(this->log_.only({"start:"}),
              (std::vector<std::string>{"start:A", "start:B", "start:C", "start:X"}));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, EndNotificationCarriesTheNameAndTheFirstError) {
    auto twoErrors = std::make_shared<ScriptedRequest>(this->worker_.get(), "A", this->log_);
    twoErrors->work = [](ScriptedRequest& request) {
        request.setRequestError(std::nullopt);
        request.setRequestError(FwlError("_Test.First", 7, platform::Dictionary{{"why", "x"}}));
        request.setRequestError(FwlError("_Test.Second", 8));
    };
    this->worker_->putRequest(twoErrors);
    twoErrors.reset();
    this->put("B");
    ASSERT_TRUE(this->runUntilLogged("/end:B"));

    const platform::Dictionary& failed = this->endInfo_["A"];
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed.at(std::string(FwlServerAccessRequest::kUniqueSoftwareNameKey)), "A");
    EXPECT_EQ(FwlError::fromValue(failed.at(std::string(FwlServerAccessRequest::kErrorKey))),
              FwlError("_Test.First", 7, platform::Dictionary{{"why", "x"}}));
    EXPECT_EQ(
        this->endInfo_["B"],
        (platform::Dictionary{{std::string(FwlServerAccessRequest::kUniqueSoftwareNameKey), "B"}}));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, RequestWithoutNamesRunsSilently) {
    auto silent = std::make_shared<ScriptedRequest>(this->worker_.get(), "S", this->log_);
    silent->hasNames = false;
    this->worker_->putRequest(silent);
    silent.reset();
    this->put("B");
    ASSERT_TRUE(this->runUntilLogged("/end:B"));
    EXPECT_EQ(this->log_.only({"work:", "start:", "end:"}),
              (std::vector<std::string>{"work:S", "start:B", "work:B", "end:B"}));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, DestroyingABusyWorkerJoinsItsThread) {
    // One request runs at its gate, one waits.
    this->put("A", true);
    ASSERT_TRUE(this->runUntilLogged("work:A"));
    this->put("B");
    const auto before = std::chrono::steady_clock::now();
    this->worker_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_TRUE(this->log_.contains("cancel:A"));
    EXPECT_TRUE(this->log_.contains("destroyed:A"));
    EXPECT_TRUE(this->log_.contains("destroyed:B"));
    EXPECT_FALSE(this->log_.contains("execute:B"));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, DestroyingAWorkerWaitingForTheMainThreadGivesUp) {
    // The worker hands the start notification over and waits; the main thread destroys it
    // instead of running the loop. The hand-off left in the loop must then do nothing.
    this->put("A");
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!this->log_.contains("execute:A") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(this->log_.contains("execute:A"));
    std::this_thread::sleep_for(20ms);
    const auto before = std::chrono::steady_clock::now();
    this->worker_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    this->driver_.runUntil([] { return false; }, 100ms);
    EXPECT_FALSE(this->log_.contains("start:A"));
    EXPECT_TRUE(this->log_.contains("destroyed:A"));
}

TYPED_TEST_P(ServerAccessWorkerBehaviour, AgentQueuesOneRequestPerNameInOrder) {
    FwlServerAccessAgent agent(&this->driver_.loop(), this->center_, std::nullopt);
    std::vector<std::string> ended;
    std::vector<const void*> senders;
    this->center_.addObserver(
        std::string(FwlServerAccessRequestSoftwareInformation::kEndNotificationName),
        [&](const platform::Notification& n) {
            ended.push_back(labelOf(n));
            senders.push_back(n.object);
        });
    EXPECT_EQ(agent.serverAccessWorker(), nullptr);
    EXPECT_EQ(agent.requestToSoftwareInformation({}), std::nullopt);
    EXPECT_EQ(agent.serverAccessWorker(), nullptr);
    EXPECT_EQ(agent.requestToSoftwareInformation({"a", "b"}), std::nullopt);
    FwlServerAccessWorker* worker = agent.serverAccessWorker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(agent.requestToSoftwareInformationWithName("c"), std::nullopt);
    EXPECT_EQ(agent.serverAccessWorker(), worker);
    ASSERT_TRUE(this->driver_.runUntil([&] { return ended.size() == 3; }, kWaitLimit));
    EXPECT_EQ(ended, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(senders, (std::vector<const void*>(3, worker)));
}

REGISTER_TYPED_TEST_SUITE_P(ServerAccessWorkerBehaviour,
                            RunsRequestsInQueueOrderAfterTheirStartNotification,
                            CancelAllDropsTheWaitingAndCancelsTheRunningRequest,
                            CancelWorkingRequestCancelsOnlyTheRunningOne,
                            CancelWhileIdleDoesNothing,
                            RequestQueuedFromAnEndNotificationRunsAfterTheWaiting,
                            EndNotificationCarriesTheNameAndTheFirstError,
                            RequestWithoutNamesRunsSilently, DestroyingABusyWorkerJoinsItsThread,
                            DestroyingAWorkerWaitingForTheMainThreadGivesUp,
                            AgentQueuesOneRequestPerNameInOrder);

} // namespace fwltest
