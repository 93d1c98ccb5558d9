/*
 * Turns bursts of changes in one folder into single callback runs. Each change notice restarts a
 * one-shot timer, and the callback runs only when that timer expires.
 */
#include "client/app/qt/SupportFolderWatcher.h"

#include "platform/DebugLog.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

namespace client {

SupportFolderWatcher::SupportFolderWatcher(std::filesystem::path folder,
                                           std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), watcher_(new QFileSystemWatcher(this)),
      quiet_(new QTimer(this)) {
    quiet_->setSingleShot(true);
    quiet_->setInterval(kQuietMilliseconds);
    connect(quiet_, &QTimer::timeout, this, [this] {
        if (changed_) {
            changed_();
        }
    });
    // Starting a running timer begins its 500 ms again: changes at 0, 200 and 400 ms give one
    // callback, at about 900 ms.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, quiet_, qOverload<>(&QTimer::start));
    if (!watcher_->addPath(QString::fromStdString(folder.string()))) {
        DebugLog("Cannot watch the support folder %@ for record files", folder.string());
    }
}

SupportFolderWatcher::~SupportFolderWatcher() = default;

// The list stays empty when addPath failed in the constructor.
bool SupportFolderWatcher::isWatching() const {
    return !watcher_->directories().isEmpty();
}

} // namespace client
