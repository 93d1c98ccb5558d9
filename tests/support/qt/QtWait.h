#pragma once

#include <QTest>
#include <chrono>
#include <functional>

namespace suite::testing {

// Runs the Qt event loop until the condition holds or the time is up; answers whether it
// held. Every wait of a Qt test is bounded this way, so a fault fails instead of hanging.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace suite::testing
