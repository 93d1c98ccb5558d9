#include "tests/support/navigator/FwlServerAccessTestSupport.h"

using namespace navigator;

namespace fwltest {

// The test loop: the test's own thread is the main thread and runs what the worker hands over.
struct ManualLoopDriver {
    platform::ManualEventLoop manualLoop;

    platform::EventLoop& loop() { return manualLoop; }
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return runManualLoopUntil(manualLoop, done, limit);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(ServerAccessManualLoop, ServerAccessWorkerBehaviour,
                               ManualLoopDriver);

} // namespace fwltest
