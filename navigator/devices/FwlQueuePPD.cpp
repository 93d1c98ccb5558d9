#include "navigator/devices/FwlQueuePPD.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <system_error>

// CUPS marks its PPD functions deprecated in favour of its destination information calls, which
// do not expose a driver's own attributes (such as the 1284 device ID of the maker's driver).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace navigator {

namespace {

void removeTemporaryCopy(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

std::unique_ptr<FwlQueuePPD> FwlQueuePPD::copyWithQueueName(const std::string& queueName) {
    if (queueName.empty())
        return nullptr;
    // The returned name lives in a per-thread buffer of CUPS: copy it at once.
    const char* fileName = cupsGetPPD(queueName.c_str());
    if (!fileName || !*fileName)
        return nullptr;
    std::filesystem::path path(fileName);
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) {
        removeTemporaryCopy(path);
        return nullptr;
    }
    return std::unique_ptr<FwlQueuePPD>(new FwlQueuePPD(std::move(path), ppd));
}

FwlQueuePPD::~FwlQueuePPD() {
    ppdClose(ppd_);
    removeTemporaryCopy(path_);
}

std::optional<std::string> FwlQueuePPD::attribute(const char* keyword) const {
    const ppd_attr_t* attr = ppdFindAttr(ppd_, keyword, nullptr);
    if (!attr || !attr->value)
        return std::nullopt;
    return std::string(attr->value);
}

} // namespace navigator
