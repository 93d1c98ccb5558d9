#pragma once

#include <set>

namespace client {

// The preferences panel as PrefsController drives it. A Qt dialog in the apps layer
// implements it; tests use a fake. The panel's controls talk back to the controller: a row
// the user is about to select goes to shouldSelectRow, a changed selection of the channel list
// to setValue(..., "channelSelectionIndices"), the close button to closePrefs.
class PreferencesView {
public:
    using IndexSet = std::set<int>;

    virtual ~PreferencesView() = default;

    // Makes the channel list fetch its content now: the unfiltered channels sorted by
    // "channel_title" ascending. The list may push its own default selection (row 0).
    virtual void prepareContent() = 0;
    // The controller's channel selection changed; the channel list shows it (and the topic
    // list the selected channel's topics).
    virtual void channelSelectionChanged(const IndexSet& rows) = 0;
    // Runs the panel modally; returns when closePanel has been called (or the panel was
    // closed by the window system, which reaches closePrefs first).
    virtual void runModal() = 0;
    // Lets go of the channel list, topic list and help controllers and of the about page.
    virtual void releaseControllers() = 0;
    // Closes the panel and stops its modal run.
    virtual void closePanel() = 0;
};

} // namespace client
