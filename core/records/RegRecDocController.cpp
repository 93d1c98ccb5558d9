/*
 * Opens record files, each in a document held here until its close handler erases it. A document
 * reads its file at once and may put the path in mToRecycle; when the outermost batch ends, the
 * store is saved and those files go to the Trash. Nested batches share one depth counter, so inner
 * ones do no saving.
 */
#include "core/records/RegRecDocController.h"

#include "core/records/RegRecDocHost.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/LogFormat.h"

#include <algorithm>

namespace records {

RegRecDocController::RegRecDocController(HostProvider host, platform::EventLoop& eventLoop,
                                         platform::Workspace& workspace,
                                         platform::UserFolders folders)
    : mHost(std::move(host)), mEventLoop(eventLoop), mWorkspace(workspace),
      mFolders(std::move(folders)) {}

bool RegRecDocController::openDocument(const std::filesystem::path& file) {
    // Declared first, so it is destroyed after the read. Inside an outer batch the depth goes from
    // 1 to 2 and back to 1, and the save waits.
    Batch batch(*this);
    RegRecDocServices services{mHost ? mHost() : nullptr, mEventLoop, mWorkspace, mFolders};
    services.recycleAfterSave = [this](const std::filesystem::path& read) {
        mToRecycle.push_back(read);
    };
    auto document = std::make_unique<RegRecDoc>(std::move(services));
    RegRecDoc& reader = *document;
    reader.setCloseHandler([this](RegRecDoc& closed) {
        std::erase_if(mDocuments, [&closed](const auto& item) { return item.get() == &closed; });
    });
    mDocuments.push_back(std::move(document));
    ++mReadInBatch;
    return reader.readFromFileWrapper(file);
}

void RegRecDocController::endBatch() {
    if (--mBatchDepth > 0 || mReadInBatch == 0) {
        return;
    }
    mReadInBatch = 0;
    std::vector<std::filesystem::path> files = std::move(mToRecycle);
    // A moved-from vector has an unspecified state, so it is emptied for the next batch.
    mToRecycle.clear();
    RegRecDocHost* host = mHost ? mHost() : nullptr;
    // The save is tried even with no file to recycle, because files that stay in place may have
    // added records too.
    if (host == nullptr || !host->saveRecords()) {
        if (!files.empty()) {
            platform::Log::write(platform::formatLog(
                "The store was not saved; %@ record files stay in the support folder",
                files.size()));
        }
        return;
    }
    DebugLog("Saved the store after reading record files; %@ go to the Trash", files.size());
    if (!files.empty()) {
        mWorkspace.recycleFiles(files);
    }
}

} // namespace records
