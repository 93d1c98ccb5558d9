#pragma once

namespace client {

// The pane of the message window that holds the browser.
class BrowserDrawerView {
public:
    virtual ~BrowserDrawerView() = default;

    enum class DrawerState { Closed, Opening, Open, Closing };
    virtual void openDrawer() = 0;
    virtual void closeDrawer() = 0;
    virtual DrawerState drawerState() const = 0;
};

} // namespace client
