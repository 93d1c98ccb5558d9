#pragma once

#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlLicenseAgreementDialogWindowController.h"
#include "navigator/workflow/FwlLocalizer.h"
#include "navigator/workflow/FwlMainWindowServices.h"
#include "navigator/workflow/FwlMainWindowView.h"
#include "navigator/workflow/FwlProgressDialogController.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The navigator's main window controller and the single driver of its work: at launch it runs
// the chain of server requests (software list, model list, RCX file list, firmware
// information, firmware versions, RCX downloads, software information) and shows the
// catalogue as a table with check boxes; Install downloads and installs the ticked software,
// or the navigator itself first when the server offers a newer one. Main thread only: the
// chain lives in the handlers of the requests' end notifications, which the worker delivers
// on the main thread one at a time.
class FwlMainWindowController {
public:
    // The window's saved frame in the user defaults.
    static constexpr std::string_view kWindowFrameKey = "NSWindow Frame MainWindow";

    static constexpr std::string_view kGuideConnectErr = "Main.Message.ConnectErr";
    static constexpr std::string_view kGuideUpDate = "Main.Message.UpDate";
    static constexpr std::string_view kGuideNoUpDate = "Main.Message.NoUpDate";
    static constexpr std::string_view kGuideNotUsed = "Main.Message.NotUsed";

    static constexpr std::string_view kTestServerTitleSuffix = " - Test Server Access";

    // Table column identifiers.
    static constexpr std::string_view kColumnInstall = "install";
    static constexpr std::string_view kColumnName = "name";
    static constexpr std::string_view kColumnVersion = "version";
    static constexpr std::string_view kColumnSize = "size";

    // Menu actions.
    static constexpr std::string_view kActionInstallLog = "open_InstallLog:";
    static constexpr std::string_view kActionTerminate = "terminate_Application:";

    // Posted by the download request on the main thread while a file arrives; its user
    // information holds the current file's percentage under kDownloadProgressKey.
    static constexpr std::string_view kDownloadProgressNotification =
        "FwlServerAccessRequestDownloadSoftwareDidUpdateProgress";
    // User information key of the download progress notification.
    static constexpr std::string_view kDownloadProgressKey = "download progress";

    struct Services {
        FwlMainWindowView& view;
        const FwlLocalizer& localizer;
        const FwlAlertPanelManager& alerts;
        const FwlSettingModeManager& settings;
        FwlMainWindowAgent& agent;
        FwlMainWindowCatalogue& catalogue;
        FwlMainWindowManagers& managers;
        platform::NotificationCenter& center;
        // Where the window's frame is kept; null = no saved frame.
        const platform::UserDefaults* userDefaults = nullptr;
        // Asks the application to end; the program then calls applicationWillTerminate.
        std::function<void()> terminate;
        // The "License" "html" resource; absent when missing.
        std::optional<std::filesystem::path> licenseFile;
        // The agent's download folder, resolved under the system root.
        std::filesystem::path downloadFolder;
        // The application's display name (window title, menus).
        std::string displayName;
        // The "Bundle name" value without its extension: the navigator's own package.
        std::optional<std::string> ownUniqueSoftwareName;
    };

    // One cell of the software table: its value (absent = none) and whether it is enabled.
    struct TableCell {
        std::optional<platform::Value> value;
        bool enabled = true;
    };

    // Creates the two sheets and points the terms sheet at the "License" page; without that
    // page alert 5000 is shown and the application is asked to end (isTerminating()).
    explicit FwlMainWindowController(Services services);
    ~FwlMainWindowController();
    FwlMainWindowController(const FwlMainWindowController&) = delete;
    FwlMainWindowController& operator=(const FwlMainWindowController&) = delete;

    // Table sorting set-up, then menu, window and table localisation.
    void awakeFromNib();
    // Start-up checks, then the information chain.
    void applicationDidFinishLaunching();
    // Stops observing, writes the usage log and removes the download folder (not during the
    // navigator's own update, whose installer is still in it).
    void applicationWillTerminate();
    void windowWillClose();
    // Whether a menu item with this action is enabled.
    bool validateMenuItem(std::string_view action) const;

    // The software table's data source and delegate.
    std::size_t numberOfRowsInTableView() const;
    TableCell tableViewObjectValue(std::string_view column, std::size_t row) const;
    void tableViewSetObjectValue(const platform::Value& value, std::string_view column,
                                 std::size_t row);
    void tableViewSortDescriptorsDidChange(const std::vector<FwlSortDescriptor>& descriptors);
    void tableViewSelectionDidChange();

    void push_Install();
    void push_Close();
    void terminate_Application();

    // The progress sheet ended; the return code is its phase at that moment.
    void sheetDidEnd(int returnCode);
    // The terms sheet ended: 1 agreed, 0 declined.
    void licenseAgreementSheetDidEnd(int returnCode);

    // The two sheets (the program's views drive them; tests read them).
    FwlProgressDialogController& progressDialogController() { return *progressDialog_Controller; }
    FwlLicenseAgreementDialogWindowController& licenseAgreementDialogController() {
        return *licenseAgreementDialogWindow_Controller;
    }

    // True once the controller has asked the application to end.
    bool isTerminating() const { return terminating_; }
    bool isOwnSoftwareInstall() const { return bool_IsOwnSoftwareInstall; }
    bool isRequestCancel() const { return bool_IsRequestCancel; }

    // 100 for each name not yet downloaded (no file path, or no file there).
    double MWC_DownloadProgressMax(const std::vector<std::string>& names) const;

private:
    void MWC_LocalizeMenuItems();
    void MWC_LocalizeWindowItems();
    void MWC_LocalizeTableViewItems();
    void MWC_AddNotifications();
    void MWC_RemoveNotifications();
    void MWC_StartConnection();
    void MWC_SetGuideString(std::string_view key);
    void MWC_SetInstallButton();
    void MWC_SheetDidEndOfConnecting();
    void MWC_SheetDidEndOfDownloading();
    void MWC_SheetDidEndOfInstalling();
    void MWC_SheetDidEndOfGetInfoSuccess();
    void MWC_SheetDidEndOfInstallSuccess();
    void MWC_SheetDidEndOfFirmwareUpdater();
    void MWC_RemoveTempFolder();
    void MWC_RequestSoftwareInformation();
    void MWC_RequestDownloadRCXFile();
    // One more request of a fan-out has ended: true when it was the last one counted. After a
    // cancel the pair is cleared and nothing follows.
    bool MWC_FanOutEnded(std::int32_t& requestCount, std::int32_t& completeCount);
    void MWC_InstallOperation();
    void MWC_PreparationLicenseAgreement();

    // Notification handlers.
    void MWC_RequestSoftwareListDidFinished(const platform::Notification& notification);
    void MWC_RequestModelListDidFinished(const platform::Notification& notification);
    void MWC_RequestRCXFileListDidEndNotification(const platform::Notification& notification);
    void
    MWC_RequestFirmwareInformationDidEndNotification(const platform::Notification& notification);
    void MWC_RequestInstallFirmwareVersionAccessDidEndNotification(
        const platform::Notification& notification);
    void MWC_RequestDownloadRCXFileDidEndNotification(const platform::Notification& notification);
    void MWC_RequestSoftwareInformationDidFinished(const platform::Notification& notification);
    void MWC_RequestDownloadSoftwareDidFinished(const platform::Notification& notification);
    void MWC_RequestInstallSoftwareDidFinished(const platform::Notification& notification);
    void MWC_RequestDownloadSoftwareDidUpdateProgress(const platform::Notification& notification);
    void MWC_CancelProgressDialog(const platform::Notification& notification);

    // Helpers.
    int MWC_ShowAlert(int code);
    void MWC_EndSheet();
    void MWC_StartSheet();
    void MWC_Terminate();
    void MWC_ReloadTable();
    // Guide ConnectErr, catalogue emptied, table reloaded.
    void MWC_ConnectionErrorReset();
    // The connection-error reset when the user cancelled.
    void MWC_CancelCheck();
    // The alert of a request's error, if it has one: shown, sheet ended, 3000 resets. Answers
    // the alert, 0 for none.
    int MWC_ShowRequestAlert(const std::optional<FwlError>& error);
    // An ended request's error with this alert: shown, sheet ended, the queued requests
    // cancelled and the error kept, so the run's later ends report nothing more.
    void MWC_StopRequestsWithAlert(int alert);
    // The alert of an ended list request's error (MWC_ShowRequestAlert), or the list done.
    void MWC_ListRequestFailed(const std::optional<FwlError>& error);
    std::optional<std::string> MWC_NameAtRow(std::size_t row) const;
    static std::optional<FwlError> MWC_ErrorOf(const platform::Notification& notification);

    Services services_;
    FwlMainWindowView& view_;
    std::unique_ptr<FwlProgressDialogController> progressDialog_Controller;
    std::unique_ptr<FwlLicenseAgreementDialogWindowController>
        licenseAgreementDialogWindow_Controller;

    std::int32_t int_RequestCount = 0;
    std::int32_t int_RequestCompleteCount = 0;
    std::int32_t int_FirmwareVersionRequestCount = 0;
    std::int32_t int_FirmwareVersionRequestCompleteCount = 0;
    std::int32_t int_RCXFileDownloadRequestCount = 0;
    std::int32_t int_RCXFileDownloadRequestCompleteCount = 0;
    bool bool_IsRequestError = false;
    bool bool_IsOwnSoftwareInstall = false;
    bool bool_IsRequestCancel = false;

    bool terminating_ = false;
    bool terminated_ = false;
    std::vector<platform::NotificationCenter::ObserverId> observers_;
};

} // namespace navigator
