#pragma once

#include "core/records/RegRecDoc.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace records {

// The document framework's part for record files: one RegRecDoc per open-file request, read
// at once and kept until it closes itself. Files are read in batches: when the outermost
// batch ends, the store is saved once, and only then do the batch's files from the support
// folder go to the Trash.
class RegRecDocController {
public:
    // The open message document at the time of each request (null when none is open).
    using HostProvider = std::function<RegRecDocHost*()>;

    // Files opened while one lives form one batch; batches nest.
    class Batch {
    public:
        explicit Batch(RegRecDocController& controller) : controller_(controller) {
            ++controller_.mBatchDepth;
        }
        ~Batch() { controller_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        RegRecDocController& controller_;
    };

    RegRecDocController(HostProvider host, platform::EventLoop& eventLoop,
                        platform::Workspace& workspace, platform::UserFolders folders);

    // Opens the record file in a new document (a batch of its own unless one is open).
    // Answers true: reading a record file never reports an error.
    bool openDocument(const std::filesystem::path& file);
    // Documents read but not closed yet.
    std::size_t documentCount() const { return mDocuments.size(); }

private:
    void endBatch();

    HostProvider mHost;
    platform::EventLoop& mEventLoop;
    platform::Workspace& mWorkspace;
    platform::UserFolders mFolders;
    std::vector<std::unique_ptr<RegRecDoc>> mDocuments;
    int mBatchDepth = 0;
    std::size_t mReadInBatch = 0;
    std::vector<std::filesystem::path> mToRecycle;
};

} // namespace records
