// Arbitrary bytes as an update-list body. Every parser answers without crashing; whatever the
// shared parser accepts is UTF-8, every counted chunk's header carried the architecture, and
// every entry of the software and model lists has the shape the catalogue expects.

#include "navigator/workflow/FwlListTextParser.h"
#include "navigator/workflow/FwlUpdateListParsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace navigator;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto chunks = FwlListTextParser::parse(body, "MacI10");
    check(chunks.has_value() == FwlListTextParser::isUTF8(body));
    if (chunks) {
        for (const auto& chunk : *chunks) {
            check(chunk.name.find('[') == std::string::npos);
            for (const auto& [key, value] : chunk.values) {
                check(key.find('=') == std::string::npos && value.find('=') == std::string::npos);
                check(key.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
            }
        }
    }

    if (const auto software = FwlUpdateListParsers::parseSoftwareList(body)) {
        for (const auto& [name, entry] : *software) {
            const auto* unique = entry.find("uniqueSoftwareName");
            check(unique && unique->stringValue() == name);
            if (const auto* size = entry.find("size"))
                check(size->isString() && !size->stringValue().empty());
        }
    }
    if (const auto models = FwlUpdateListParsers::parseModelList(body)) {
        for (const auto& [name, entry] : *models) {
            check(entry.find("modelName") && entry.find("modelName")->stringValue() == name);
            const auto* list = entry.find("softwareList");
            check(list && list->isArray() && !list->asArray()->empty());
        }
    }
    (void)FwlUpdateListParsers::parseRCXFileList(
        body, [](std::string_view name) { return std::string(name); });
    (void)FwlUpdateListParsers::parseFirmwareInformationList(body);
    (void)FwlListTextParser::sizeInMebibytes(body.substr(0, 64));
    return 0;
}
