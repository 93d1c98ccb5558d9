#pragma once

#include <string>

namespace client {

// The message window itself as the document drives it: showing, hiding and closing it, its
// title and edited mark, and ending the program.
class WindowFrameView {
public:
    virtual ~WindowFrameView() = default;

    // Brings the window to the front and makes it key; draws it at once.
    virtual void showWindow() = 0;
    // Hides the window without closing it.
    virtual void orderOutWindow() = 0;
    virtual bool isWindowVisible() const = 0;
    // Closes the window for good (the document is closing).
    virtual void closeWindow() = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    // The close button shows unsaved changes.
    virtual void setDocumentEdited(bool edited) = 0;
    // Commits pending edits of the window's controls (the window becomes its own first
    // responder).
    virtual void commitEditing() = 0;
    // Ends the program through the application object (a second request does nothing).
    virtual void terminateProgram() = 0;
};

} // namespace client
