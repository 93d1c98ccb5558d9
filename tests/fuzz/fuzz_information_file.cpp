// Arbitrary bytes as a package's information file (a property list). The parse never
// crashes, and what it accepts holds the four keys the catalogue needs, with the description
// reduced to one text and "SupportOS" folded into the top level once.

#include "navigator/workflow/FwlUpdateListParsers.h"
#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace navigator;

namespace {

// Whether the file's own "SupportOS" dictionary holds a "SupportOS" dictionary: folding the
// outer one then brings the inner one to the top level.
bool supportOSHoldsAnother(std::string_view body) {
    const auto plist = platform::PropertyList::parse(body);
    if (!plist || !plist->isDictionary())
        return false;
    const platform::Dictionary& top = *plist->asDictionary();
    const auto outer = top.find("SupportOS");
    if (outer == top.end() || !outer->second.isDictionary())
        return false;
    const platform::Dictionary& folded = *outer->second.asDictionary();
    const auto inner = folded.find("SupportOS");
    return inner != folded.end() && inner->second.isDictionary();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto parsed = FwlUpdateListParsers::parseSoftwareInformationFile(body, {"JA", "EN"});
    if (parsed) {
        for (const char* key :
             {"ApplicationName", "InstallFolderPath", "MinimumOS", "ApplicationDescription"}) {
            if (!parsed->contains(key))
                std::abort();
        }
        if (parsed->contains("SupportOS") && parsed->at("SupportOS").isDictionary() &&
            !supportOSHoldsAnother(body))
            std::abort();
    }
    return 0;
}
