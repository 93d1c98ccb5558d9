#pragma once

#include "navigator/workflow/FwlURLLoader.h"
#include "platform/Value.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

class FwlSettingModeManager;
class FwlSignatureVerifier;
class FwlSoftwareInfoManager;

// What the update-list requests read from the rest of the navigator. The standard context is
// the running program's shared managers; tests build their own.
struct FwlListRequestContext {
    // Addresses, log lines and dumps.
    const FwlSettingModeManager* settings = nullptr;
    // Receives the software and model lists and the information files.
    FwlSoftwareInfoManager* catalogue = nullptr;
    std::function<bool()> isNetworkConnecting;
    // The information service's language code; absent without the service.
    std::function<std::optional<std::string>()> languageCode;
    // The user's languages for the information files, upper case, "EN" last.
    std::function<std::vector<std::string>()> preferredLanguages;
    std::size_t bodyLimit = FwlURLLoader::kDefaultBodyLimit;
    // The trusted keys that RCX archives must be signed with; without a verifier every archive
    // is refused.
    std::function<std::shared_ptr<const FwlSignatureVerifier>()> signatureVerifier;

    static FwlListRequestContext standard();
};

// What sets one list apart from the others that go to the same manager (Receiver): where its
// base address is set, how it is read and handed on, and the names it is dumped and logged
// under.
template <class Receiver>
struct FwlListDescription {
    std::string_view errorDomain;
    // The setting that holds the list's base address.
    std::string (FwlSettingModeManager::*baseAddress)() const = nullptr;
    std::optional<platform::Dictionary> (*parse)(std::string_view body) = nullptr;
    void (*handOn)(Receiver& receiver, const platform::Dictionary& map) = nullptr;
    // The file the list is dumped to, and its name in the log's error line.
    std::string_view dumpName;
    const char* logName = "";
};

// The steps the list requests share: checking the network, forming the address and fetching.
namespace FwlListRequestSupport {

// The outcome of fetching one list or file: a body, or the request's error code.
struct Fetched {
    std::optional<std::string> body;
    // Set when there is no body: 1 cancelled, 4 no network or a failed transfer, 5 no address,
    // 7 a body beyond the bound.
    int errorCode = 0;
};

// The list's address: the base address followed by the language code, spaces made "%20";
// absent without a language code or when the result cannot be fetched as an address.
std::optional<std::string> listAddress(const std::string& baseAddress,
                                       const std::optional<std::string>& languageCode);

// Fetches the address (absent: error 5), first checking the network (error 4 without one).
// With writeAccessLine the address is written to the log before the transfer.
Fetched fetch(const FwlListRequestContext& context, const std::optional<std::string>& address,
              const std::atomic<bool>& cancelled, bool writeAccessLine);

// The software and model lists: fetches the list at the base address, parses it (absent: error
// 7), hands the map to the catalogue and dumps it under dumpName. A cancel that comes while
// the map goes in empties the catalogue again. Answers the error code, 0 on success.
int fetchCatalogueList(
    const FwlListRequestContext& context, const std::string& baseAddress,
    const std::atomic<bool>& cancelled,
    const std::function<std::optional<platform::Dictionary>(std::string_view)>& parse,
    const std::function<void(FwlSoftwareInfoManager&, const platform::Dictionary&)>& handOn,
    std::string_view dumpName);

} // namespace FwlListRequestSupport

} // namespace navigator
