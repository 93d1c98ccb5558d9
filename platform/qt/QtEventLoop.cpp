/*
 * Runs delayed, posted and cross-thread tasks on the thread that created the object. context_ ties
 * them to it: it is the timers' parent, the receiver of queued calls and the reference for
 * isMainThread. timers_ holds a timer until it fires or is cancelled.
 */
#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace platform {

QtEventLoop::QtEventLoop() : context_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() {
    for (auto& [id, timer] : timers_) {
        delete timer;
    }
}

EventLoop::TimerId QtEventLoop::scheduleAfter(double seconds, Task task) {
    const TimerId id = nextTimer_++;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded up so that no delay is shortened: 0.0015 s becomes 2 ms. Negative delays become 0.
    const double ms = std::ceil((seconds > 0 ? seconds : 0.0) * 1000.0);
    timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, task = std::move(task)] {
        auto it = timers_.find(id);
        if (it != timers_.end()) {
            // The timer is still emitting, so its deletion is deferred.
            it->second->deleteLater();
            timers_.erase(it);
        }
        task();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtEventLoop::cancelTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void QtEventLoop::post(Task task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

void QtEventLoop::invokeOnMainAndWait(Task task) {
    if (isMainThread()) {
        // A blocking queued call to the current thread would deadlock.
        task();
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::BlockingQueuedConnection);
}

bool QtEventLoop::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

} // namespace platform
