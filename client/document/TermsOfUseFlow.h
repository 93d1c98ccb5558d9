#pragma once

#include <filesystem>
#include <optional>

namespace store {
class DocPrefs;
} // namespace store

namespace client {

class WindowFrameView;
class WindowPanelsView;

// The terms of use: on a first run the welcome panel with its terms, whose acceptance or
// refusal is kept in the preference "have_accepted_license" ("1" accepted, "0" refused);
// refusal ends the program. What the document does once the terms stand is its host's.
class TermsOfUseFlow {
public:
    // What the flow asks of the document it runs for.
    class Host {
    public:
        virtual ~Host() = default;
        // The window's panels and frame at the time of each call.
        virtual WindowPanelsView& termsPanels() = 0;
        virtual WindowFrameView& termsFrame() = 0;
        // Shows or hides the welcome panel's terms text.
        virtual void setTermsVisible(bool visible) = 0;
        // The terms were accepted on an earlier run: the document starts.
        virtual void startWithAcceptedTerms() = 0;
        // The terms were accepted just now: the document registers the user and starts.
        virtual void startAfterAcceptance() = 0;
    };

    // welcomePage: the welcome panel's page; absent when the application folder lacks it.
    TermsOfUseFlow(Host& host, store::DocPrefs& prefs,
                   std::optional<std::filesystem::path> welcomePage);

    // The welcome panel on a first run (the terms were never accepted), else the start.
    void preFlight();
    void showWelcome();
    // The welcome panel's accept and refuse buttons; each ends the panel. Nothing happens
    // while the panel is not showing.
    void accept();
    void refuse();
    void showTerms();
    void hideTerms();
    // The end of the welcome panel: the answer is stored; refusal ends the program and
    // acceptance starts the document.
    void endWelcome();

    bool accepted() const { return mAccepted; }
    // This run showed the welcome panel.
    bool initialRun() const { return mInitialRun; }

private:
    Host& mHost;
    store::DocPrefs& mPrefs;
    std::optional<std::filesystem::path> mWelcomePage;
    bool mAccepted = false;
    bool mInitialRun = false;
    bool mWelcomeShowing = false;
};

} // namespace client
