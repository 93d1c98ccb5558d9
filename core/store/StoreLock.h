#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace store {

// The advisory lock of a store file that a program has open for writing: an open-file-
// description lock (fcntl F_OFD_SETLK) on the lock file beside the store ("vantle.xml.lock").
// The kernel drops it when the holder ends, however it ends, so a killed client leaves no
// stale lock. Readers that never save (the launcher) do not take it; they may ask whether
// someone holds it.
class StoreLock {
public:
    enum class State { Acquired, HeldElsewhere, Failed };

    struct Result;

    // Takes the lock without waiting.
    static Result acquire(const std::filesystem::path& storePath);
    // Whether another holder has the lock now; false when there is no lock file or it cannot
    // be asked. Makes no file.
    static bool isHeldElsewhere(const std::filesystem::path& storePath);
    static std::filesystem::path lockPathFor(const std::filesystem::path& storePath);

    StoreLock(StoreLock&& other) noexcept;
    StoreLock& operator=(StoreLock&& other) noexcept;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();

    const std::filesystem::path& storePath() const { return storePath_; }

private:
    StoreLock(std::filesystem::path storePath, int fd);
    void release();

    std::filesystem::path storePath_;
    int fd_ = -1;
};

struct StoreLock::Result {
    State state = State::Failed;
    std::optional<StoreLock> lock;
    // The process that wrote itself into the lock file, when another one holds it.
    std::optional<pid_t> holder;
    // Why it failed (for the log).
    std::string reason;
};

} // namespace store
