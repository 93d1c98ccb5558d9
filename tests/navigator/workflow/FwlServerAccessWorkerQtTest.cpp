#include "platform/qt/QtEventLoop.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

using namespace navigator;

namespace fwltest {

// Qt's event loop on the GUI thread, spun by hand with a bounded wait.
struct QtLoopDriver {
    platform::QtEventLoop qtLoop;

    platform::EventLoop& loop() { return qtLoop; }
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limit.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(ServerAccessQtLoop, ServerAccessWorkerBehaviour, QtLoopDriver);

} // namespace fwltest
