#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Workspace;
}

namespace client {

// Which navigations of the message web view stay inside it: clicked links and "_blank"
// windows go to the user's default web browser (or load in the view when the browser cannot
// be started); form posts, reloads, back and forward stay; other new-window targets open a
// page window.
class WebViewPolicyDelegate {
public:
    enum class NavigationType {
        LinkClicked,
        FormSubmitted,
        BackForward,
        Reload,
        FormResubmitted,
        Other
    };
    enum class Decision { LoadInView, OpenInDefaultBrowser, OpenPageWindow };

    explicit WebViewPolicyDelegate(platform::Workspace& workspace) : mWorkspace(workspace) {}

    // The rule alone: a clicked link with an address leaves the view, everything else stays.
    static Decision navigationPolicy(NavigationType type, bool hasOriginalURL);
    // The rule alone: "_blank" (or no name, which is how "_blank" reaches a new window) goes to
    // the default browser; any other target name opens a page window.
    static Decision newWindowPolicy(std::string_view frameName);

    // A navigation of the view: answers LoadInView, or OpenInDefaultBrowser when the
    // workspace took the address (the view then ignores the navigation).
    Decision decidePolicyForNavigationAction(NavigationType type,
                                             const std::optional<std::string>& originalURL);
    // A request for a new window: OpenPageWindow, OpenInDefaultBrowser when the workspace
    // took the address, or LoadInView when it could not (the address then loads in the
    // message view rather than being lost).
    Decision decidePolicyForNewWindowAction(std::string_view frameName, const std::string& url);

private:
    platform::Workspace& mWorkspace;
};

} // namespace client
