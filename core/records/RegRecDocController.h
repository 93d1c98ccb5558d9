#pragma once

#include "core/records/RegRecDoc.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The document framework's part for record files: one RegRecDoc per open-file request, read
// at once and kept until it closes itself.
class RegRecDocController {
public:
    // The open message document at the time of each request (null when none is open).
    using HostProvider = std::function<RegRecDocHost*()>;

    RegRecDocController(HostProvider host, platform::EventLoop& eventLoop,
                        platform::Workspace& workspace, platform::UserFolders folders);

    // Opens the record file in a new document. Answers true: reading a record file never
    // reports an error.
    bool openDocument(const std::filesystem::path& file);
    // Documents read but not closed yet.
    std::size_t documentCount() const { return mDocuments.size(); }

private:
    HostProvider mHost;
    platform::EventLoop& mEventLoop;
    platform::Workspace& mWorkspace;
    platform::UserFolders mFolders;
    std::vector<std::unique_ptr<RegRecDoc>> mDocuments;
};
