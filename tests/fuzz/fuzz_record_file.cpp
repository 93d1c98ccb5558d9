// Arbitrary bytes as a registration record file dropped into the support folder. Reading
// always succeeds, the document closes after one second, the file leaves the support folder,
// at most one record and one FileInfo are made, a record carries the user's id, and the
// store still writes out and reads back to the same file.

#include "core/records/RegRecDocController.h"
#include "core/records/RegRecDocHost.h"
#include "core/store/Channel.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/RegRecord.h"
#include "core/store/StoreFile.h"
#include "core/store/TextCompare.h"
#include "core/store/Topic.h"
#include "core/store/VantleModel.h"
#include "tests/support/ManualEventLoop.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace records;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUserID = "0A1B2C3D-0000-4000-8000-00000000ABCD";

class FuzzHost : public RegRecDocHost {
public:
    explicit FuzzHost(store::ManagedObjectContext& context) : context_(context) {}
    store::ManagedObjectContext& managedObjectContext() override { return context_; }
    std::string userUuid() override { return kUserID; }
    bool isClientApplication() const override { return true; }
    store::Message* addMessage(const platform::Dictionary& message,
                               const std::string& forChannel) override {
        const auto channels = context_.executeFetchRequest({"Channel", {}, {}});
        store::Message* added = nullptr;
        for (auto* object : channels.value()) {
            auto* channel = dynamic_cast<store::Channel*>(object);
            if (store::equalsIgnoringCase(channel->valueForKey("mfgr").stringValue(), forChannel)) {
                added = channel->addMessage(message);
            }
        }
        return added;
    }
    void clearAllFilterCaches() override {}
    void reloadChannelBrowser() override {}
    void checkForNewChannelsOrTopics() override {}
    bool saveRecords() override { return true; }

private:
    store::ManagedObjectContext& context_;
};

// Recycling just removes the file, so that the scratch folder stays small.
class RemovingWorkspace : public platform::Workspace {
public:
    bool openURL(const std::string&) override { return false; }
    bool launchApplication(const fs::path&) override { return false; }
    std::vector<fs::path> recycleFiles(const std::vector<fs::path>& files) override {
        for (const auto& file : files) {
            std::error_code ec;
            fs::remove(file, ec);
        }
        return files;
    }
};

// One scratch home for the whole run, removed at exit.
const fs::path& scratchHome() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-record-file-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        fs::create_directories(fs::path(pattern) / "data" / "Vantle");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(home, ec);
        });
        return fs::path(pattern);
    }();
    return home;
}

std::size_t countOf(const store::ManagedObjectContext& context, const std::string& entity) {
    return context.executeFetchRequest({entity, {}, {}})->size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& home = scratchHome();
    const platform::UserFolders folders(home, home / "data", home / "config");
    const fs::path file = home / "data" / "Vantle" / "fuzz.vantlerec";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    store::ManagedObjectContext context(store::vantleModel());
    auto* channel = context.insertNew<store::Channel>("Channel");
    channel->setValueForKey(platform::Value("DEMO"), "mfgr");
    auto* topic = context.insertNew<store::Topic>("Topic");
    topic->setValueForKey(platform::Value("news"), "topic");
    topic->setToOne("toChannel", channel);

    FuzzHost host(context);
    platform::ManualEventLoop loop;
    RemovingWorkspace workspace;
    RegRecDocController controller([&host] { return &host; }, loop, workspace, folders);

    if (!controller.openDocument(file)) {
        __builtin_trap();
    }
    loop.advance(1.0);
    if (controller.documentCount() != 0 || fs::exists(file)) {
        __builtin_trap();
    }

    const auto records = context.executeFetchRequest({"RegRecord", {}, {}});
    if (records->size() > 1 || countOf(context, "FileInfo") > 1 ||
        countOf(context, "FileInfo") < records->size()) {
        __builtin_trap();
    }
    for (auto* object : *records) {
        auto* record = dynamic_cast<store::RegRecord*>(object);
        if (!record->valueForKey("mfgr").isNull() &&
            record->valueForKey("USID") != platform::Value(kUserID)) {
            __builtin_trap();
        }
    }

    const std::string written = store::StoreFile::serialize(context);
    store::ManagedObjectContext reread(store::vantleModel());
    if (store::StoreFile::parse(written, reread) || reread.objectCount() != context.objectCount() ||
        store::StoreFile::serialize(reread) != written) {
        __builtin_trap();
    }
    return 0;
}
