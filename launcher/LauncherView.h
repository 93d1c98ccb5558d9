#pragma once

#include <string>

namespace launcher {

// The launcher's window as its delegate sees it: the text area for the progress lines and
// the icon well shown once the client has been launched.
class LauncherView {
public:
    virtual ~LauncherView() = default;
    // Appends the text to the text area's text, as it stands (line feeds included).
    virtual void appendText(const std::string& text) = 0;
    virtual void showIconWell() = 0;
};

} // namespace launcher
