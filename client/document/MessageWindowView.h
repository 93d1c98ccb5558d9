#pragma once

#include "platform/Value.h"

#include <functional>
#include <optional>
#include <string>

// The message window as MyDocument drives it. A Qt window in the apps layer implements it;
// tests use a fake. The window's controls and menus call MyDocument's public actions
// (nextMessage, deleteMessage, ...) and report the web view's progress to its load
// operations; this interface is the other direction, from the document to the window.
// Members are only ever added to this interface, never changed.
//
// Groups:
//   window       - showing, hiding, closing the window, its title and edited mark, ending the
//                  program
//   window values- the values the controls show ("channel_title", "canDelete", ...)
//   web view     - the message page: load, history, print
//   top area     - the URL line, the two status texts, the check-for-messages indicator, the
//                  web history buttons
//   browser      - the three columns: 0 channels, 1 topics, 2 messages (rows come from the
//                  browser's delegate)
//   drawer       - the pane that holds the browser
//   panels       - the welcome (terms of use) panel, alerts, the record adder sheet
//   sounds       - a named sound and the alert beep
class MessageWindowView {
public:
    virtual ~MessageWindowView() = default;

    // --- window ---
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

    // --- window values ---
    // A window value changed; the controls bound to the key show it. Keys: "channel_title",
    // "topic_title", "offerTitle", "topic_description" (strings, null clears),
    // "channel_small_icon" (the channel info value, null clears), "canGoBack", "canGoForward"
    // (the previous/next message controls), "canDelete" (the delete control),
    // "bLicenseIsVisible" (the welcome panel's terms text), "hideHeaderIcon" (the header icon
    // shows only while topics are subscribed and no message is available); other keys may
    // follow.
    virtual void windowValueChanged(const std::string& key, const platform::Value& value) = 0;

    // --- web view ---
    // Loads the URL into the main frame of the message web view ("about:blank" erases it).
    virtual void loadURL(const std::string& url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool webViewCanGoBack() const = 0;
    virtual bool webViewCanGoForward() const = 0;
    // Prints the page shown in the web view with the platform's print dialog.
    virtual void printWebView() = 0;

    // --- top area ---
    virtual void setURLText(const std::string& url) = 0;
    // The frame status ("Loading...", an error's description) and the resource status
    // ("Loaded 5 of 8"); absent hides the text.
    virtual void setFrameStatus(const std::optional<std::string>& status) = 0;
    virtual void setResourceStatus(const std::optional<std::string>& status) = 0;
    // Shows and animates, or stops and hides, the check-for-messages indicator.
    virtual void setCheckIndicatorRunning(bool running) = 0;
    // Enables the web view's back and forward buttons.
    virtual void setHistoryButtonsEnabled(bool back, bool forward) = 0;

    // --- browser ---
    // Reloads columns 0, 1 and 2 from the delegate. Column 0 keeps its selected row while
    // that row still exists; column 1 then shows that row's children with no selection, and
    // column 2 is empty until a row of column 1 is selected.
    virtual void reloadBrowserColumns() = 0;
    // Rows shown in a column (0 for a column that is not shown).
    virtual int browserRowCount(int column) const = 0;
    // The column of the selection's deepest cell; -1 when nothing is selected.
    virtual int browserSelectedColumn() const = 0;
    // The selected row of a column; -1 when the column has no selection.
    virtual int browserSelectedRow(int column) const = 0;
    // The text of the selected cell of a column; empty without one.
    virtual std::string browserSelectedCellText(int column) const = 0;
    // Selects a row of a column; the next column then shows that row's children with no
    // selection, and the columns after it are taken away. Sends no action. A row out of range
    // clears the column's selection.
    virtual void browserSelectRow(int row, int column) = 0;
    // Sends the browser's action: the delegate's handleBrowserClick.
    virtual void sendBrowserAction() = 0;
    // Redraws the selected cell (it is no longer drawn as unread).
    virtual void markSelectedCellReloaded() = 0;

    // --- drawer ---
    enum class DrawerState { Closed, Opening, Open, Closing };
    virtual void openDrawer() = 0;
    virtual void closeDrawer() = 0;
    virtual DrawerState drawerState() const = 0;

    // --- panels ---
    // What the welcome panel's buttons do.
    struct WelcomeActions {
        std::function<void()> accept;
        std::function<void()> refuse;
        std::function<void()> showTerms;
        std::function<void()> hideTerms;
    };
    // Shows the welcome panel with the page at pageURL (a file URL) in its own web view, as
    // an application-modal panel not attached to the message window. Returns at once; the
    // panel's buttons call the actions, and the panel stays up until closeWelcomePanel.
    // Whether the terms text shows follows the window value "bLicenseIsVisible".
    virtual void showWelcomePanel(const std::string& pageURL, WelcomeActions actions) = 0;
    virtual void closeWelcomePanel() = 0;

    // An alert with one button. Title and message are shown literally as plain text.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::string& button) = 0;

    // What the record adder sheet's buttons do: save hands over the entered record string.
    struct RecordAdderActions {
        std::function<void(const std::string& recordString)> save;
        std::function<void()> close;
    };
    // Shows the record adder as a sheet on the message window with the text to edit.
    // Returns at once; the sheet stays up until closeRecordAdder.
    virtual void showRecordAdder(const std::string& recordString, RecordAdderActions actions) = 0;
    virtual void closeRecordAdder() = 0;

    // --- sounds ---
    // Plays the named system sound ("Glass"); beeps where it cannot be played.
    virtual void playSound(const std::string& name) = 0;
    // The system alert sound.
    virtual void beep() = 0;
};
