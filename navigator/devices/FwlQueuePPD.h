#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct ppd_file_s;

namespace navigator {

// The PPD file that CUPS hands out for one queue (cupsGetPPD on the server that CUPS_SERVER or
// the client configuration names), opened with the PPD functions. The temporary copy that CUPS
// wrote is deleted when the object goes, and also when the file cannot be opened.
class FwlQueuePPD {
public:
    // Absent when the queue has no PPD or its PPD cannot be opened.
    static std::unique_ptr<FwlQueuePPD> copyWithQueueName(const std::string& queueName);

    ~FwlQueuePPD();
    FwlQueuePPD(const FwlQueuePPD&) = delete;
    FwlQueuePPD& operator=(const FwlQueuePPD&) = delete;

    // The value of the first attribute with this main keyword, whatever its option keyword;
    // absent when there is none.
    std::optional<std::string> attribute(const char* keyword) const;

    const std::filesystem::path& path() const { return path_; }

private:
    FwlQueuePPD(std::filesystem::path path, ppd_file_s* ppd) : path_(std::move(path)), ppd_(ppd) {}

    std::filesystem::path path_;
    ppd_file_s* ppd_;
};

} // namespace navigator
