#include "core/records/RegRecDocController.h"

#include <algorithm>

RegRecDocController::RegRecDocController(HostProvider host, platform::EventLoop& eventLoop,
                                         platform::Workspace& workspace,
                                         platform::UserFolders folders)
    : mHost(std::move(host)), mEventLoop(eventLoop), mWorkspace(workspace),
      mFolders(std::move(folders)) {}

bool RegRecDocController::openDocument(const std::filesystem::path& file) {
    auto document = std::make_unique<RegRecDoc>(
        RegRecDocServices{mHost ? mHost() : nullptr, mEventLoop, mWorkspace, mFolders});
    RegRecDoc& reader = *document;
    reader.setCloseHandler([this](RegRecDoc& closed) {
        std::erase_if(mDocuments, [&closed](const auto& item) { return item.get() == &closed; });
    });
    mDocuments.push_back(std::move(document));
    return reader.readFromFileWrapper(file);
}
