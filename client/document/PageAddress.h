#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace client {

// Whether the web view may load an address that came from the store or a page: http and https
// pages, the client's own resources (qrc:) and about:blank. Anything else (javascript:, data:,
// file:, other schemes, text that is no address) could run a channel publisher's script in
// whatever page the view holds, or read local files, and is refused.
bool isLoadablePageAddress(std::string_view address);

// Whether a channel's small icon may be fetched from the address: http and https only.
bool isFetchableIconAddress(std::string_view address);

// A file URL for a local path: "file://" and the path's UTF-8 bytes, with every byte that may
// not stand in a URL path escaped (so "#", "?" and "%" in a folder name stay part of the path).
std::string fileURLForPath(const std::filesystem::path& path);

} // namespace client
