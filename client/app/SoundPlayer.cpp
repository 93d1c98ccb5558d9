#include "client/app/SoundPlayer.h"

#include "platform/DebugLog.h"

#include <system_error>
#include <utility>

namespace client {

namespace {

struct Player {
    const char* program;
    std::vector<std::string> options;
};

// In order of preference: PipeWire, PulseAudio, then plain ALSA.
const Player kPlayers[] = {{"pw-play", {}}, {"paplay", {}}, {"aplay", {"-q"}}};

bool isPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

SoundPlayer::SoundPlayer(std::filesystem::path soundFolder,
                         std::shared_ptr<platform::ProcessLauncher> launcher, Beep beep,
                         Finder finder)
    : soundFolder_(std::move(soundFolder)), launcher_(std::move(launcher)), beep_(std::move(beep)),
      finder_(std::move(finder)) {
    if (!finder_) {
        finder_ = [](const std::string& name) { return platform::findExecutable(name); };
    }
    if (!launcher_) {
        launcher_ = std::make_shared<platform::ChildProcessLauncher>();
    }
}

SoundPlayer::~SoundPlayer() {
    wait();
}

void SoundPlayer::wait() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
    }
    if (worker.joinable()) {
        worker.join();
    }
}

std::optional<std::pair<std::filesystem::path, std::vector<std::string>>>
SoundPlayer::commandFor(const std::filesystem::path& soundFile) const {
    for (const Player& player : kPlayers) {
        if (auto path = finder_(player.program)) {
            std::vector<std::string> arguments = player.options;
            arguments.push_back(soundFile.string());
            return std::make_pair(*path, std::move(arguments));
        }
    }
    return std::nullopt;
}

void SoundPlayer::playSound(const std::string& name) {
    const std::filesystem::path file = soundFolder_ / (name + ".wav");
    std::error_code ec;
    auto command = isPlainName(name) && std::filesystem::is_regular_file(file, ec)
                       ? commandFor(file)
                       : std::nullopt;
    if (!command) {
        DebugLog("No sound player or no sound file for %@; beeping", name);
        if (beep_) {
            beep_();
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (playing_) {
            return;
        }
        playing_ = true;
    }
    // A finished earlier sound still has its thread to join.
    wait();
    std::lock_guard lock(mutex_);
    worker_ = std::thread([this, command = std::move(*command)] {
        const platform::ProcessResult result = launcher_->run(command.first, command.second);
        // Nothing is logged here: the trace log belongs to the main thread.
        const bool failed = !result.started();
        {
            std::lock_guard lock(mutex_);
            playing_ = false;
        }
        // Only when nothing could be started; this runs in the worker thread, so the
        // fallback given by the caller hands the beep to the main thread.
        if (failed && beep_) {
            beep_();
        }
    });
}

} // namespace client
