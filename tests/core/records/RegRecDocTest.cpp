#include "core/records/RegRecDoc.h"

#include "core/records/RegRecDocController.h"
#include "core/records/RegRecDocHost.h"
#include "core/store/Message.h"
#include "core/store/TextCompare.h"
#include "platform/Trash.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/StoreTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace records;

namespace {

namespace fs = std::filesystem;
using platform::Value;
using platform::testing::readText;
using platform::testing::TempDir;
using platform::testing::writeText;
using Fields = std::map<std::string, std::string>;

constexpr const char* kUserID = "0A1B2C3D-0000-4000-8000-00000000ABCD";

std::string fixture(const std::string& name) {
    return readText(fs::path(RECORD_FIXTURES_DIR) / name);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The open message document as the reader sees it: the test's store, and a log of the calls
// in the order they came. Messages go to the channels of the store whose code matches
// ignoring case, as the channel service client adds them.
class FakeHost : public RegRecDocHost {
public:
    explicit FakeHost(store::ManagedObjectContext& context) : context_(context) {}

    store::ManagedObjectContext& managedObjectContext() override { return context_; }
    std::string userUuid() override { return kUserID; }
    bool isClientApplication() const override { return client; }
    store::Message* addMessage(const platform::Dictionary& message,
                               const std::string& forChannel) override {
        events.push_back("addMessage " + forChannel +
                         " records=" + std::to_string(count("RegRecord")));
        messages.push_back(message);
        store::Message* added = nullptr;
        const auto channels = context_.executeFetchRequest({"Channel", {}, {}});
        for (auto* object : channels.value()) {
            auto* channel = dynamic_cast<store::Channel*>(object);
            if (store::equalsIgnoringCase(channel->valueForKey("mfgr").stringValue(), forChannel)) {
                added = channel->addMessage(message);
            }
        }
        return added;
    }
    void clearAllFilterCaches() override {
        events.push_back("clearAllFilterCaches fileInfos=" + std::to_string(count("FileInfo")));
    }
    void reloadChannelBrowser() override { events.push_back("reloadChannelBrowser"); }
    void checkForNewChannelsOrTopics() override { events.push_back("checkForNewChannelsOrTopics"); }
    bool saveRecords() override {
        events.push_back("saveRecords");
        ++saves;
        if (onSave) {
            onSave();
        }
        return saveSucceeds;
    }

    bool saveSucceeds = true;
    int saves = 0;
    // Runs at each save, before it answers (a test looks at the support folder then).
    std::function<void()> onSave;

    bool client = true;
    std::vector<std::string> events;
    std::vector<platform::Dictionary> messages;

private:
    std::size_t count(const std::string& entity) const {
        return context_.executeFetchRequest({entity, {}, {}})->size();
    }
    store::ManagedObjectContext& context_;
};

// The Linux workspace's recycling: every file into the test's freedesktop Trash.
class TrashingWorkspace : public platform::Workspace {
public:
    explicit TrashingWorkspace(const platform::UserFolders& folders) : folders_(folders) {}
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool launchApplication(const fs::path&) override { return false; }
    std::vector<fs::path> recycleFiles(const std::vector<fs::path>& files) override {
        std::vector<fs::path> moved;
        for (const auto& file : files) {
            recycled.push_back(file);
            if (auto to = platform::moveToTrash(file, folders_)) {
                moved.push_back(*to);
            }
        }
        return moved;
    }

    std::vector<std::string> opened;
    std::vector<fs::path> recycled;

private:
    platform::UserFolders folders_;
};

class RegRecDocTest : public storetest::StoreFixture {
protected:
    RegRecDocTest() {
        news = makeTopic(makeChannel("DEMO"), "news");
        fs::create_directories(support);
    }

    // Writes a record file into a folder (the support folder unless told) and opens it.
    fs::path drop(const std::string& name, std::string_view text,
                  std::optional<fs::path> folder = std::nullopt) {
        const fs::path file = folder.value_or(support) / name;
        writeText(file, text);
        return file;
    }
    bool open(const fs::path& file) { return controller.openDocument(file); }

    std::vector<store::RegRecord*> records() {
        std::vector<store::RegRecord*> out;
        for (auto* object : all("RegRecord")) {
            out.push_back(dynamic_cast<store::RegRecord*>(object));
        }
        return out;
    }
    static Fields fieldsOf(const store::RegRecord& record) {
        Fields out;
        for (const auto* field : record.fields()) {
            out.emplace(field->valueForKey("fkey").stringValue(),
                        field->valueForKey("fval").stringValue());
        }
        return out;
    }
    std::vector<std::string> fileInfoIDs() {
        std::vector<std::string> ids;
        for (auto* info : all("FileInfo")) {
            ids.push_back(info->valueForKey("id").stringValue());
        }
        return ids;
    }
    std::vector<std::string> trashedNames() {
        return fs::exists(trash / "files") ? TempDir::entriesOf(trash / "files")
                                           : std::vector<std::string>{};
    }

    TempDir home;
    platform::UserFolders folders{home.path(), home / "data", home / "config"};
    fs::path support = home / "data" / "Vantle";
    fs::path trash = home / "data" / "Trash";
    platform::ManualEventLoop loop;
    TrashingWorkspace workspace{folders};
    FakeHost host{context};
    RegRecDocHost* openDocument = &host;
    RegRecDocController controller{[this] { return openDocument; }, loop, workspace, folders};
    store::Topic* news = nullptr;
};

TEST_F(RegRecDocTest, ExampleFileBecomesARecordAndAMessageAndGoesToTheTrash) {
    storetest::TraceCapture trace;
    const fs::path file = drop("demo.vantlerec", fixture("demo.vantlerec"));

    EXPECT_TRUE(open(file));

    const auto made = records();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->valueForKey("mfgr"), Value("DEMO"));
    EXPECT_EQ(fieldsOf(*made[0]), (Fields{{"MFGR", "DEMO"},
                                          {"FLID", "demo-file-0001"},
                                          {"USID", kUserID},
                                          {"FNAM", "TestRec3"},
                                          {"LNAM", "Sample"},
                                          {"NEMA", "1"},
                                          {"CITY", "Metro"},
                                          {"AUTH", "plex"}}));

    // The message is re-keyed, its address filled in, and stored in its topic.
    const auto messages = news->messages();
    ASSERT_EQ(messages.size(), 1u);
    const store::Message& message = *messages[0];
    EXPECT_EQ(message.valueForKey("msg_id"), Value("welcome-1"));
    EXPECT_EQ(message.valueForKey("msg_title"), Value("Welcome"));
    EXPECT_EQ(message.valueForKey("offer"), Value("Thank you for registering"));
    EXPECT_EQ(message.valueForKey("msg_url"),
              Value(std::string("http://127.0.0.1:8080/welcome?u=") + kUserID +
                    "&f=demo-file-0001&n=TestRec3"));
    EXPECT_TRUE(message.isUnviewed());

    // The order of the steps: the record exists when the message is added; the caches are
    // cleared before the FileInfo is stored.
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"addMessage DEMO records=1", "reloadChannelBrowser",
                                        "checkForNewChannelsOrTopics",
                                        "clearAllFilterCaches fileInfos=0", "saveRecords"}));
    EXPECT_EQ(fileInfoIDs(), (std::vector<std::string>{"demo-file-0001"}));

    // The file is in the Trash with its info file.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(trashedNames(), (std::vector<std::string>{"demo.vantlerec"}));
    EXPECT_EQ(readText(trash / "files" / "demo.vantlerec"), fixture("demo.vantlerec"));
    const std::string info = readText(trash / "info" / "demo.vantlerec.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + file.string() + "\nDeletionDate="))
        << info;

    EXPECT_EQ(trace.linesStartingWith("Scheduled timer in RegRecDoc:readFromData").size(), 1u);
    EXPECT_EQ(trace.linesStartingWith("About to substitute into the url\n").size(), 1u);
    EXPECT_EQ(trace.linesStartingWith("After substitution ").size(), 1u);
}

TEST_F(RegRecDocTest, SectionsAndEntriesFollowTheFileRules) {
    struct Case {
        const char* name;
        std::string text;
        // The one record's fields, or none when no record is made.
        std::optional<Fields> fields;
        std::optional<std::string> recordMfgr;
        // The FileInfo id stored, or none.
        std::optional<std::string> fileInfo;
        std::size_t messagesInNews;
    };
    const std::string demo = fixture("demo.vantlerec");
    const Fields demoFields = {{"MFGR", "DEMO"},   {"FLID", "demo-file-0001"},
                               {"USID", kUserID},  {"FNAM", "TestRec3"},
                               {"LNAM", "Sample"}, {"NEMA", "1"},
                               {"CITY", "Metro"},  {"AUTH", "plex"}};
    const std::vector<Case> cases = {
        {"carriage returns before the line feeds", replaceAll(demo, "\n", "\r\n"), demoFields,
         "DEMO", "demo-file-0001", 1},
        {"a space after >Begin names another section",
         ">BeginMfgrInfo\nmfgr:DEMO\n>Begin Record\nFNAM:Spaced\n", std::nullopt, std::nullopt,
         std::nullopt, 0},
        {"entries before the first section are ignored",
         "FNAM:Early\nmfgr:HALV\n>BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nLNAM:Lee\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"LNAM", "Lee"}}, "DEMO", "f.vantlerec", 0},
        {"values keep their colons and the space after the first",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nURLS:http://h.test:8080/a?b=c:d\nNOTE: x:y\n",
         Fields{{"MFGR", "DEMO"},
                {"USID", kUserID},
                {"URLS", "http://h.test:8080/a?b=c:d"},
                {"NOTE", " x:y"}},
         "DEMO", "f.vantlerec", 0},
        {"a lower-case manufacturer code is stored in upper case",
         ">BeginMfgrInfo\nmfgr:deMo\n>BeginRecord\nFNAM:Low\n>BeginMessage\nid:m1\nname:NEWS\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "Low"}}, "DEMO", "f.vantlerec", 1},
        {"MfgrInfo overrides the record's own MFGR",
         ">BeginRecord\nMFGR:OTHR\nFNAM:Own\n>BeginMfgrInfo\nmfgr:DEMO\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "Own"}}, "DEMO", "f.vantlerec", 0},
        {"the record's own MFGR counts without MfgrInfo, but no channel takes the message",
         ">BeginRecord\nMFGR:DEMO\nFNAM:Own\n>BeginMessage\nid:m1\nname:news\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "Own"}}, "DEMO", "f.vantlerec", 0},
        {"a record's USID is always the user's",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nUSID:forged\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}}, "DEMO", "f.vantlerec", 0},
        {"a FileInfo without id: the file name identifies the file, no FLID",
         ">BeginFileInfo\nname:x\n>BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:A\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "A"}}, "DEMO", "f.vantlerec", 0},
        {"a later section of the same name replaces the earlier",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:Gone\nLNAM:Gone\n>BeginRecord\nFNAM:"
         "Kept\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "Kept"}}, "DEMO", "f.vantlerec", 0},
        {"a message for a topic the channel lacks is dropped; the record stays",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:A\n>BeginMessage\nid:m1\nname:other\n",
         Fields{{"MFGR", "DEMO"}, {"USID", kUserID}, {"FNAM", "A"}}, "DEMO", "f.vantlerec", 0},
        {"without a manufacturer code the record has no fields", ">BeginRecord\nFNAM:A\n", Fields{},
         std::nullopt, "f.vantlerec", 0},
        {"no Record section changes nothing",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginFileInfo\nid:x\n>BeginMessage\nid:m1\nname:news\n",
         std::nullopt, std::nullopt, std::nullopt, 0},
        {"text that is not ASCII gives no lines",
         ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:J\xc3\xbcrgen\n", std::nullopt,
         std::nullopt, std::nullopt, 0},
        {"binary data", std::string("\x00\x01>BeginRecord\n\xff\xfe\x00MFGR:DEMO\n", 24),
         std::nullopt, std::nullopt, std::nullopt, 0},
        {"an empty file", "", std::nullopt, std::nullopt, std::nullopt, 0},
        {"line ends of carriage returns alone make one line",
         ">BeginMfgrInfo\rmfgr:DEMO\r>BeginRecord\rFNAM:A\r", std::nullopt, std::nullopt,
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a fresh store with its own channel.
        context.reset();
        host.events.clear();
        news = makeTopic(makeChannel("DEMO"), "news");

        const fs::path file = drop("f.vantlerec", c.text);
        EXPECT_TRUE(open(file));

        const auto made = records();
        if (c.fields) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(fieldsOf(*made[0]), *c.fields);
            EXPECT_EQ(made[0]->valueForKey("mfgr"), c.recordMfgr ? Value(*c.recordMfgr) : Value());
        } else {
            EXPECT_TRUE(made.empty());
            // Not even the filter caches: only the save that precedes the Trash.
            EXPECT_EQ(host.events, std::vector<std::string>{"saveRecords"});
        }
        EXPECT_EQ(fileInfoIDs(),
                  c.fileInfo ? std::vector<std::string>{*c.fileInfo} : std::vector<std::string>{});
        EXPECT_EQ(news->messages().size(), c.messagesInNews);
        // Whatever it held, a file in the support folder goes to the Trash.
        EXPECT_FALSE(fs::exists(file));
        fs::remove_all(trash);
    }
}

TEST_F(RegRecDocTest, AFileIdentifierIsProcessedOnce) {
    storetest::TraceCapture trace;
    const std::string demo = fixture("demo.vantlerec");

    // The same file twice.
    EXPECT_TRUE(open(drop("demo.vantlerec", demo)));
    trace.clear();
    host.events.clear();
    EXPECT_TRUE(open(drop("demo.vantlerec", demo)));
    EXPECT_EQ(trace.linesStartingWith("This is a previously requested file ").size(), 1u);
    EXPECT_TRUE(trace.linesStartingWith("About to substitute").empty());
    EXPECT_EQ(host.events, std::vector<std::string>{"saveRecords"});

    // Another file with the same identifier.
    EXPECT_TRUE(open(drop("other.vantlerec", replaceAll(demo, "TestRec3", "Other"))));

    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(fieldsOf(*records()[0]).at("FNAM"), "TestRec3");
    EXPECT_EQ(news->messages().size(), 1u);
    EXPECT_EQ(fileInfoIDs(), (std::vector<std::string>{"demo-file-0001"}));
    // Each went to the Trash all the same; the clash got a new name.
    EXPECT_EQ(trashedNames(),
              (std::vector<std::string>{"demo.2.vantlerec", "demo.vantlerec", "other.vantlerec"}));

    // Without a FileInfo section the file name is the identifier.
    const std::string plain = ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:Plain\n";
    EXPECT_TRUE(open(drop("plain.vantlerec", plain)));
    EXPECT_TRUE(open(drop("plain.vantlerec", plain)));
    EXPECT_TRUE(open(drop("plain2.vantlerec", plain)));
    EXPECT_EQ(records().size(), 3u);
    EXPECT_EQ(fileInfoIDs(),
              (std::vector<std::string>{"demo-file-0001", "plain.vantlerec", "plain2.vantlerec"}));
}

TEST_F(RegRecDocTest, OnlyAFileInTheSupportFolderGoesToTheTrash) {
    const std::string demo = fixture("demo.vantlerec");

    // Opened by the user from elsewhere: processed, left in place.
    const fs::path downloaded = drop("demo.vantlerec", demo, home / "Downloads");
    EXPECT_TRUE(open(downloaded));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(readText(downloaded), demo);
    EXPECT_TRUE(workspace.recycled.empty());

    // A sub-folder of the support folder is elsewhere too.
    const fs::path nested = drop("n.vantlerec", "", support / "sub");
    EXPECT_TRUE(open(nested));
    EXPECT_TRUE(fs::exists(nested));

    // The path is compared ignoring case, but the file moved is always the one that was read:
    // the support folder's own file of that name is another, unprocessed file.
    const fs::path waiting = drop("x.vantlerec", "waiting");
    const fs::path otherCase = drop("x.vantlerec", "read", home / "data" / "VANTLE");
    EXPECT_TRUE(open(otherCase));
    EXPECT_EQ(workspace.recycled, (std::vector<fs::path>{otherCase}));
    EXPECT_FALSE(fs::exists(otherCase));
    EXPECT_EQ(readText(waiting), "waiting");

    // A relative path to a file in the support folder is the same file.
    const fs::path relative = drop("rel.vantlerec", "");
    const fs::path oldCwd = fs::current_path();
    fs::current_path(support);
    EXPECT_TRUE(open("./rel.vantlerec"));
    fs::current_path(oldCwd);
    EXPECT_FALSE(fs::exists(relative));
}

TEST_F(RegRecDocTest, TheLauncherMakesNoRecord) {
    host.client = false;
    EXPECT_TRUE(open(drop("demo.vantlerec", fixture("demo.vantlerec"))));
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(news->messages().size(), 1u);
    EXPECT_EQ(fileInfoIDs(), (std::vector<std::string>{"demo-file-0001"}));
}

TEST_F(RegRecDocTest, FilesThatCannotBeProcessedNowStayInPlace) {
    storetest::TraceCapture trace;
    // No message document open yet: the file waits for a later run.
    openDocument = nullptr;
    const fs::path early = drop("early.vantlerec", fixture("demo.vantlerec"));
    EXPECT_TRUE(open(early));
    EXPECT_TRUE(fs::exists(early));
    EXPECT_TRUE(records().empty());
    openDocument = &host;

    // Not a regular file: a pipe is not read (which would block) and stays.
    const fs::path pipe = support / "pipe.vantlerec";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        // Should the reader block on the pipe, a guard opens and closes its writing end once
        // a generous bound has passed without the open returning, which ends the blocked
        // read; the test then fails instead of hanging.
        std::mutex mutex;
        std::condition_variable returnedChanged;
        bool returned = false;
        bool hadToUnblock = false;
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            if (!returnedChanged.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return returned; })) {
                hadToUnblock = true;
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
        EXPECT_TRUE(open(pipe));
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        returnedChanged.notify_one();
        guard.join();
        EXPECT_FALSE(hadToUnblock) << "the record file reader blocked on a pipe";
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(pipe)));

    // A folder named like a record file, and a file that is gone.
    fs::create_directories(support / "folder.vantlerec");
    EXPECT_TRUE(open(support / "folder.vantlerec"));
    EXPECT_TRUE(fs::is_directory(support / "folder.vantlerec"));
    EXPECT_TRUE(open(support / "missing.vantlerec"));

    EXPECT_TRUE(workspace.recycled.empty());
    EXPECT_TRUE(all("FileInfo").empty());
    EXPECT_EQ(trace.linesStartingWith("The record file ").size(), 2u);
    EXPECT_EQ(trace.linesStartingWith("Cannot open the record file ").size(), 1u);
    // Each document still closes.
    loop.advance(1.0);
    EXPECT_EQ(controller.documentCount(), 0u);
}

TEST_F(RegRecDocTest, FilesAboveOneMebibyteAreRefused) {
    storetest::TraceCapture trace;
    const std::string record = ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:Big\n";
    std::string atLimit = record;
    atLimit.resize(records::kMaxRecordFileSize, '\n');

    const fs::path largest = drop("largest.vantlerec", atLimit);
    EXPECT_TRUE(open(largest));
    EXPECT_EQ(records().size(), 1u);

    const fs::path huge = drop("huge.vantlerec", atLimit + "\n");
    EXPECT_TRUE(open(huge));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(fileInfoIDs(), (std::vector<std::string>{"largest.vantlerec"}));
    EXPECT_EQ(trace.linesStartingWith("Refused the record file huge.vantlerec").size(), 1u);
    // Like any other unusable file in the support folder, it is moved to the Trash, whole.
    EXPECT_FALSE(fs::exists(huge));
    EXPECT_EQ(fs::file_size(trash / "files" / "huge.vantlerec"), records::kMaxRecordFileSize + 1);
}

TEST_F(RegRecDocTest, APageAddressThatWouldGrowWithoutBoundIsDropped) {
    storetest::TraceCapture trace;
    const auto file = [](std::size_t valueSize, std::size_t placeholders) {
        std::string url;
        for (std::size_t i = 0; i < placeholders; ++i) {
            url += "<FNAM>";
        }
        return ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:" + std::string(valueSize, 'v') +
               "\n>BeginMessage\nid:m1\nname:news\nurl:" + url + "\n";
    };

    // Long but bounded: 100 placeholders of a 1000-byte value.
    EXPECT_TRUE(open(drop("long.vantlerec", file(1000, 100))));
    ASSERT_EQ(news->messages().size(), 1u);
    EXPECT_EQ(news->messages()[0]->valueForKey("msg_url").stringValue(),
              std::string(100 * 1000, 'v'));

    // Some 16000 placeholders of a 200 kB value would make gigabytes: the message is dropped,
    // the record is kept.
    EXPECT_TRUE(open(drop("bomb.vantlerec", file(200000, 16000))));
    EXPECT_EQ(news->messages().size(), 1u);
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(fileInfoIDs(), (std::vector<std::string>{"long.vantlerec", "bomb.vantlerec"}));
    EXPECT_EQ(trace
                  .linesStartingWith("The page address of the message in the record file "
                                     "bomb.vantlerec would grow too long")
                  .size(),
              1u);
}

TEST_F(RegRecDocTest, EachDocumentClosesOneSecondAfterReading) {
    EXPECT_TRUE(open(drop("a.vantlerec", "")));
    loop.advance(0.5);
    EXPECT_TRUE(open(drop("b.vantlerec", "")));
    EXPECT_EQ(controller.documentCount(), 2u);

    loop.advance(0.49);
    EXPECT_EQ(controller.documentCount(), 2u);
    loop.advance(0.02); // a: 1.01 s after its reading
    EXPECT_EQ(controller.documentCount(), 1u);
    loop.advance(0.5);
    EXPECT_EQ(controller.documentCount(), 0u);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);

    // A document that goes before its timer takes the timer with it.
    {
        RegRecDoc doc({&host, loop, workspace, folders});
        doc.setCloseHandler([](RegRecDoc&) { FAIL() << "closed after it was gone"; });
        EXPECT_TRUE(doc.readFromData(""));
        EXPECT_EQ(loop.pendingTimerCount(), 1u);
    }
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
    loop.advance(2.0);
    EXPECT_FALSE(RegRecDoc::windowNibName());
    EXPECT_FALSE(RegRecDoc::dataOfType("vantlerec"));
}

// A record file leaves the support folder only once the store holding its record is saved:
// one save per batch, the files still in place while it runs; a failed save keeps them all.
TEST_F(RegRecDocTest, FilesGoToTheTrashOnlyAfterTheirStoreIsSaved) {
    const fs::path a = drop("a.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:A\n");
    const fs::path b = drop("b.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:B\n");
    const fs::path elsewhere =
        drop("c.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:C\n", home / "files");
    std::vector<bool> inPlaceAtSave;
    host.onSave = [&] {
        inPlaceAtSave.push_back(fs::exists(a) && fs::exists(b));
        EXPECT_TRUE(workspace.recycled.empty());
    };
    {
        RegRecDocController::Batch batch(controller);
        EXPECT_TRUE(open(a));
        EXPECT_TRUE(open(b));
        EXPECT_TRUE(open(elsewhere));
        EXPECT_EQ(host.saves, 0);
        EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    }
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(inPlaceAtSave, std::vector<bool>{true});
    EXPECT_EQ(workspace.recycled, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(records().size(), 3u);
    EXPECT_TRUE(fs::exists(elsewhere));

    // The store cannot be saved (terms not accepted, a full disk): every file stays for a
    // later run, and a later batch that saves takes it then.
    host.onSave = nullptr;
    host.saveSucceeds = false;
    const fs::path d = drop("d.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:D\n");
    EXPECT_TRUE(open(d));
    EXPECT_TRUE(fs::exists(d));
    EXPECT_EQ(workspace.recycled.size(), 2u);
    host.saveSucceeds = true;
    EXPECT_TRUE(open(d));
    EXPECT_FALSE(fs::exists(d));
    EXPECT_EQ(records().size(), 4u);

    // A document made on its own (no controller) saves before it recycles, too.
    host.saveSucceeds = false;
    const fs::path e = drop("e.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:E\n");
    RegRecDoc alone({&host, loop, workspace, folders});
    EXPECT_TRUE(alone.readFromFileWrapper(e));
    EXPECT_TRUE(fs::exists(e));
}

TEST_F(RegRecDocTest, AutomaticProcessingOpensTheSupportFolderRecordFiles) {
    drop("a.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:A\n");
    drop("b.vantlerec", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:B\n");
    drop("c.VANTLEREC", ">BeginMfgrInfo\nmfgr:DEMO\n>BeginRecord\nFNAM:C\n");
    drop("d.vantlerec.txt", "");
    drop("e.vantlerec", "", support / "sub");
    fs::create_directories(support / "folder.vantlerec");
    ASSERT_EQ(::mkfifo((support / "pipe.vantlerec").c_str(), 0600), 0);

    std::vector<fs::path> requested;
    RegRecDoc::automaticallyProcessRegRecs(folders, [&](const fs::path& file) {
        requested.push_back(file);
        open(file);
    });

    // Listing order is the folder's own; compare as a set.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<fs::path>{support / "a.vantlerec", support / "b.vantlerec"}));
    Fields names;
    for (auto* record : records()) {
        names.emplace(fieldsOf(*record).at("FNAM"), "");
    }
    EXPECT_EQ(names, (Fields{{"A", ""}, {"B", ""}}));
    EXPECT_TRUE(fs::exists(support / "c.VANTLEREC"));
    EXPECT_TRUE(fs::exists(support / "sub" / "e.vantlerec"));

    // No support folder, or no home at all: nothing to do.
    fs::remove_all(support);
    RegRecDoc::automaticallyProcessRegRecs(folders, [](const fs::path&) { FAIL(); });
}

} // namespace
