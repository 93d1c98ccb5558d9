/*
 * Decides where the message web view's navigations and new-window requests go. The two static
 * functions hold the rules without side effects; the two decide functions apply them and then ask
 * the workspace to open the address, so their answer also depends on whether that call succeeded.
 */
#include "client/app/WebViewPolicyDelegate.h"

#include "platform/DebugLog.h"
#include "platform/Workspace.h"

namespace client {

WebViewPolicyDelegate::Decision WebViewPolicyDelegate::navigationPolicy(NavigationType type,
                                                                        bool hasOriginalURL) {
    return type == NavigationType::LinkClicked && hasOriginalURL ? Decision::OpenInDefaultBrowser
                                                                 : Decision::LoadInView;
}

WebViewPolicyDelegate::Decision WebViewPolicyDelegate::newWindowPolicy(std::string_view frameName) {
    return frameName.empty() || frameName == "_blank" ? Decision::OpenInDefaultBrowser
                                                      : Decision::OpenPageWindow;
}

WebViewPolicyDelegate::Decision WebViewPolicyDelegate::decidePolicyForNavigationAction(
    NavigationType type, const std::optional<std::string>& originalURL) {
    // An absent and an empty address both count as none, so the optional is dereferenced below
    // only when it holds a value.
    const bool hasURL = originalURL && !originalURL->empty();
    if (navigationPolicy(type, hasURL) == Decision::OpenInDefaultBrowser) {
        if (mWorkspace.openURL(*originalURL)) {
            return Decision::OpenInDefaultBrowser;
        }
        DebugLog("Could not open %@ in the default browser; loading it here", *originalURL);
    }
    return Decision::LoadInView;
}

WebViewPolicyDelegate::Decision
WebViewPolicyDelegate::decidePolicyForNewWindowAction(std::string_view frameName,
                                                      const std::string& url) {
    if (newWindowPolicy(frameName) == Decision::OpenPageWindow) {
        return Decision::OpenPageWindow;
    }
    // An empty address is not offered to the workspace and ends in LoadInView.
    if (!url.empty() && mWorkspace.openURL(url)) {
        return Decision::OpenInDefaultBrowser;
    }
    DebugLog("Could not open %@ in the default browser; loading it here", url);
    return Decision::LoadInView;
}

} // namespace client
