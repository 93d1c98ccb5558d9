/*
 * Looks up a package's information address in the software catalogue, fetches and parses the file,
 * stores its values in the catalogue and keeps the package if it passes the catalogue's checks.
 * The catalogue is both source and destination, and a cancel may come from another thread
 * meanwhile. The atomic flag is therefore read before the fetch, after the parse and once more
 * after the values went in.
 */
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"

#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

namespace navigator {

void FwlServerAccessRequestSoftwareInformation::execute() {
    namespace Code = FwlServerAccessErrorCode;
    sendStartNotify();
    FwlSoftwareInfoManager* catalogue = context_.catalogue;
    const std::optional<std::string>& name = requestUniqueSoftwareName();
    int errorCode = 0;
    if (cancelled_) {
        errorCode = Code::kCancelled;
    } else {
        std::optional<std::string> address;
        // Without a name or a catalogue the address stays absent; fetch is still called and its
        // error code is taken over like that of a failed transfer.
        if (name && catalogue)
            address = catalogue->informationURLWithUniqueSoftwareName(*name);
        const auto fetched = FwlListRequestSupport::fetch(context_, address, cancelled_, false);
        errorCode = fetched.errorCode;
        if (fetched.body) {
            // Without a language callback the file is parsed for "EN" alone.
            const auto information = FwlUpdateListParsers::parseSoftwareInformationFile(
                *fetched.body, context_.preferredLanguages ? context_.preferredLanguages()
                                                           : std::vector<std::string>{"EN"});
            // Tested before the parse result, so a cancelled request reports kCancelled even when
            // the file was also unreadable.
            if (cancelled_) {
                errorCode = Code::kCancelled;
            } else if (!information) {
                catalogue->removeInsufficientSoftwareInformationWithUniqueSoftwareName(*name);
                errorCode = Code::kBadResponse;
            } else {
                for (const auto& [key, value] : *information)
                    catalogue->addSoftwareInfoValue(value, key, *name);
                // The checks take just the name, so the values must be in the catalogue first. A
                // package that fails one is taken out without an error: errorCode keeps the value
                // from the fetch.
                if (!catalogue->checkSupportOSWithUniqueSoftwareName(*name) ||
                    !catalogue->checkSoftwareVersionWithUniqueSoftwareName(*name) ||
                    !catalogue->checkSoftwareIsOnlyUpdateOrInstallNew(*name)) {
                    catalogue->removeSoftwareInformationWithUniqueSoftwareName(*name);
                } else {
                    catalogue->checkFetchwellIgnoreSetting(*name);
                    catalogue->checkDeviceIDDownlaodAreaRestriction(*name);
                    catalogue->checkPresetSoftwareSetting(*name);
                }
                // A cancel that came while the information went in removes the package again.
                if (cancelled_)
                    catalogue->removeSoftwareInformationWithUniqueSoftwareName(*name);
            }
        }
    }
    if (errorCode != 0) {
        if (context_.settings) {
            context_.settings->writeLog("*** Request Error: Download Software Information [%s][%d]",
                                        name ? name->c_str() : "(null)", errorCode);
        }
        setRequestError(FwlError(std::string(kErrorDomain), errorCode));
    }
    sendEndNotify();
}

void FwlServerAccessRequestSoftwareInformation::cancel() {
    // The flag goes up before the removal, so that execute, if it is still adding values, sees it
    // at its last test and removes the package itself.
    cancelled_ = true;
    if (context_.catalogue && requestUniqueSoftwareName())
        context_.catalogue->removeSoftwareInformationWithUniqueSoftwareName(
            *requestUniqueSoftwareName());
    setRequestError(FwlError(std::string(kErrorDomain), FwlServerAccessErrorCode::kCancelled));
}

} // namespace navigator
