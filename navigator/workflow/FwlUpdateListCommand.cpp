/*
 * Lists the available updates on the command line by driving the main window controller with a
 * stand-alone view and an alert presenter that already holds the consent answer. After start, the
 * controller is launched from the event loop and the agent is polled until it is idle. The outcome
 * is then read from the guide text the controller left in the view, corrected by any error seen in
 * the list notifications, and turned into printed entries and an exit status.
 */
#include "navigator/workflow/FwlUpdateListCommand.h"

#include "navigator/workflow/FwlServerAccessRequest.h"
#include "navigator/workflow/FwlUpdateListPrinter.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"

#include <algorithm>

namespace navigator {

namespace {

constexpr int kConsentAlert = 1000;

} // namespace

std::optional<FwlUpdateListCommand::ParsedArguments>
FwlUpdateListCommand::parseArguments(const std::vector<std::string>& args) {
    const bool listing = std::find(args.begin(), args.end(), kListUpdatesFlag) != args.end();
    const bool json = std::find(args.begin(), args.end(), kJSONFlag) != args.end();
    // With neither option present the arguments are not for this command, so even unknown ones
    // give no error here.
    if (!listing && !json) {
        return std::nullopt;
    }
    ParsedArguments parsed;
    // The format is set before any error is, so a caller receiving an error still knows which form
    // was asked for.
    parsed.format = json ? Format::JSON : Format::Text;
    if (!listing) {
        parsed.error = std::string(kJSONFlag) + " needs " + std::string(kListUpdatesFlag);
        return parsed;
    }
    int listingCount = 0;
    int jsonCount = 0;
    for (const std::string& arg : args) {
        if (arg == kListUpdatesFlag) {
            ++listingCount;
        } else if (arg == kJSONFlag) {
            ++jsonCount;
        } else {
            // The first unknown argument ends the scan, so it is reported in preference to a
            // repeated option.
            parsed.error = "unknown argument '" + arg + "'";
            return parsed;
        }
    }
    if (listingCount > 1 || jsonCount > 1) {
        parsed.error = "an option is given twice";
    }
    return parsed;
}

std::string FwlUpdateListCommand::usage() {
    return "usage: fetchwell [--list-updates [--json]]";
}

// The guide is matched by its localized text, so the localizer must give the same strings the
// controller displayed. An absent or unrecognised guide counts as failure.
int FwlUpdateListCommand::exitStatusForGuide(const FwlLocalizer& localizer,
                                             const std::optional<std::string>& guide) {
    if (!guide) {
        return kExitFailed;
    }
    // The connection error first: its text wins should two keys share one.
    if (*guide == localizer.localizedString(FwlMainWindowController::kGuideConnectErr)) {
        return kExitFailed;
    }
    if (*guide == localizer.localizedString(FwlMainWindowController::kGuideUpDate)) {
        return kExitOffered;
    }
    if (*guide == localizer.localizedString(FwlMainWindowController::kGuideNoUpDate)) {
        return kExitNoUpdate;
    }
    if (*guide == localizer.localizedString(FwlMainWindowController::kGuideNotUsed)) {
        return kExitNotUsed;
    }
    return kExitFailed;
}

FwlUpdateListCommand::FwlUpdateListCommand(Services services, Format format)
    : services_(std::move(services)), format_(format), presenter_(services_.errors, std::nullopt),
      alerts_(services_.localizer, presenter_, services_.displayName) {
    // The one question the command line has answered: may the server be contacted.
    presenter_.setConsented(alerts_.panelContent(kConsentAlert));
    // The fields are filled by position, so their order must follow the Services declaration. The
    // terminate callback only sets a flag, which checkFinished later turns into a status.
    controller_ = std::make_unique<FwlMainWindowController>(FwlMainWindowController::Services{
        view_,
        services_.localizer,
        alerts_,
        services_.settings,
        services_.agent,
        services_.catalogue,
        services_.managers,
        services_.center,
        nullptr,
        [this] { terminated_ = true; },
        services_.licenseFile,
        services_.downloadFolder,
        services_.displayName,
        services_.ownUniqueSoftwareName,
    });
}

FwlUpdateListCommand::~FwlUpdateListCommand() {
    // The observers capture this object, so they must be gone before it is.
    for (const platform::NotificationCenter::ObserverId id : observers_) {
        services_.center.removeObserver(id);
    }
}

void FwlUpdateListCommand::start() {
    controller_->awakeFromNib();
    // The controller may already give up while waking; finish then reports the failure from within
    // start, and nothing is scheduled.
    if (controller_->isTerminating()) {
        finish(kExitFailed);
        return;
    }
    for (const std::string_view name :
         {FwlServerAccessRequestSoftwareList::kEndNotificationName,
          FwlServerAccessRequestModelList::kEndNotificationName,
          FwlServerAccessRequestSoftwareInformation::kEndNotificationName}) {
        observers_.push_back(services_.center.addObserver(
            std::string(name), [this, name](const platform::Notification& notification) {
                // Only the first error is kept, and a notification without an error entry changes
                // nothing.
                if (listError_ || !notification.userInfo) {
                    return;
                }
                const auto it = notification.userInfo->find(FwlServerAccessRequest::kErrorKey);
                if (it == notification.userInfo->end()) {
                    return;
                }
                const std::optional<FwlError> error = FwlError::fromValue(it->second);
                // An error value that cannot be decoded still counts as an error, so the run is
                // not taken for a clean "no update".
                listError_ = std::string(name) + " error " +
                             (error ? error->domain + " " + std::to_string(error->code)
                                    : std::string("(unreadable)"));
            }));
    }
    // The scheduled calls capture this object, so it must stay alive until the finished callback
    // has run.
    services_.eventLoop.scheduleAfter(0, [this] { launch(); });
}

void FwlUpdateListCommand::launch() {
    controller_->applicationDidFinishLaunching();
    checkFinished();
}

void FwlUpdateListCommand::checkFinished() {
    if (status_) {
        return;
    }
    // The controller asked to end (an alert said so): there is no list.
    if (terminated_) {
        finish(kExitFailed);
        return;
    }
    // The chain moves on only from the end of a request, so with none left it is over.
    if (services_.isAgentIdle && !services_.isAgentIdle()) {
        services_.eventLoop.scheduleAfter(kIdlePollSeconds, [this] { checkFinished(); });
        return;
    }
    int status = exitStatusForGuide(services_.localizer, view_.guideString());
    // A failed list request makes "no update" or "not used" unreliable, so these become failures
    // with the reason on the error stream. An offered status stands, since there are packages to
    // show.
    if (listError_ && status != kExitOffered && status != kExitFailed) {
        services_.errors << "fetchwell: " << *listError_ << '\n';
        status = kExitFailed;
    }
    finish(status);
}

void FwlUpdateListCommand::finish(int status) {
    // The first status wins; later calls neither print again nor notify again.
    if (status_) {
        return;
    }
    // Set before printing and before the callback, so a call back into checkFinished or finish
    // from there returns at once.
    status_ = status;
    // After a connection error the table shows nothing reliable, so nothing is printed.
    if (status != kExitFailed) {
        const std::vector<FwlUpdateListEntry> entries =
            FwlUpdateListPrinter::entries(*controller_, services_.catalogue);
        if (format_ == Format::JSON) {
            FwlUpdateListPrinter::printJSON(services_.out, entries);
        } else {
            FwlUpdateListPrinter::printText(services_.out, entries);
        }
    }
    // Comes last, so the list is already written to the output when the owner learns the status.
    if (services_.finished) {
        services_.finished(status);
    }
}

} // namespace navigator
