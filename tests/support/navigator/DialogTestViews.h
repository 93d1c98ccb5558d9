/*
 * Dialog views that draw nothing and keep what the logic did to them. Plain setters hold the last
 * value, while counters and vectors keep the calls that a last value would hide. Buttons are
 * members handed out by reference, so changes the logic makes to them can be read straight from
 * the view. Callbacks are stored and not run here; a test calls them itself to play a click.
 */
#pragma once

#include "navigator/workflow/FwlAlertPresenter.h"
#include "navigator/workflow/FwlLicenseAgreementView.h"
#include "navigator/workflow/FwlProgressView.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace navigator {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// FwlRect; failed comparisons then show the four numbers.
inline void PrintTo(const FwlRect& r, std::ostream* os) {
    *os << "{x " << r.x << ", y " << r.y << ", w " << r.width << ", h " << r.height << "}";
}

} // namespace navigator

// Views of the navigator's dialogs that record what the logic asked of them.
namespace dialogtest {

using namespace navigator;

// A button whose title is measured at a fixed width per character.
class RecordingButton : public FwlButtonView {
public:
    explicit RecordingButton(FwlRect frame = {}, double charWidth = 7.0, double height = 22.0)
        : frame_(frame), charWidth_(charWidth), height_(height) {}

    void setTitle(const std::string& title) override { title_ = title; }
    FwlRect frame() const override { return frame_; }
    void setFrame(const FwlRect& frame) override {
        frame_ = frame;
        // Notes the hidden state at the moment of the move, so a test can check that a button was
        // moved before it was shown: setHidden(true), setFrame, setHidden(false) leaves one entry,
        // true.
        framesSetWhileHidden_.push_back(hidden_);
    }
    FwlSize sizeFittingTitle() const override {
        // With the defaults, "Cancel" has 6 characters and measures 6 * 7 = 42 wide and 22 high.
        // size() counts bytes, so a two-byte UTF-8 letter adds 14.
        return FwlSize{charWidth_ * static_cast<double>(title_.size()), height_};
    }
    void setHidden(bool hidden) override {
        hidden_ = hidden;
        // Appended even when the value stays the same, so redundant calls show up too.
        hiddenChanges_.push_back(hidden);
    }

    const std::string& title() const { return title_; }
    bool hidden() const { return hidden_; }
    const std::vector<bool>& hiddenChanges() const { return hiddenChanges_; }
    const std::vector<bool>& framesSetWhileHidden() const { return framesSetWhileHidden_; }

private:
    FwlRect frame_;
    double charWidth_;
    double height_;
    std::string title_;
    bool hidden_ = false;
    std::vector<bool> hiddenChanges_;
    std::vector<bool> framesSetWhileHidden_;
};

// Keeps the last state of the progress sheet, with counts for message changes, shows and hides, so
// a repeated call can be told from a single one.
class RecordingProgressView : public FwlProgressView {
public:
    void setMessage(const std::string& text) override {
        message = text;
        ++messageChanges;
    }
    FwlButtonView& cancelButton() override { return cancel; }
    void setCancelEnabled(bool enabled) override { cancelEnabled = enabled; }
    void setCancelAction(std::function<void()> action) override {
        cancelAction = std::move(action);
    }
    void setIndeterminate(bool value) override { indeterminate = value; }
    void setAnimating(bool value) override { animating = value; }
    void setRange(double minimum, double maximum) override {
        rangeMin = minimum;
        rangeMax = maximum;
    }
    void setValue(double v) override { value = v; }
    void showSheet() override {
        shown = true;
        ++showCount;
    }
    void hideSheet() override {
        shown = false;
        ++hideCount;
    }

    // Starts with its right edge at 300 + 80 = 380, which layout tests can measure against.
    RecordingButton cancel{FwlRect{300, 10, 80, 22}};
    std::string message;
    int messageChanges = 0;
    bool cancelEnabled = false;
    std::function<void()> cancelAction;
    bool indeterminate = false;
    bool animating = false;
    // The range and the value start at -1, so a test can tell "never set" from "set to 0".
    double rangeMin = -1;
    double rangeMax = -1;
    double value = -1;
    bool shown = false;
    int showCount = 0;
    int hideCount = 0;
};

// Answers each panel with the next scripted button index and keeps the panels shown.
class ScriptedAlertPresenter : public FwlAlertPresenter {
public:
    // The content is kept before the answer is chosen, so unscripted panels are recorded too. With
    // answers {1, 2} the first panel gets 1, the second 2 and later ones 0.
    int runAlertPanel(const FwlAlertPanelContent& content) override {
        shown.push_back(content);
        if (answers.empty()) {
            return 0;
        }
        const int answer = answers.front();
        // Used answers are removed, so what is left in `answers` shows how many panels did not
        // come up.
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<int> answers;
    std::vector<FwlAlertPanelContent> shown;
};

class RecordingLicenseView : public FwlLicenseAgreementView {
public:
    void setMessage(const std::string& text) override { message = text; }
    FwlButtonView& agreeButton() override { return agree; }
    FwlButtonView& disagreeButton() override { return disagree; }
    // Replaces the whole set of actions; a test runs one through `actions`.
    void setActions(FwlLicenseAgreementViewActions value) override { actions = std::move(value); }
    void loadURL(const std::string& url) override { loaded.push_back(url); }
    void redraw() override { ++redraws; }
    void showSheet() override { shown = true; }
    void hideSheet() override { shown = false; }

    // Agree at the right of the button row, Disagree left of it, as laid out by the designer.
    RecordingButton agree{FwlRect{400, 12, 96, 22}};
    // Ends at 300 + 96 = 396, which leaves a gap of 4 before Agree at 400.
    RecordingButton disagree{FwlRect{300, 12, 96, 22}};
    std::string message;
    FwlLicenseAgreementViewActions actions;
    // Holds the addresses in the order of loading, repeats included.
    std::vector<std::string> loaded;
    int redraws = 0;
    bool shown = false;
};

} // namespace dialogtest
