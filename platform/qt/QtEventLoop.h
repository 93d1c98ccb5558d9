#pragma once

#include "platform/EventLoop.h"

#include <map>
#include <memory>

class QObject;
class QTimer;

namespace platform {

// The event loop of the running Qt application. Make it on the main (GUI) thread after the
// application object exists; timers and tasks run in that thread's Qt event loop.
class QtEventLoop final : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    TimerId scheduleAfter(double seconds, Task task) override;
    void cancelTimer(TimerId id) override;
    void post(Task task) override;
    void invokeOnMainAndWait(Task task) override;
    bool isMainThread() const override;

private:
    std::unique_ptr<QObject> context_;
    std::map<TimerId, QTimer*> timers_;
    TimerId nextTimer_ = 1;
};

} // namespace platform
