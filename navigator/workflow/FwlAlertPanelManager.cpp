/*
 * Turns a numeric alert code into a panel with localised texts and shows it through the presenter.
 * A constant table holds the look, text keys and button keys for each code; panelContent resolves
 * an entry into strings, and showAlertPanel passes the result on and reduces the pressed button to
 * 1 or 0. The table is shared and read-only, so the manager's own state is just the localizer, the
 * presenter and the application name.
 */
#include "navigator/workflow/FwlAlertPanelManager.h"

#include <algorithm>
#include <array>

namespace navigator {

namespace {

using Kind = FwlAlertPanelKind;
using Alert = FwlAlertPanelManager::Alert;

constexpr std::string_view kYes = "Alert.Button.YES.Caption";
constexpr std::string_view kNo = "Alert.Button.NO.Caption";
constexpr std::string_view kQuit = "Alert.Button.Quit.Caption";
constexpr std::string_view kContinue = "Alert.Button.Continue.Caption";
constexpr std::string_view kInstall = "Alert.Button.Install.Caption";
constexpr std::string_view kOK = "Alert.Button.OK.Caption";

// Codes must be unique, as the lookup stops at the first match. An entry without a second button
// key yields a panel with one button, and the closing flag decides whether the title is formatted
// with the application name.
constexpr std::array<Alert, 9> kAlerts = {{
    {1000, Kind::Informational, "Alert.Info.Title1000", "Alert.Info.Message1000", kYes, kNo, true},
    {1001, Kind::Informational, "Alert.Info.Title1001", "Alert.Info.Message1001", kQuit, kContinue,
     false},
    {1002, Kind::Informational, "Alert.Info.Title1002", "Alert.Info.Message1002", kInstall, kQuit,
     true},
    {3000, Kind::Critical, "Alert.Warning.Title3000", "Alert.Warning.Message3000", kOK,
     std::nullopt, false},
    {3001, Kind::Critical, "Alert.Warning.Title3001", "Alert.Warning.Message3001", kOK,
     std::nullopt, false},
    {3002, Kind::Critical, "Alert.Warning.Title3002", "Alert.Warning.Message3002", kOK,
     std::nullopt, false},
    {5000, Kind::Plain, "Alert.Error.Title5000", "Alert.Error.Message5000", kOK, std::nullopt,
     true},
    {5001, Kind::Plain, "Alert.Error.Title5001", "Alert.Error.Message5001", kOK, std::nullopt,
     false},
    {5002, Kind::Plain, "Alert.Error.Title5002", "Alert.Error.Message5002", kOK, std::nullopt,
     false},
}};

} // namespace

std::span<const Alert> FwlAlertPanelManager::alertTable() {
    return kAlerts;
}

const Alert* FwlAlertPanelManager::alertForCode(std::int32_t code) {
    const auto it = std::find_if(kAlerts.begin(), kAlerts.end(),
                                 [code](const Alert& alert) { return alert.code == code; });
    // The pointer refers to the constant table, so it stays valid for the whole run and is not to
    // be freed.
    return it == kAlerts.end() ? nullptr : &*it;
}

// The localizer and presenter are held by reference and must outlive this object; the name is the
// manager's own copy.
FwlAlertPanelManager::FwlAlertPanelManager(const FwlLocalizer& localizer,
                                           FwlAlertPresenter& presenter,
                                           std::string applicationName)
    : localizer_(localizer), presenter_(presenter), applicationName_(std::move(applicationName)) {}

std::optional<FwlAlertPanelContent> FwlAlertPanelManager::panelContent(std::int32_t code) const {
    const Alert* alert = alertForCode(code);
    if (!alert) {
        return std::nullopt;
    }
    FwlAlertPanelContent content;
    content.kind = alert->kind;
    content.title = localizer_.localizedString(alert->titleKey);
    if (alert->titleNamesApplication) {
        content.title = formatWithApplicationName(content.title, applicationName_);
    }
    // The message is shown as it stands, never used as a format.
    content.message = localizer_.localizedString(alert->messageKey);
    // Order matters: the presenter answers with an index into this list, and index 0 is what
    // showAlertPanel reports as the first button.
    content.buttons.push_back(localizer_.localizedString(alert->firstButtonKey));
    if (alert->secondButtonKey) {
        content.buttons.push_back(localizer_.localizedString(*alert->secondButtonKey));
    }
    return content;
}

int FwlAlertPanelManager::showAlertPanel(
    std::int32_t code, const std::optional<platform::Value>& /*messageInfo*/) const {
    const auto content = panelContent(code);
    if (!content) {
        return kAnswerOther;
    }
    // For code 1001, Quit is index 0 and gives 1, while Continue is index 1 and gives 0. Closing
    // the panel without a button (-1) gives 0 as well, so callers cannot tell it from the second
    // button.
    return presenter_.runAlertPanel(*content) == 0 ? kAnswerFirstButton : kAnswerOther;
}

} // namespace navigator
