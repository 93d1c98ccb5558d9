// Arbitrary bytes as an RCX file. Parsing never fails loudly, names come out upper-cased,
// what follows the form feed never changes the result, a model exists only for a valid header
// version and file type, comparisons answer -1, 0 or 1, and no firmware is newer than itself.

#include "navigator/devices/FwlRCXDataModel.h"
#include "navigator/devices/FwlRCXParser.h"
#include "navigator/devices/FwlRCXVersionFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace navigator;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool hasLowerCase(std::string_view text) {
    for (const char c : text) {
        if (c >= 'a' && c <= 'z') {
            return true;
        }
    }
    return false;
}

bool isComparison(int result) {
    return result == -1 || result == 0 || result == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    const auto parsed = FwlRCXParser::parse(data);
    check(parsed.sections.has_value() == (parsed.failure == FwlRCXFailure::None));
    check(FwlRCXParser::parseData(data) == parsed.sections);
    if (parsed.sections) {
        check(!parsed.sections->empty());
        for (const auto& [name, keys] : *parsed.sections) {
            check(!name.empty() && !hasLowerCase(name));
            for (const auto& [key, value] : keys) {
                check(!hasLowerCase(key));
                check(value.find('"') == std::string::npos);
                check(value.find("\r\n") == std::string::npos);
            }
        }
    }

    // Bytes after the form feed are never read.
    if (data.find(FwlRCXParser::kFormFeed) == std::string_view::npos &&
        data.size() < FwlRCXParser::kMaxHeaderSize) {
        const std::string withImage = std::string(data) + '\x0c' + "[B]\r\n1=\"x\"\r\n\xff";
        const auto again = FwlRCXParser::parse(withImage);
        check(again.sections == parsed.sections && again.failure == parsed.failure);
    }

    const auto loaded = FwlRCXDataModel::load(data);
    check(!loaded.model || parsed.sections);
    if (!loaded.model) {
        return 0;
    }
    const FwlRCXDataModel& model = *loaded.model;
    const auto headerVersion = model.value("A", "1");
    const auto fileType = model.value("A", "2");
    check(headerVersion == "2" || headerVersion == "3");
    check((fileType == "8" && model.int_VersionCheckKind() == 0) ||
          (fileType == "11" && model.int_VersionCheckKind() == 1));
    check(model.information() == *parsed.sections);

    const FwlRCXDataModel copy = model;
    check(copy.information() == model.information());

    // Targets: the file's own version, versions of the lengths the fixed rules know, and the
    // tail of the input.
    const std::string_view tail = data.substr(data.size() > 24 ? data.size() - 24 : 0);
    const std::string targets[] = {
        model.firmwareVersion().value_or(""),
        "ABCDEFGHIJKLMNOPQ",
        "GHIJKLMNOPQ",
        "2.10.03",
        std::string(tail),
    };
    for (const auto& target : targets) {
        const int result = model.compareVersion(target);
        check(isComparison(result));
        check(model.explainCompareVersion(target).result == result);
        check(copy.compareVersion(target) == result);
        if (const auto format = model.versionFormat(target)) {
            const auto pieces = FwlRCXVersionFormat::piecesOfVersion(target, *format);
            check(pieces.empty() ||
                  pieces.size() ==
                      FwlRCXVersionFormat::piecesOfVersion("ABCDEFGHIJKLMNOPQ", *format).size());
        }
    }
    if (const auto own = model.firmwareVersion()) {
        check(model.compareVersion(*own) != 1);
    }
    check(isComparison(model.compareVersionWithRCXDataModel(copy)));
    check(model.compareVersionWithRCXDataModel(copy) != 1 || !model.firmwareVersion());
    return 0;
}
