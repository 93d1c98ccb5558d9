#pragma once

#include "platform/IdleTimeSource.h"

#include <optional>
#include <string>

namespace platform {

// The idle time the X server's screen saver extension keeps (XScreenSaverQueryInfo). The
// display is opened on first use and kept; no display, or one without the extension, is no
// source.
class X11IdleTimeSource final : public IdleTimeSource {
public:
    // The display named by DISPLAY when none is given.
    explicit X11IdleTimeSource(std::optional<std::string> displayName = std::nullopt);
    ~X11IdleTimeSource() override;
    X11IdleTimeSource(const X11IdleTimeSource&) = delete;
    X11IdleTimeSource& operator=(const X11IdleTimeSource&) = delete;

    IdleReading idleTime() override;

private:
    bool open();

    std::optional<std::string> displayName_;
    // Display*, kept opaque so that X11's headers stay out of this one.
    void* display_ = nullptr;
    bool tried_ = false;
    bool hasExtension_ = false;
};

} // namespace platform
