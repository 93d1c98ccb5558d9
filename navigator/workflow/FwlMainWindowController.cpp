/*
 * Runs the main window through two chains of server requests. The information chain starts at
 * launch: software list, model list, where possible the RCX and firmware steps, and last the
 * software information for the table. The install chain starts from the Install button and goes
 * from downloads to installs. A step is queued on the agent and continues in the handler of its
 * end notification; counters tell when a group of requests is complete, and the cancel and error
 * flags decide whether the chain goes on. When the progress sheet ends, sheetDidEnd picks the
 * guide text, button state and table contents by its return code.
 */
#include "navigator/workflow/FwlMainWindowController.h"

#include "navigator/workflow/FwlServerAccessAgent.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"
#include "platform/PercentEncoding.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace navigator {

namespace {

// Progress phases the controller sets.
constexpr std::int32_t kStateAccessing = 1;
// sheetDidEnd compares the sheet's return code with these same values, so a phase added here also
// needs a case there; without one the window's texts and table are left as they were.
constexpr std::int32_t kStateDownloading = 2;
constexpr std::int32_t kStateInstalling = 3;
constexpr std::int32_t kStateListDone = 4;
constexpr std::int32_t kStateInstallDone = 6;
constexpr std::int32_t kStateRCXFileList = 7;
constexpr std::int32_t kStateFirmwareInformation = 8;
constexpr std::int32_t kStateRCXDownload = 9;
constexpr std::int32_t kStateFirmwareVersion = 10;

constexpr int kAlertStart = 1000;
constexpr int kAlertInstalled = 1001;
constexpr int kAlertOwnUpdate = 1002;
// Besides being shown, this code is compared with the mapped alert of a failed request: a lost
// connection is the failure that also empties the catalogue.
constexpr int kAlertNoConnection = 3000;
constexpr int kAlertNothingTicked = 3001;
constexpr int kAlertNoSpace = 3002;
constexpr int kAlertMissingComponent = 5000;

constexpr std::string_view kButtonStyleKey = "Localize.Button.Style.Arbic";

// Menu titles of the interface and their keys; the marked ones may name the application.
struct MenuTitle {
    // Compared exactly with the title the menu item carries before translation, so a title changed
    // in the interface must be changed here too or the item stays untranslated.
    std::string_view title;
    std::string_view key;
    bool namesApplication;
};
constexpr std::array<MenuTitle, 6> kMenuTitles{{
    {"About NewApplication", "Main.Menue.AboutNewApplication", true},
    {"Install Log", "Main.Menue.InstallLog", false},
    {"Hide NewApplication", "Main.Menue.HideNewApplication", true},
    {"Hide Others", "Main.Menue.HideOthers", false},
    {"Show All", "Main.Menue.ShowAll", false},
    {"Quit NewApplication", "Main.Menue.QuitNewApplication", true},
}};

// Ties a column to the key of its header text; the identifiers are the same constants that the
// cell and sort methods compare.
struct ColumnHeader {
    std::string_view identifier;
    std::string_view key;
};
constexpr std::array<ColumnHeader, 4> kColumnHeaders{{
    {FwlMainWindowController::kColumnInstall, "Main.TableHeader.Title.Installe"},
    {FwlMainWindowController::kColumnName, "Main.TableHeader.Title.Name"},
    {FwlMainWindowController::kColumnVersion, "Main.TableHeader.Title.Version"},
    {FwlMainWindowController::kColumnSize, "Main.TableHeader.Title.Size"},
}};

// The sort type of a column identifier; -1 for another key.
int sortTypeForKey(std::string_view key) {
    if (key == FwlMainWindowController::kColumnInstall) {
        return FwlSoftwareInfoManager::kSortInstall;
    }
    if (key == FwlMainWindowController::kColumnName) {
        return FwlSoftwareInfoManager::kSortName;
    }
    if (key == FwlMainWindowController::kColumnVersion) {
        return FwlSoftwareInfoManager::kSortVersion;
    }
    if (key == FwlMainWindowController::kColumnSize) {
        return FwlSoftwareInfoManager::kSortSize;
    }
    return -1;
}

// A file URL for a path: "file://" and the path's bytes, percent-encoded where a URL needs it.
std::string fileURL(const std::filesystem::path& path) {
    // The list of extra characters leaves out "?", "#" and "%", because a reader of the URL would
    // cut the path at the first two and decode the third.
    return "file://" + platform::percentEncoded(path.string(), "/-._~!$&'()*+,;=:@");
}

// An object argument of a log line; absent prints as the platform's nil.
const char* logText(const std::optional<std::string>& text) {
    // The pointer belongs to the optional's own string, so it is good only as long as that object
    // lives and is unchanged.
    return text ? text->c_str() : "(null)";
}

// Gives the alert number for a request's outcome, where 0 means nothing to show. An error can map
// to 0 as well, so callers that must know whether a request was queued test the error itself.
int mappedAlert(const std::optional<FwlError>& error) {
    return FwlServerAccessAgent::alertMessageTypeWithError(error);
}

} // namespace

// view_ is taken from services_, so services_ has to be declared before it in the class: members
// are initialised in the order of their declaration.
FwlMainWindowController::FwlMainWindowController(Services services)
    : services_(std::move(services)), view_(services_.view) {
    progressDialog_Controller = std::make_unique<FwlProgressDialogController>(
        view_.progressView(), services_.localizer, services_.center);
    licenseAgreementDialogWindow_Controller =
        std::make_unique<FwlLicenseAgreementDialogWindowController>(
            view_.licenseAgreementView(), services_.localizer, services_.alerts,
            [this] { MWC_Terminate(); });
    // This may ask for the program's end while the object is still being built; terminating_ is
    // then set, and applicationDidFinishLaunching returns at once.
    MWC_PreparationLicenseAgreement();
}

FwlMainWindowController::~FwlMainWindowController() {
    // The observers hold this object's address, so they must be gone from the notification centre
    // before the object is.
    MWC_RemoveNotifications();
}

// Hands the terms window its page at construction, long before Install may need it. Without a page
// file the terms could not be shown, so the program raises alert 5000 and ends.
void FwlMainWindowController::MWC_PreparationLicenseAgreement() {
    std::error_code ec;
    const std::optional<std::filesystem::path>& page = services_.licenseFile;
    if (page && std::filesystem::is_regular_file(*page, ec)) {
        licenseAgreementDialogWindow_Controller->setLicenseAgreementURL(
            fileURL(std::filesystem::absolute(*page, ec)));
        return;
    }
    MWC_ShowAlert(kAlertMissingComponent);
    MWC_Terminate();
}

// --- interface set-up ---

void FwlMainWindowController::awakeFromNib() {
    std::vector<FwlSortDescriptor> descriptors;
    // The name column stands first because tableViewSortDescriptorsDidChange sorts by the first
    // descriptor alone.
    for (const std::string_view column :
         {kColumnName, kColumnInstall, kColumnVersion, kColumnSize}) {
        descriptors.push_back(FwlSortDescriptor{std::string(column), true});
    }
    view_.setSortDescriptors(descriptors);
    MWC_LocalizeMenuItems();
    MWC_LocalizeWindowItems();
    MWC_LocalizeTableViewItems();
}

void FwlMainWindowController::MWC_LocalizeMenuItems() {
    for (FwlMenuItemView* item : view_.menuItems()) {
        if (!item) {
            continue;
        }
        const std::string title = item->title();
        const auto match =
            std::find_if(kMenuTitles.begin(), kMenuTitles.end(),
                         [&](const MenuTitle& entry) { return entry.title == title; });
        // An item with an unknown title keeps it. The same happens to an already translated title,
        // so this method does its work on the first run.
        if (match == kMenuTitles.end()) {
            continue;
        }
        const std::string text = services_.localizer.localizedString(match->key);
        // Only the marked titles pass through the formatter; in the others a "%%" or "%@" would
        // stay as it is written.
        item->setTitle(match->namesApplication
                           ? formatWithApplicationName(text, services_.displayName)
                           : text);
    }
}

void FwlMainWindowController::MWC_LocalizeWindowItems() {
    view_.setWindowTitle(services_.displayName);
    FwlButtonView& install = view_.installButton();
    FwlButtonView& close = view_.closeButton();
    install.setTitle(services_.localizer.localizedString("Main.Buttom.Title.Installe"));
    close.setTitle(services_.localizer.localizedString("Main.Buttom.Title.Close"));
    // The buttons are fitted only when the translation says "NO" for this key. A missing entry
    // answers the key itself, which is not "NO", so the sizes from the interface then remain.
    // Install is fitted first because Close is laid out next to it.
    if (services_.localizer.localizedString(kButtonStyleKey) == "NO") {
        FwlNibUtility::sizeToFitButton(install, nullptr);
        FwlNibUtility::sizeToFitButton(close, &install);
    }
}

void FwlMainWindowController::MWC_LocalizeTableViewItems() {
    const FwlParagraphStyle style{FwlParagraphStyle::LineBreakMode::TruncatingTail};
    for (const ColumnHeader& header : kColumnHeaders) {
        FwlNibUtility::localizedTableColumnItem(view_.tableColumn(header.identifier),
                                                services_.localizer.localizedString(header.key),
                                                style);
    }
}

// --- start-up and quitting ---

void FwlMainWindowController::applicationDidFinishLaunching() {
    // Already set when the constructor found no agreement page; nothing may start then, not even
    // the log.
    if (terminating_) {
        return;
    }
    const FwlSettingModeManager& settings = services_.settings;
    // The log folder is reset before the first line is written, so that the start line belongs to
    // the new log.
    settings.resetLogFolder();
    settings.writeLog("Fetchwell Start");
    // Clears what an earlier run left behind, such as the folder that applicationWillTerminate
    // keeps during the navigator's own update.
    MWC_RemoveTempFolder();
    services_.managers.countupLaunchCount();

    const std::optional<FwlInformationServiceFacts> service =
        services_.managers.informationService();
    if (!service) {
        MWC_ShowAlert(kAlertMissingComponent);
        settings.writeLog("*** Error: KavroInformationService.framework load faild.");
        MWC_Terminate();
        return;
    }
    settings.writeLog("CountryCode=[%s]", logText(service->countryCode));
    settings.writeLog("LanguageCode=[%s]", logText(service->languageCode));
    settings.writeLog("IsAmericanTimeZone=[%d]", service->isAmericanTimeZone ? 1 : 0);

    // The answer 0 declines the start. At this point no observer is registered, no window is shown
    // and no request has been queued, so there is nothing to undo.
    if (MWC_ShowAlert(kAlertStart) == 0) {
        MWC_Terminate();
        return;
    }
    if (settings.isAccessDummyServer()) {
        const std::string title = view_.windowTitle();
        // Marks the window when the test server is in use; an empty title stays empty instead of
        // showing the suffix alone.
        if (!title.empty()) {
            view_.setWindowTitle(title + std::string(kTestServerTitleSuffix));
        }
    }
    // The observers must be in place before MWC_StartConnection queues the first request, or its
    // start and end notices could pass unheard and the chain would stop there.
    MWC_AddNotifications();
    const bool hasSavedFrame =
        services_.userDefaults &&
        services_.userDefaults->objectForKey(std::string(kWindowFrameKey)).has_value();
    // Centring is for a first start; with a saved frame it would move the window away from the
    // place the user gave it.
    if (!hasSavedFrame) {
        view_.centerWindow();
    }
    view_.showWindow();
    MWC_StartConnection();
}

void FwlMainWindowController::applicationWillTerminate() {
    // terminating_ says that the end has been asked for, terminated_ that the work below has been
    // done. Two flags are needed because the end can also come from the system without
    // MWC_Terminate.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    MWC_RemoveNotifications();
    services_.managers.writeLogInformation();
    // During the navigator's own update the folder holds its installer, which still runs.
    if (!bool_IsOwnSoftwareInstall) {
        MWC_RemoveTempFolder();
    }
}

void FwlMainWindowController::windowWillClose() {
    MWC_Terminate();
}

void FwlMainWindowController::push_Close() {
    MWC_Terminate();
}

void FwlMainWindowController::terminate_Application() {
    MWC_Terminate();
}

// The common way out for the window, the Close button, the menu and the failures. It calls the
// terminate service at most once; from then on notifications are dropped and push_Install does
// nothing.
void FwlMainWindowController::MWC_Terminate() {
    if (terminating_) {
        return;
    }
    // Set before the call, because ending the program may close the window and come back here
    // through windowWillClose.
    terminating_ = true;
    if (services_.terminate) {
        services_.terminate();
    }
}

void FwlMainWindowController::MWC_RemoveTempFolder() {
    std::error_code ec;
    const std::filesystem::path& folder = services_.downloadFolder;
    // An empty folder path is refused before anything is deleted. symlink_status looks at the
    // entry itself, so a link whose target is gone is still found; remove_all then deletes the
    // link and not what it points to.
    if (folder.empty() || !std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
        return;
    }
    std::filesystem::remove_all(folder, ec);
    // A failed removal is logged and otherwise ignored, since neither start-up nor quitting should
    // stop for it.
    if (ec) {
        services_.settings.writeLog("Download folder not removed: %s", ec.message().c_str());
    }
}

// The install log stays available except while the progress sheet is up, whereas quitting is
// blocked by whatever sheet is attached. An action not named here is answered as disabled.
bool FwlMainWindowController::validateMenuItem(std::string_view action) const {
    if (action == kActionInstallLog) {
        return !progressDialog_Controller->isShowSheet();
    }
    if (action == kActionTerminate) {
        return !view_.hasAttachedSheet();
    }
    return false;
}

// --- notifications ---

void FwlMainWindowController::MWC_AddNotifications() {
    // Registering twice would run each handler twice per notice, and the completed requests would
    // be counted double.
    if (!observers_.empty()) {
        return;
    }
    using Handler = void (FwlMainWindowController::*)(const platform::Notification&);
    // Registers a handler method for an end, progress or cancel notice and keeps the observer's id
    // so that MWC_RemoveNotifications can take it back.
    auto observe = [this](std::string_view name, Handler handler) {
        observers_.push_back(services_.center.addObserver(
            std::string(name), [this, handler](const platform::Notification& notification) {
                // Tested on delivery, not at registration: notices can still arrive between
                // MWC_Terminate and the removal of the observers, and must not carry a chain on.
                if (!terminating_) {
                    (this->*handler)(notification);
                }
            }));
    };
    // A start notice only sets the phase on the progress sheet; the state number is copied into
    // the observer. Several request kinds share the accessing phase.
    auto observeStart = [this](std::string_view name, std::int32_t state) {
        observers_.push_back(
            services_.center.addObserver(std::string(name), [this, state](const auto&) {
                if (!terminating_) {
                    progressDialog_Controller->setProgressState(state);
                }
            }));
    };
    using Self = FwlMainWindowController;
    observeStart(FwlServerAccessRequestSoftwareList::kStartNotificationName, kStateAccessing);
    observe(FwlServerAccessRequestSoftwareList::kEndNotificationName,
            &Self::MWC_RequestSoftwareListDidFinished);
    observeStart(FwlServerAccessRequestModelList::kStartNotificationName, kStateAccessing);
    observe(FwlServerAccessRequestModelList::kEndNotificationName,
            &Self::MWC_RequestModelListDidFinished);
    observeStart(FwlServerAccessRequestSoftwareInformation::kStartNotificationName,
                 kStateAccessing);
    observe(FwlServerAccessRequestSoftwareInformation::kEndNotificationName,
            &Self::MWC_RequestSoftwareInformationDidFinished);
    observeStart(FwlServerAccessRequestDownloadSoftware::kStartNotificationName, kStateDownloading);
    observe(FwlServerAccessRequestDownloadSoftware::kEndNotificationName,
            &Self::MWC_RequestDownloadSoftwareDidFinished);
    observeStart(FwlServerAccessRequestInstallSoftware::kStartNotificationName, kStateInstalling);
    observe(FwlServerAccessRequestInstallSoftware::kEndNotificationName,
            &Self::MWC_RequestInstallSoftwareDidFinished);
    observe(kDownloadProgressNotification, &Self::MWC_RequestDownloadSoftwareDidUpdateProgress);
    observe(FwlProgressDialogController::kCancelNotification, &Self::MWC_CancelProgressDialog);
    observeStart(FwlServerAccessRequestRCXFileList::kStartNotificationName, kStateRCXFileList);
    observe(FwlServerAccessRequestRCXFileList::kEndNotificationName,
            &Self::MWC_RequestRCXFileListDidEndNotification);
    observeStart(FwlServerAccessRequestFirmwareInformation::kStartNotificationName,
                 kStateFirmwareInformation);
    observe(FwlServerAccessRequestFirmwareInformation::kEndNotificationName,
            &Self::MWC_RequestFirmwareInformationDidEndNotification);
    observeStart(FwlServerAccessRequestDownloadRCXFile::kStartNotificationName, kStateRCXDownload);
    observe(FwlServerAccessRequestDownloadRCXFile::kEndNotificationName,
            &Self::MWC_RequestDownloadRCXFileDidEndNotification);
    observeStart(FwlServerAccessRequestFirmwareVersion::kStartNotificationName,
                 kStateFirmwareVersion);
    observe(FwlServerAccessRequestFirmwareVersion::kEndNotificationName,
            &Self::MWC_RequestInstallFirmwareVersionAccessDidEndNotification);
}

void FwlMainWindowController::MWC_RemoveNotifications() {
    for (const platform::NotificationCenter::ObserverId id : observers_) {
        services_.center.removeObserver(id);
    }
    // Clearing the ids makes a second call harmless, as when the destructor follows
    // applicationWillTerminate.
    observers_.clear();
}

std::optional<FwlError>
FwlMainWindowController::MWC_ErrorOf(const platform::Notification& notification) {
    // A notice without user information, or without an error entry in it, reports success.
    if (!notification.userInfo) {
        return std::nullopt;
    }
    const auto it = notification.userInfo->find(FwlServerAccessRequest::kErrorKey);
    if (it == notification.userInfo->end()) {
        return std::nullopt;
    }
    // An error entry that is not an error's form still tells of a failure.
    return FwlError::fromValue(it->second)
        .value_or(FwlError(std::string(FwlServerAccessErrorCode::kDomainPrefix), 0));
}

// --- helpers ---

int FwlMainWindowController::MWC_ShowAlert(int code) {
    return services_.alerts.showAlertPanel(code);
}

void FwlMainWindowController::MWC_StartSheet() {
    // The sheet's return code comes back through sheetDidEnd, which decides what the window shows
    // next.
    progressDialog_Controller->startProgressDialog(
        [this](int returnCode) { sheetDidEnd(returnCode); });
}

void FwlMainWindowController::MWC_EndSheet() {
    progressDialog_Controller->endProgressDialog();
}

void FwlMainWindowController::MWC_ReloadTable() {
    view_.reloadTable();
    // The rows may have changed under the selection (an install takes its package out of the
    // catalogue on the worker before the table hears of it), so the view cannot tell whether
    // the selected software changed: the description is read again for the row selected now.
    tableViewSelectionDidChange();
}

void FwlMainWindowController::MWC_SetGuideString(std::string_view key) {
    view_.setGuideString(services_.localizer.localizedString(key));
}

void FwlMainWindowController::MWC_SetInstallButton() {
    // Read from the same list that MWC_InstallOperation starts with, so the button is enabled when
    // there is at least one name to download.
    view_.setInstallButtonEnabled(!services_.catalogue.downloadUniqueSoftwareNameList().empty());
}

// Puts the window into its "no connection" form. The catalogue is emptied before the reload, so no
// partly read software is offered in the table.
void FwlMainWindowController::MWC_ConnectionErrorReset() {
    MWC_SetGuideString(kGuideConnectErr);
    services_.catalogue.removeAllSoftwareInformation();
    MWC_ReloadTable();
}

// Called at the end of many steps because a cancel can arrive between any two of them. The flag is
// left set here; MWC_InstallOperation clears it before its own chain.
void FwlMainWindowController::MWC_CancelCheck() {
    if (bool_IsRequestCancel) {
        MWC_ConnectionErrorReset();
    }
}

// Shows the alert for a request's error, if it has one, and closes the progress sheet with it.
// Answers the alert number, so 0 tells the caller that the sheet is still up.
int FwlMainWindowController::MWC_ShowRequestAlert(const std::optional<FwlError>& error) {
    const int alert = mappedAlert(error);
    if (alert != 0) {
        MWC_ShowAlert(alert);
        MWC_EndSheet();
        if (alert == kAlertNoConnection) {
            MWC_ConnectionErrorReset();
        }
    }
    return alert;
}

// Ends a whole group of requests at its first serious failure. The error flag keeps the end
// notices that still follow from raising further alerts; the handlers go on counting them and
// clear the flag when the count is full.
void FwlMainWindowController::MWC_StopRequestsWithAlert(int alert) {
    MWC_ShowAlert(alert);
    MWC_EndSheet();
    services_.agent.cancelAllRequest();
    bool_IsRequestError = true;
}

void FwlMainWindowController::MWC_ListRequestFailed(const std::optional<FwlError>& error) {
    // An error without an alert is treated as a finished list: the phase is set to 4 before the
    // sheet is closed, so the window can show what the catalogue holds. With an alert,
    // MWC_ShowRequestAlert has closed the sheet already.
    if (MWC_ShowRequestAlert(error) == 0) {
        progressDialog_Controller->setProgressState(kStateListDone);
        MWC_EndSheet();
    }
    MWC_CancelCheck();
}

// --- the information chain ---

void FwlMainWindowController::MWC_StartConnection() {
    services_.settings.writeLog("Server connection start...");
    progressDialog_Controller->setProgressState(kStateAccessing);
    MWC_StartSheet();
    services_.settings.writeLog("Request Software List...");
    // This only queues the request; an answered error means that it was not queued. The result is
    // handled in MWC_RequestSoftwareListDidFinished.
    const int alert = mappedAlert(services_.agent.requestToSoftwareList());
    if (alert != 0) {
        MWC_ShowAlert(alert);
        MWC_SetGuideString(kGuideConnectErr);
    }
}

void FwlMainWindowController::MWC_RequestSoftwareListDidFinished(
    const platform::Notification& notification) {
    services_.settings.writeLog("Request Software List Did Finished...");
    if (const std::optional<FwlError> error = MWC_ErrorOf(notification)) {
        MWC_ListRequestFailed(error);
        return;
    }
    FwlMainWindowCatalogue& catalogue = services_.catalogue;
    const std::optional<std::string>& own = services_.ownUniqueSoftwareName;
    // The navigator's own update goes before everything else: this branch leads either to its
    // installer or to the end of the program, and the software table is not filled. Without such
    // an update the chain goes on to the model list.
    if (catalogue.shouldUpdateFetchwell()) {
        // Only the answer 1 accepts the update; with any other the program ends, so the list
        // cannot be used while the update is due.
        if (MWC_ShowAlert(kAlertOwnUpdate) != 1) {
            MWC_EndSheet();
            MWC_Terminate();
            return;
        }
        progressDialog_Controller->setProgressState(kStateDownloading);
        // Set before the request is queued because the download and install handlers choose their
        // path by it, and applicationWillTerminate keeps the download folder by it.
        bool_IsOwnSoftwareInstall = true;
        const std::vector<std::string> names =
            own ? std::vector<std::string>{*own} : std::vector<std::string>{};
        // Compared in single precision; the free space must exceed the need.
        const float need = static_cast<float>(catalogue.necessaryDownloadSoftwareSize(names));
        const float freeSpace =
            static_cast<float>(services_.managers.freeDiskSizeInMegabytes().value_or(0.0));
        // Unknown free space was taken as 0.0 above and therefore fails, even for a need of 0,
        // since 0 is not greater than 0.
        if (!(freeSpace > need)) {
            MWC_ShowAlert(kAlertNoSpace);
            MWC_EndSheet();
            MWC_Terminate();
            return;
        }
        // Without an own name there is nothing to ask for, so a "cannot queue" error is made up
        // here and takes the same way out as a refused request.
        const std::optional<FwlError> error =
            own ? services_.agent.requestToDownloadSoftwareWithName(*own)
                : std::optional<FwlError>(FwlError(std::string(FwlServerAccessAgent::kErrorDomain),
                                                   FwlServerAccessErrorCode::kCannotQueue));
        if (error) {
            // The mapped number only decides whether an alert appears; the one shown is 5000
            // whatever the number was.
            if (mappedAlert(error) != 0) {
                MWC_ShowAlert(kAlertMissingComponent);
            }
            MWC_EndSheet();
            MWC_Terminate();
            return;
        }
        // One download stands for 100 steps, the same measure that MWC_DownloadProgressMax uses
        // per file.
        progressDialog_Controller->setProgressMinValue(0.0);
        progressDialog_Controller->setProgressMaxValue(100.0);
        return;
    }
    bool_IsOwnSoftwareInstall = false;
    // No own update is due here, so the navigator's entry is taken out and will not appear among
    // the software in the table.
    if (own) {
        catalogue.removeSoftwareInformationWithUniqueSoftwareName(*own);
    }
    services_.settings.writeLog("Request Model List...");
    MWC_ShowRequestAlert(services_.agent.requestToModelList());
    MWC_CancelCheck();
}

void FwlMainWindowController::MWC_RequestModelListDidFinished(
    const platform::Notification& notification) {
    services_.settings.writeLog("Request Model List Did Finished...");
    if (const std::optional<FwlError> error = MWC_ErrorOf(notification)) {
        MWC_ListRequestFailed(error);
        return;
    }
    // Without the I/O plug-in no firmware version can be read: straight to the software.
    if (!services_.managers.isExistIO()) {
        MWC_RequestSoftwareInformation();
        return;
    }
    services_.settings.writeLog("Request RCX File List...");
    // The firmware steps are an extra. If one of them cannot be queued, the chain skips the rest
    // without an alert and goes straight to the software information; the handlers below follow
    // the same rule.
    if (services_.agent.requestRCXFileList()) {
        MWC_RequestSoftwareInformation();
        return;
    }
    MWC_CancelCheck();
}

void FwlMainWindowController::MWC_RequestRCXFileListDidEndNotification(
    const platform::Notification& notification) {
    services_.settings.writeLog("Request RCX File List Did Finished...");
    // A cancel stops the chain at this point without a further request. For the firmware phases,
    // MWC_SheetDidEndOfFirmwareUpdater does the resetting when the sheet ends.
    if (bool_IsRequestCancel) {
        return;
    }
    if (MWC_ErrorOf(notification)) {
        MWC_RequestSoftwareInformation();
        return;
    }
    services_.settings.writeLog("Request Firmware Information...");
    if (services_.agent.requestFirmwareInformation()) {
        MWC_RequestSoftwareInformation();
    }
}

void FwlMainWindowController::MWC_RequestFirmwareInformationDidEndNotification(
    const platform::Notification& notification) {
    services_.settings.writeLog("Request Firmware Intormation Did Finished...");
    if (bool_IsRequestCancel) {
        return;
    }
    // Both counters start from zero before the first request is queued, since left-over values
    // would make MWC_FanOutEnded answer at the wrong notice.
    int_FirmwareVersionRequestCount = 0;
    int_FirmwareVersionRequestCompleteCount = 0;
    if (!MWC_ErrorOf(notification)) {
        const std::vector<std::string> queues = services_.managers.checkAddedPrinter();
        if (!queues.empty()) {
            const std::map<std::string, std::string> printers =
                services_.managers.registrationPrinterInfo();
            for (const std::string& queue : queues) {
                const auto model = printers.find(queue);
                // A queue without a known model cannot be asked for its version; it is passed over
                // and not counted.
                if (model == printers.end()) {
                    continue;
                }
                services_.settings.writeLog("Request Firmware Version MDL:[%s] Queue:[%s]",
                                            model->second.c_str(), queue.c_str());
                // Only queued requests are counted, as only these will report an end. With three
                // queues, one lacking a model and one refused by the agent, the count is 1. An end
                // notice handled before this loop is done would be compared with a count that is
                // still growing.
                if (!services_.agent.requestToFirmwareVersion(queue, model->second)) {
                    ++int_FirmwareVersionRequestCount;
                }
            }
        }
    }
    // With nothing queued no end notice will come to carry the chain on, so it continues from
    // here. An error in the notification leads here too, because the counters are then still zero.
    if (int_FirmwareVersionRequestCount == 0) {
        MWC_RequestSoftwareInformation();
    }
}

// Counts one end notice of a group of requests and answers true for the one that completes it:
// with three requests the answers are false, false, true. After a cancel both counters are cleared
// and the answer is false, so the chain does not go on.
bool FwlMainWindowController::MWC_FanOutEnded(std::int32_t& requestCount,
                                              std::int32_t& completeCount) {
    if (bool_IsRequestCancel) {
        requestCount = 0;
        completeCount = 0;
        return false;
    }
    ++completeCount;
    return completeCount == requestCount;
}

// The outcome in the notification is not looked at: a version that could not be read counts as
// ended like the others, so one unreachable printer does not hold up the chain.
void FwlMainWindowController::MWC_RequestInstallFirmwareVersionAccessDidEndNotification(
    const platform::Notification& /*notification*/) {
    if (MWC_FanOutEnded(int_FirmwareVersionRequestCount, int_FirmwareVersionRequestCompleteCount)) {
        services_.settings.writeLog("Request Firmware Version Did Finished...");
        MWC_RequestDownloadRCXFile();
    }
}

void FwlMainWindowController::MWC_RequestDownloadRCXFile() {
    services_.settings.writeLog("Request RCX File Download...");
    const std::vector<std::string> models = services_.managers.checkFirmwareVersionPrinter();
    int_RCXFileDownloadRequestCount = 0;
    int_RCXFileDownloadRequestCompleteCount = 0;
    for (const std::string& model : models) {
        services_.settings.writeLog("Request RCX File Download [%s]", model.c_str());
        if (services_.agent.requestToRCXFileFromServer(model)) {
            // The downloads already queued still end, but no longer complete a count.
            int_RCXFileDownloadRequestCount = 0;
            break;
        }
        ++int_RCXFileDownloadRequestCount;
    }
    // Reached with 0 when no model needs a file or when a request was refused. In the second case
    // late end notices raise the completed count to 1, 2 and so on, which no longer equals 0, so
    // the next step is not started a second time.
    if (int_RCXFileDownloadRequestCount == 0) {
        MWC_RequestSoftwareInformation();
    }
}

void FwlMainWindowController::MWC_RequestDownloadRCXFileDidEndNotification(
    const platform::Notification& /*notification*/) {
    if (MWC_FanOutEnded(int_RCXFileDownloadRequestCount, int_RCXFileDownloadRequestCompleteCount)) {
        services_.settings.writeLog("Request RCX File Download Did Finished...");
        // Both comparisons run once, after the last download has ended and before
        // MWC_RequestSoftwareInformation reads the software names.
        services_.managers.compareInstalledRCXFileVersion();
        services_.managers.compareRCXVersionWithPrinterFirmwareVersion();
        MWC_RequestSoftwareInformation();
    }
}

// The last request of the information chain, where the full path and all shortcuts past the
// firmware steps meet.
void FwlMainWindowController::MWC_RequestSoftwareInformation() {
    services_.settings.writeLog("Request Software Information...");
    const std::optional<std::vector<std::string>> names =
        services_.catalogue.uniqueSoftwareNameList();
    // An absent list and an empty one both count as 0 here; MWC_SheetDidEndOfGetInfoSuccess tells
    // them apart later for the guide text.
    int_RequestCount = names ? static_cast<std::int32_t>(names->size()) : 0;
    if (int_RequestCount < 1) {
        services_.settings.writeLog("There is no software which needs a request.");
        progressDialog_Controller->setProgressState(kStateListDone);
        MWC_EndSheet();
        MWC_CancelCheck();
        return;
    }
    // Cleared before the request, because its end handler compares the completed count with the
    // number of names just stored.
    int_RequestCompleteCount = 0;
    bool_IsRequestError = false;
    MWC_ShowRequestAlert(services_.agent.requestToSoftwareInformation(*names));
    MWC_CancelCheck();
}

void FwlMainWindowController::MWC_RequestSoftwareInformationDidFinished(
    const platform::Notification& notification) {
    const std::optional<FwlError> error = MWC_ErrorOf(notification);
    // The first error with an alert stops the group. Later errors, and errors that map to 0, are
    // merely counted.
    if (error && !bool_IsRequestError) {
        if (const int alert = mappedAlert(error); alert != 0) {
            MWC_StopRequestsWithAlert(alert);
            if (alert == kAlertNoConnection) {
                MWC_ConnectionErrorReset();
            }
        }
    }
    // Failed requests are counted like successful ones; otherwise the total would not be reached
    // and the closing steps below would not run.
    ++int_RequestCompleteCount;
    if (int_RequestCompleteCount == int_RequestCount) {
        services_.settings.writeLog("Request Software Information Did Finished...");
        services_.settings.writeInfoToFile(platform::Value(services_.catalogue.softwareInfo()),
                                           "SoftwareInfo.plist");
        // After an error MWC_StopRequestsWithAlert has closed the sheet already, so only a clean
        // run closes it here, in the "list done" phase.
        if (!bool_IsRequestError) {
            progressDialog_Controller->setProgressState(kStateListDone);
            MWC_EndSheet();
        }
        MWC_ReloadTable();
        // The flag served this group only; left set, it would silence the errors of a later one.
        bool_IsRequestError = false;
    }
    MWC_CancelCheck();
}

// --- the install chain ---

void FwlMainWindowController::push_Install() {
    if (terminating_) {
        return;
    }
    // When the terms must be shown first, the install is started by the sheet's end handler and
    // not here.
    if (services_.catalogue.isNeedToShowLicenseAgreement()) {
        licenseAgreementDialogWindow_Controller->startLicenseAgreementDialog(
            [this](int returnCode) { licenseAgreementSheetDidEnd(returnCode); });
        return;
    }
    MWC_InstallOperation();
}

void FwlMainWindowController::licenseAgreementSheetDidEnd(int returnCode) {
    // The terms sheet has ordered itself out already.
    if (returnCode == FwlLicenseAgreementDialogWindowController::kReturnAgree && !terminating_) {
        MWC_InstallOperation();
    }
}

// The length of the progress bar for a set of downloads: 100 for each software whose file is not
// on disk yet. Three names with one file already present give 200. A file whose presence cannot be
// determined counts as missing.
double
FwlMainWindowController::MWC_DownloadProgressMax(const std::vector<std::string>& names) const {
    double maximum = 0.0;
    for (const std::string& name : names) {
        const std::optional<std::string> file =
            services_.catalogue.downloadFilePathWithUniqueSoftwareName(name);
        std::error_code ec;
        if (!file || !std::filesystem::exists(*file, ec)) {
            maximum += 100.0;
        }
    }
    return maximum;
}

void FwlMainWindowController::MWC_InstallOperation() {
    // A cancel from an earlier chain would otherwise still be seen after the downloads and keep
    // the installs from starting.
    bool_IsRequestCancel = false;
    services_.managers.releaseAuthorization();
    const std::vector<std::string> names = services_.catalogue.downloadUniqueSoftwareNameList();
    // The counters now stand for downloads; MWC_RequestDownloadSoftwareDidFinished sets them anew
    // for the installs.
    int_RequestCount = static_cast<std::int32_t>(names.size());
    int_RequestCompleteCount = 0;
    bool_IsRequestError = false;
    if (int_RequestCount == 0) {
        MWC_ShowAlert(kAlertNothingTicked);
        MWC_EndSheet();
        return;
    }
    const double need = services_.catalogue.necessaryDownloadSoftwareSize(names);
    const std::optional<double> freeSpace = services_.managers.freeDiskSizeInMegabytes();
    // Unknown free space is refused, and so is an exact fit: a need of 500 with 500 free does not
    // pass. The sheet has not been started yet, so there is none to close.
    if (!(freeSpace && need < *freeSpace)) {
        MWC_ShowAlert(kAlertNoSpace);
        return;
    }
    // Range and phase are set before the sheet opens, so it does not appear with the values of an
    // earlier run.
    progressDialog_Controller->setProgressMinValue(0.0);
    progressDialog_Controller->setProgressMaxValue(MWC_DownloadProgressMax(names));
    progressDialog_Controller->setProgressState(kStateDownloading);
    MWC_StartSheet();
    const int alert = mappedAlert(services_.agent.requestToDownloadSoftware(names));
    if (alert != 0) {
        MWC_ShowAlert(alert);
        MWC_EndSheet();
    }
}

void FwlMainWindowController::MWC_RequestDownloadSoftwareDidUpdateProgress(
    const platform::Notification& notification) {
    if (!notification.userInfo) {
        return;
    }
    const auto it = notification.userInfo->find(kDownloadProgressKey);
    // An entry that is missing or not a number is ignored. The value is handed on as an increment,
    // not as a total.
    if (it != notification.userInfo->end() && it->second.isNumber()) {
        progressDialog_Controller->setProgressIncrementValue(it->second.doubleValue());
    }
}

void FwlMainWindowController::MWC_RequestDownloadSoftwareDidFinished(
    const platform::Notification& notification) {
    const std::optional<FwlError> error = MWC_ErrorOf(notification);
    if (error && !bool_IsRequestError) {
        if (const int alert = mappedAlert(error); alert != 0) {
            MWC_StopRequestsWithAlert(alert);
        } else if (error->code == FwlServerAccessErrorCode::kCancelled) {
            // A cancelled download has no alert of its own, but it still ends the whole group: the
            // error flag keeps the installs below from starting.
            services_.agent.cancelAllRequest();
            bool_IsRequestError = true;
        }
        // Any other error: that software has no file and is left out of the installs.
    }
    // The own update consists of a single download, so nothing is counted: a good end goes
    // straight to its installer, a failed one ends the program.
    if (bool_IsOwnSoftwareInstall) {
        if (bool_IsRequestError) {
            MWC_EndSheet();
            MWC_Terminate();
            return;
        }
        const std::optional<FwlError> queued =
            services_.agent.requestToInstallSoftwareWithName(services_.ownUniqueSoftwareName);
        // No error means that the installer is queued; MWC_RequestInstallSoftwareDidFinished then
        // closes the sheet and ends the program.
        if (!queued) {
            return;
        }
        if (const int alert = mappedAlert(queued); alert != 0) {
            MWC_ShowAlert(alert);
        }
        MWC_EndSheet();
        MWC_Terminate();
        return;
    }
    ++int_RequestCompleteCount;
    // Nothing is installed until the last download has ended, whether it succeeded or not.
    if (int_RequestCompleteCount != int_RequestCount) {
        return;
    }
    if (!bool_IsRequestError && !bool_IsRequestCancel) {
        // The list is read anew because it can be shorter than the download list: if one of three
        // downloads left no file, the counters start again at 0 of 2.
        const std::vector<std::string> installs =
            services_.catalogue.installUniqueSoftwareNameList();
        int_RequestCount = static_cast<std::int32_t>(installs.size());
        int_RequestCompleteCount = 0;
        if (installs.empty()) {
            // No download left a file: there is nothing to install and no install will end
            // the sheet, so it ends here.
            MWC_EndSheet();
            return;
        }
        const int alert = mappedAlert(services_.agent.requestToInstallSoftware(installs));
        if (alert != 0) {
            MWC_ShowAlert(alert);
            MWC_EndSheet();
        }
    } else {
        // After an error or a cancel the chain stops here, and counters and flag are cleared for
        // the next press of Install.
        int_RequestCount = 0;
        int_RequestCompleteCount = 0;
        bool_IsRequestError = false;
    }
}

void FwlMainWindowController::MWC_RequestInstallSoftwareDidFinished(
    const platform::Notification& notification) {
    const std::optional<FwlError> error = MWC_ErrorOf(notification);
    if (error && !bool_IsRequestError) {
        // Errors without an alert do not stop the other installs; this one is just counted as
        // ended below.
        if (const int alert = mappedAlert(error); alert != 0) {
            MWC_StopRequestsWithAlert(alert);
        }
    }
    if (bool_IsOwnSoftwareInstall) {
        // The navigator's own installer has been opened; it takes over from here.
        MWC_EndSheet();
        MWC_Terminate();
        return;
    }
    // Done for each ended install and not just for the last, so the table follows the catalogue
    // while the others still run.
    MWC_ReloadTable();
    ++int_RequestCompleteCount;
    if (int_RequestCompleteCount != int_RequestCount) {
        return;
    }
    if (!bool_IsRequestError) {
        // The answer 1 ends the program at once. With any other the user stays, and the sheet
        // closes in the "install done" phase, which refreshes the guide text and the table.
        if (MWC_ShowAlert(kAlertInstalled) == 1) {
            MWC_EndSheet();
            services_.managers.releaseAuthorization();
            MWC_Terminate();
            return;
        }
        progressDialog_Controller->setProgressState(kStateInstallDone);
        MWC_EndSheet();
    } else {
        // The sheet was closed together with the alert, so only the flag is left to clear.
        bool_IsRequestError = false;
    }
    // Reached after errors and when the user stays in the program; the branch that quits has made
    // the same call before it returned.
    services_.managers.releaseAuthorization();
}

void FwlMainWindowController::MWC_CancelProgressDialog(
    const platform::Notification& /*notification*/) {
    // Set before the agent is told, so that an end notice caused by the cancelling already finds
    // the flag and does not start the next step.
    bool_IsRequestCancel = true;
    services_.agent.cancelAllRequest();
    services_.agent.cancelCurrentRequest();
}

// --- sheet ends ---

void FwlMainWindowController::sheetDidEnd(int returnCode) {
    // The phase tells how far the chain had come: 1 means it broke off while the lists were read,
    // 4 that the list is complete, and 6 that the installs are done. An unknown code changes
    // nothing but the sheet flag.
    switch (returnCode) {
    case kStateAccessing:
        MWC_SheetDidEndOfConnecting();
        break;
    case kStateDownloading:
        MWC_SheetDidEndOfDownloading();
        break;
    case kStateInstalling:
        MWC_SheetDidEndOfInstalling();
        break;
    case kStateListDone:
        MWC_SheetDidEndOfGetInfoSuccess();
        break;
    case kStateInstallDone:
        MWC_SheetDidEndOfInstallSuccess();
        break;
    case kStateRCXFileList:
    case kStateFirmwareInformation:
    case kStateRCXDownload:
    case kStateFirmwareVersion:
        MWC_SheetDidEndOfFirmwareUpdater();
        break;
    default:
        break;
    }
    // validateMenuItem keeps the install log menu item disabled until the dialog no longer counts
    // as shown.
    progressDialog_Controller->setShowSheet(false);
}

void FwlMainWindowController::MWC_SheetDidEndOfConnecting() {
    MWC_SetGuideString(kGuideConnectErr);
    MWC_SetInstallButton();
    MWC_ReloadTable();
}

void FwlMainWindowController::MWC_SheetDidEndOfDownloading() {
    // Breaking off a download takes nothing out of the catalogue here, so the guide still speaks
    // of available updates.
    MWC_SetGuideString(kGuideUpDate);
    MWC_SetInstallButton();
    MWC_ReloadTable();
}

void FwlMainWindowController::MWC_SheetDidEndOfInstalling() {
    const std::optional<std::vector<std::string>> names =
        services_.catalogue.uniqueSoftwareNameList();
    // What is left in the catalogue decides the text; an absent list is treated like an empty one.
    MWC_SetGuideString(names && !names->empty() ? kGuideUpDate : kGuideNoUpDate);
    MWC_SetInstallButton();
    MWC_ReloadTable();
}

void FwlMainWindowController::MWC_SheetDidEndOfInstallSuccess() {
    MWC_SheetDidEndOfInstalling();
}

// Sets the window after a finished information chain. An absent list means that no listed software
// applies here, an empty one that nothing is to be updated; otherwise the list is kept, checked
// and sorted before it is offered.
void FwlMainWindowController::MWC_SheetDidEndOfGetInfoSuccess() {
    FwlMainWindowCatalogue& catalogue = services_.catalogue;
    const std::optional<std::vector<std::string>> names = catalogue.uniqueSoftwareNameList();
    if (!names) {
        MWC_SetGuideString(kGuideNotUsed);
    } else if (names->empty()) {
        MWC_SetGuideString(kGuideNoUpDate);
    } else {
        // The list is kept before the check and the names are read again after it, because the
        // check can leave nothing to offer.
        services_.managers.keepSoftwareList();
        catalogue.checkSoftwareInformation();
        const std::optional<std::vector<std::string>> offered = catalogue.uniqueSoftwareNameList();
        if (offered && !offered->empty()) {
            // Ascending by name agrees with the first sort descriptor that awakeFromNib gives the
            // table.
            catalogue.sortSoftwareNameListWithType(FwlSoftwareInfoManager::kSortName, true);
            MWC_SetGuideString(kGuideUpDate);
        } else {
            MWC_SetGuideString(kGuideNoUpDate);
        }
    }
    MWC_SetInstallButton();
    MWC_ReloadTable();
}

void FwlMainWindowController::MWC_SheetDidEndOfFirmwareUpdater() {
    // Nothing new can be shown in the middle of the firmware steps, so only a cancel has an effect
    // here.
    MWC_CancelCheck();
}

// --- the software table ---

std::optional<std::string> FwlMainWindowController::MWC_NameAtRow(std::size_t row) const {
    // Row numbers follow the catalogue's current order and change with sorting and removal. The
    // table methods therefore turn a row into the unique name first and treat an absent name as a
    // row that is gone.
    return services_.catalogue.uniqueSoftwareNameAtIndex(row);
}

std::size_t FwlMainWindowController::numberOfRowsInTableView() const {
    const std::optional<std::vector<std::string>> names =
        services_.catalogue.uniqueSoftwareNameList();
    return names ? names->size() : 0;
}

FwlMainWindowController::TableCell
FwlMainWindowController::tableViewObjectValue(std::string_view column, std::size_t row) const {
    TableCell cell;
    const std::optional<std::string> name = MWC_NameAtRow(row);
    // A row that no longer exists gives a cell without a value instead of failing.
    if (!name) {
        return cell;
    }
    const FwlMainWindowCatalogue& catalogue = services_.catalogue;
    // Keeps an absent text absent, so the table can tell it from an empty one.
    auto text = [](const std::optional<std::string>& value) -> std::optional<platform::Value> {
        if (!value) {
            return std::nullopt;
        }
        return platform::Value(*value);
    };
    if (column == kColumnInstall) {
        cell.value = platform::Value(catalogue.isInstallOptionFlagWithUniqueSoftwareName(*name));
        cell.enabled = catalogue.isEnabledInstallOptionFlagWithUniqueSoftwareName(*name);
    } else if (column == kColumnName) {
        cell.value = text(catalogue.displayNameWithUniqueSoftwareName(*name));
    } else if (column == kColumnVersion) {
        cell.value = text(catalogue.versionWithUniqueSoftwareName(*name));
    } else if (column == kColumnSize) {
        if (const std::optional<std::string> size = catalogue.sizeWithUniqueSoftwareName(*name)) {
            // The unit is added here, so a stored size of "10.0" is shown as "10.0 MB"; an absent
            // size gets no unit either.
            cell.value = platform::Value(*size + " MB");
        }
    }
    return cell;
}

void FwlMainWindowController::tableViewSetObjectValue(const platform::Value& value,
                                                      std::string_view column, std::size_t row) {
    // The tick box is the one column the user can change; edits reported for others are dropped.
    if (column != kColumnInstall) {
        return;
    }
    const std::optional<std::string> name = MWC_NameAtRow(row);
    if (!name) {
        return;
    }
    // The flag is stored first because the button state and the reloaded table are both read back
    // from the catalogue.
    services_.catalogue.setInstallOptionFlag(value.boolValue(), *name);
    MWC_SetInstallButton();
    MWC_ReloadTable();
}

void FwlMainWindowController::tableViewSortDescriptorsDidChange(
    const std::vector<FwlSortDescriptor>& descriptors) {
    if (descriptors.empty()) {
        return;
    }
    // Only the first descriptor counts; the catalogue sorts by one column at a time.
    const FwlSortDescriptor& first = descriptors.front();
    const int type = sortTypeForKey(first.key);
    if (type < 0) {
        return;
    }
    // The selection is remembered by name, since after sorting the same row number may belong to
    // another software.
    std::optional<std::string> selected;
    if (const std::optional<std::size_t> row = view_.selectedRow()) {
        selected = MWC_NameAtRow(*row);
    }
    services_.catalogue.sortSoftwareNameListWithType(type, first.ascending);
    MWC_ReloadTable();
    if (!selected) {
        return;
    }
    const std::optional<std::vector<std::string>> names =
        services_.catalogue.uniqueSoftwareNameList();
    if (!names) {
        return;
    }
    const auto it = std::find(names->begin(), names->end(), *selected);
    // Selects the remembered software at its new row. The reload above read the description for
    // the old row number, so it is read once more for the right one.
    if (it != names->end()) {
        view_.selectRow(static_cast<std::size_t>(it - names->begin()));
        tableViewSelectionDidChange();
    }
}

void FwlMainWindowController::tableViewSelectionDidChange() {
    std::optional<std::string> description;
    if (const std::optional<std::size_t> row = view_.selectedRow()) {
        if (const std::optional<std::string> name = MWC_NameAtRow(*row)) {
            description = services_.catalogue.descriptionWithUniqueSoftwareName(*name);
        }
    }
    // Without a selection, a name or a description the text is cleared, so no description of an
    // earlier selection stays behind.
    view_.setInfoText(description.value_or(std::string()));
}

} // namespace navigator
