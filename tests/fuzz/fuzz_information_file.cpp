// Arbitrary bytes as a package's information file (a property list). The parse never
// crashes, and what it accepts holds the four keys the catalogue needs, with the description
// reduced to one text.

#include "navigator/workflow/FwlUpdateListParsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto parsed = FwlUpdateListParsers::parseSoftwareInformationFile(body, {"JA", "EN"});
    if (parsed) {
        for (const char* key :
             {"ApplicationName", "InstallFolderPath", "MinimumOS", "ApplicationDescription"}) {
            if (!parsed->contains(key))
                std::abort();
        }
        if (parsed->contains("SupportOS") && parsed->at("SupportOS").isDictionary())
            std::abort();
    }
    return 0;
}
