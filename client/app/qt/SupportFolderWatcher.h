#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace client {

// Watches the support folder while the client runs, so that a record file dropped into it is
// read without a restart: a change in the folder runs the callback once the folder has been
// quiet for a short while (a file being copied in changes it several times).
class SupportFolderWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int kQuietMilliseconds = 500;

    SupportFolderWatcher(std::filesystem::path folder, std::function<void()> changed,
                         QObject* parent = nullptr);
    ~SupportFolderWatcher() override;

    // Whether the folder is being watched (it must exist when the watcher is made).
    bool isWatching() const;

private:
    std::function<void()> changed_;
    QFileSystemWatcher* watcher_;
    QTimer* quiet_;
};

} // namespace client
