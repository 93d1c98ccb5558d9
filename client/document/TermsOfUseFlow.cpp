/*
 * Holds back the document's start until the terms are accepted. preFlight starts the host at once
 * or shows the welcome panel, whose buttons call accept or refuse; both lead to endWelcome, which
 * stores the answer and then starts the host or ends the program. mWelcomeShowing lets one answer
 * through for each showing.
 */
#include "client/document/TermsOfUseFlow.h"

#include "client/document/PageAddress.h"
#include "client/document/WindowFrameView.h"
#include "client/document/WindowPanelsView.h"
#include "core/store/DocPrefs.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"

#include <cstdint>
#include <string>
#include <utility>

namespace client {

namespace {

constexpr const char* kAcceptedKey = "have_accepted_license";

} // namespace

TermsOfUseFlow::TermsOfUseFlow(Host& host, store::DocPrefs& prefs,
                               std::optional<std::filesystem::path> welcomePage)
    : mHost(host), mPrefs(prefs), mWelcomePage(std::move(welcomePage)) {}

void TermsOfUseFlow::preFlight() {
    const std::int64_t accepted = mPrefs.valueForKey(kAcceptedKey).integerValue();
    // A stored refusal reads as 0 and so brings the panel up again on the next run, as a missing
    // answer does.
    if (accepted != 1) {
        mInitialRun = true;
        showWelcome();
        return;
    }
    mAccepted = true;
    mHost.startWithAcceptedTerms();
}

void TermsOfUseFlow::showWelcome() {
    std::string page = "about:blank";
    if (mWelcomePage) {
        page = fileURLForPath(*mWelcomePage);
    } else {
        platform::Log::write("The welcome page is missing from the application folder");
    }
    mHost.setTermsVisible(false);
    mWelcomeShowing = true;
    // The actions capture this object, so it must outlive the panel.
    mHost.termsPanels().showWelcomePanel(page, WindowPanelsView::WelcomeActions{
                                                   [this] { accept(); },
                                                   [this] { refuse(); },
                                                   [this] { showTerms(); },
                                                   [this] { hideTerms(); },
                                               });
}

void TermsOfUseFlow::accept() {
    if (!mWelcomeShowing) {
        return;
    }
    mAccepted = true;
    endWelcome();
}

void TermsOfUseFlow::refuse() {
    if (!mWelcomeShowing) {
        return;
    }
    mAccepted = false;
    endWelcome();
}

void TermsOfUseFlow::showTerms() {
    mHost.setTermsVisible(true);
}

void TermsOfUseFlow::hideTerms() {
    mHost.setTermsVisible(false);
}

void TermsOfUseFlow::endWelcome() {
    // Cleared before the panel closes, so a further button call during or after closing is
    // ignored.
    mWelcomeShowing = false;
    mHost.termsPanels().closeWelcomePanel();
    // Stored before the branch, so a refusal is recorded before the program is told to end.
    mPrefs.setValueForKey(platform::Value(mAccepted ? "1" : "0"), kAcceptedKey);
    if (!mAccepted) {
        DebugLog("Should be terminating from didEndSheet");
        mHost.termsFrame().terminateProgram();
        return;
    }
    mHost.startAfterAcceptance();
}

} // namespace client
