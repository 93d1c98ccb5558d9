#pragma once

#include "navigator/workflow/FwlAlertPanelManager.h"
#include "navigator/workflow/FwlHeadlessAlertPresenter.h"
#include "navigator/workflow/FwlHeadlessMainWindowView.h"
#include "navigator/workflow/FwlMainWindowController.h"
#include "platform/EventLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace navigator {

// `fetchwell --list-updates [--json]`: the main window controller's information chain with a
// headless window, then the list it would show printed on the output stream. Running the
// command is the consent that alert 1000 asks for; every other alert goes to the error stream.
class FwlUpdateListCommand {
public:
    static constexpr std::string_view kListUpdatesFlag = "--list-updates";
    static constexpr std::string_view kJSONFlag = "--json";

    static constexpr int kExitOffered = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitNoUpdate = 2;
    static constexpr int kExitNotUsed = 3;
    static constexpr int kExitUsage = 64;

    enum class Format { Text, JSON };

    // The command line after the program's name. Absent when it asks for no listing (the
    // window runs); otherwise the format, or an error text for a bad command line.
    struct ParsedArguments {
        Format format = Format::Text;
        std::optional<std::string> error;
    };
    static std::optional<ParsedArguments> parseArguments(const std::vector<std::string>& args);
    static std::string usage();

    // The exit status of a finished chain from the guide line it left.
    static int exitStatusForGuide(const FwlLocalizer& localizer,
                                  const std::optional<std::string>& guide);

    struct Services {
        const FwlLocalizer& localizer;
        const FwlSettingModeManager& settings;
        FwlMainWindowAgent& agent;
        FwlMainWindowCatalogue& catalogue;
        FwlMainWindowManagers& managers;
        platform::NotificationCenter& center;
        platform::EventLoop& eventLoop;
        // True while no request is queued or running.
        std::function<bool()> isAgentIdle;
        std::optional<std::filesystem::path> licenseFile;
        std::filesystem::path downloadFolder;
        std::string displayName;
        std::optional<std::string> ownUniqueSoftwareName;
        std::ostream& out;
        std::ostream& errors;
        // Called once with the exit status when the listing is over.
        std::function<void(int status)> finished;
    };

    FwlUpdateListCommand(Services services, Format format);
    ~FwlUpdateListCommand();
    FwlUpdateListCommand(const FwlUpdateListCommand&) = delete;
    FwlUpdateListCommand& operator=(const FwlUpdateListCommand&) = delete;

    // Sets the controller up and starts the chain on the next turn of the loop.
    void start();

    // The exit status once finished.
    std::optional<int> exitStatus() const { return status_; }
    FwlMainWindowController& controller() { return *controller_; }
    const FwlHeadlessMainWindowView& view() const { return view_; }

    // How often the end of the chain (no request left) is looked for.
    static constexpr double kIdlePollSeconds = 0.005;

private:
    void launch();
    void checkFinished();
    void finish(int status);

    Services services_;
    Format format_;
    FwlHeadlessMainWindowView view_;
    FwlHeadlessAlertPresenter presenter_;
    FwlAlertPanelManager alerts_;
    std::unique_ptr<FwlMainWindowController> controller_;
    bool terminated_ = false;
    // A list request ended with an error the window shows no alert for (an HTTP error, a
    // body that is no list): the listing still counts the run as failed.
    std::optional<std::string> listError_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;
    std::optional<int> status_;
};

} // namespace navigator
