#pragma once

#include <string>

namespace client {

// The message window's web view, which shows the current message's page: load, history, print.
class MessagePageView {
public:
    virtual ~MessagePageView() = default;

    // Loads the URL into the main frame of the message web view ("about:blank" erases it).
    virtual void loadURL(const std::string& url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool webViewCanGoBack() const = 0;
    virtual bool webViewCanGoForward() const = 0;
    // Prints the page shown in the web view with the platform's print dialog.
    virtual void printWebView() = 0;
};

} // namespace client
