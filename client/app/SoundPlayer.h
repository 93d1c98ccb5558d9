#pragma once

#include "platform/ChildProcess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace client {

// Plays the client's bundled sounds through the desktop's command-line sound player
// (pw-play, paplay or aplay, whichever is found first on the search path), in a background
// thread so the window is not held up while the sound runs. Where no player or no sound file
// exists, or the player cannot be started, the fallback (the system beep) is used instead.
class SoundPlayer {
public:
    // Called from the calling thread, or from the worker thread when the player cannot start.
    using Beep = std::function<void()>;
    // Finds a player program by name; the default searches PATH.
    using Finder = std::function<std::optional<std::filesystem::path>(const std::string&)>;

    // soundFolder: where "<name>.wav" files are looked up (the bundle's Resources folder).
    SoundPlayer(std::filesystem::path soundFolder,
                std::shared_ptr<platform::ProcessLauncher> launcher, Beep beep, Finder finder = {});
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Plays Resources/<name>.wav. A sound still playing is left to finish and this one is
    // skipped. Names with a path separator or ".." never leave the sound folder: they beep.
    void playSound(const std::string& name);
    // Waits for a sound that is playing.
    void wait();

    // The player and its arguments for a file; absent when no player is found.
    std::optional<std::pair<std::filesystem::path, std::vector<std::string>>>
    commandFor(const std::filesystem::path& soundFile) const;

private:
    std::filesystem::path soundFolder_;
    std::shared_ptr<platform::ProcessLauncher> launcher_;
    Beep beep_;
    Finder finder_;
    std::mutex mutex_;
    std::thread worker_;
    bool playing_ = false;
};

} // namespace client
