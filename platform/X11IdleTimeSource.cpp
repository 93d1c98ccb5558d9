/*
 * Reads the user's idle time from the X server and returns it in nanoseconds. The first reading
 * opens the display and looks for the extension; that outcome, good or bad, is kept for the
 * object's life, so later readings reuse it and a failed first try is not repeated.
 */
#include "platform/X11IdleTimeSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace platform {

X11IdleTimeSource::X11IdleTimeSource(std::optional<std::string> displayName)
    : displayName_(std::move(displayName)) {}

X11IdleTimeSource::~X11IdleTimeSource() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

bool X11IdleTimeSource::open() {
    if (tried_) {
        return hasExtension_;
    }
    tried_ = true;
    const char* name = displayName_ ? displayName_->c_str() : std::getenv("DISPLAY");
    // Without a display name Xlib would try a default one; no name means no X session here.
    if (name == nullptr || *name == '\0') {
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    // Kept even if the extension turns out to be missing, so that the destructor closes it.
    display_ = display;
    int eventBase = 0;
    int errorBase = 0;
    hasExtension_ = XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
    return hasExtension_;
}

IdleReading X11IdleTimeSource::idleTime() {
    if (!open()) {
        return IdleReading::noSource();
    }
    Display* display = static_cast<Display*>(display_);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        return IdleReading::failed();
    }
    const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const unsigned long milliseconds = info->idle;
    XFree(info);
    if (ok == 0) {
        return IdleReading::failed();
    }
    // Widened before multiplying, as unsigned long may have 32 bits: 5000 ms becomes 5000000000
    // ns, which would not fit there.
    return IdleReading::idle(static_cast<std::uint64_t>(milliseconds) * 1000000u);
}

} // namespace platform
