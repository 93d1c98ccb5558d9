/*
 * Provides the network steps behind the update-list requests, with the program's managers reached
 * through a context of pointers and callbacks. fetchCatalogueList() drives a whole list: it forms
 * the address, fetches the body, parses it, hands the map to the catalogue and dumps it. Failures
 * travel as error codes. Cancellation is a flag owned by the caller, read before the work, during
 * the transfer and around the hand-over.
 */
#include "navigator/workflow/requests/FwlListRequestSupport.h"

#include "navigator/workflow/FwlEnvironmentUtility.h"
#include "navigator/workflow/FwlInformationServiceManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/FwlUpdateListParsers.h"
#include "navigator/workflow/NSURLExtension.h"

namespace navigator {

// The callbacks look up their managers when they are called, whereas settings and catalogue are
// resolved here.
FwlListRequestContext FwlListRequestContext::standard() {
    FwlListRequestContext context;
    context.settings = &FwlSettingModeManager::sharedManager();
    context.catalogue = &FwlSoftwareInfoManager::sharedManager();
    context.isNetworkConnecting = [] { return FwlEnvironmentUtility::isNetworkConnecting(); };
    // The service pointer may be null; the language code is then absent and listAddress() yields
    // no address.
    context.languageCode = []() -> std::optional<std::string> {
        const FwlInformationServiceManager* service = FwlInformationServiceManager::sharedManager();
        return service ? service->languageCode() : std::nullopt;
    };
    context.preferredLanguages = [] { return FwlUpdateListParsers::preferredLanguages(); };
    context.signatureVerifier = [] { return FwlSignatureVerifier::navigatorVerifier(); };
    return context;
}

namespace FwlListRequestSupport {

std::optional<std::string> listAddress(const std::string& baseAddress,
                                       const std::optional<std::string>& languageCode) {
    if (!languageCode)
        return std::nullopt;
    auto address = NSURLExtension::replaceSpaceURLWithString(baseAddress + *languageCode);
    if (!address || !FwlURLLoader::isFetchableURL(*address))
        return std::nullopt;
    return address;
}

// The network is checked before the address, so with both missing the answer is kNoConnection. A
// context without a network callback skips that check.
Fetched fetch(const FwlListRequestContext& context, const std::optional<std::string>& address,
              const std::atomic<bool>& cancelled, bool writeAccessLine) {
    namespace Code = FwlServerAccessErrorCode;
    Fetched fetched;
    if (context.isNetworkConnecting && !context.isNetworkConnecting()) {
        fetched.errorCode = Code::kNoConnection;
        return fetched;
    }
    if (!address || !FwlURLLoader::isFetchableURL(*address)) {
        fetched.errorCode = Code::kBadRequest;
        return fetched;
    }
    if (writeAccessLine && context.settings)
        context.settings->writeLog("--- Access:[%s]", address->c_str());
    FwlURLLoader::Options options;
    options.bodyLimit = context.bodyLimit;
    // Captures the caller's flag by reference, so the flag must outlive the transfer.
    options.isCancelled = [&cancelled] { return cancelled.load(); };
    FwlURLLoader::Result result = FwlURLLoader::get(*address, options);
    switch (result.outcome) {
    case FwlURLLoader::Outcome::kBody:
        fetched.body = std::move(result.body);
        break;
    case FwlURLLoader::Outcome::kCancelled:
        fetched.errorCode = Code::kCancelled;
        break;
    case FwlURLLoader::Outcome::kTooLarge:
        fetched.errorCode = Code::kBadResponse;
        break;
    case FwlURLLoader::Outcome::kTransferError:
        fetched.errorCode = Code::kNoConnection;
        break;
    }
    return fetched;
}

int fetchCatalogueList(
    const FwlListRequestContext& context, const std::string& baseAddress,
    const std::atomic<bool>& cancelled,
    const std::function<std::optional<platform::Dictionary>(std::string_view)>& parse,
    const std::function<void(FwlSoftwareInfoManager&, const platform::Dictionary&)>& handOn,
    std::string_view dumpName) {
    if (cancelled) {
        return FwlServerAccessErrorCode::kCancelled;
    }
    // A missing language code is not handled here: it gives an absent address, which fetch() turns
    // into kBadRequest.
    const auto address =
        listAddress(baseAddress, context.languageCode ? context.languageCode() : std::nullopt);
    const Fetched fetched = fetch(context, address, cancelled, true);
    if (!fetched.body) {
        return fetched.errorCode;
    }
    const auto map = parse(*fetched.body);
    if (!map) {
        return FwlServerAccessErrorCode::kBadResponse;
    }
    int errorCode = fetched.errorCode;
    // Parsing takes time, so the flag is read again before the catalogue is touched; a cancel seen
    // here keeps the map out of it.
    if (cancelled) {
        errorCode = FwlServerAccessErrorCode::kCancelled;
    } else if (context.catalogue) {
        handOn(*context.catalogue, *map);
        // The hand-over itself does not see the flag, hence this second look once it is done.
        if (cancelled) {
            context.catalogue->removeAllSoftwareInformation();
        }
    }
    // Reached after a cancel too, so a list that was parsed is dumped even if the catalogue did
    // not get it.
    if (context.settings) {
        context.settings->writeInfoToFile(*map, dumpName);
    }
    return errorCode;
}

} // namespace FwlListRequestSupport

} // namespace navigator
