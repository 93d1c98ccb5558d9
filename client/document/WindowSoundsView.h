#pragma once

#include <string>

namespace client {

// The sounds the message window plays.
class WindowSoundsView {
public:
    virtual ~WindowSoundsView() = default;

    // Plays the named system sound ("Glass"); beeps where it cannot be played.
    virtual void playSound(const std::string& name) = 0;
    // The system alert sound.
    virtual void beep() = 0;
};

} // namespace client
