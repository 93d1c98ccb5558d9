/*
 * Runs the RCX list, firmware information and RCX download requests on a real worker thread
 * against an HTTP server on loopback, and checks what reaches the planner. The fixture writes a
 * settings file pointing at the server, builds planner, settings and signature verifier on a
 * temporary root, and hands them to the requests through one context. A test serves bodies,
 * changes fixture fields such as the network flag, then queues a request and turns the manual loop
 * until the end notification has come and the queue is empty. The error is read from that
 * notification, and the planner, the server's record of paths and the folders on disk are compared
 * afterwards.
 */
#include "navigator/devices/FwlFirmwareUpdateInfoManager.h"
#include "navigator/workflow/FwlServerAccessErrorCode.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSignatureVerifier.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "platform/PropertyList.h"
#include "tests/support/navigator/FirmwarePlanFixture.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tests/support/navigator/TestSigningKey.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace navigator;

namespace {

using namespace firmwaretest;
namespace Code = FwlServerAccessErrorCode;

const std::string kModel = "Inkline D100";

// Made on the first call and kept for the life of the process, so the tests share one key pair.
// The fixture writes its public half into the verifier's key folder, which is what makes its
// signatures count.
fwltest::TestSigningKey& trustedKey() {
    static fwltest::TestSigningKey* key = new fwltest::TestSigningKey();
    return *key;
}

// A second pair whose public half is not put in the key folder: its signatures are well formed but
// no known key vouches for them.
fwltest::TestSigningKey& strangerKey() {
    static fwltest::TestSigningKey* key = new fwltest::TestSigningKey();
    return *key;
}

// An update server on loopback answering fixed bodies by path, and recording what was asked.
class UpdateServer {
public:
    UpdateServer() {
        // The pattern takes every GET path. The handler runs on the server's own threads while the
        // test calls serve and asked, so the bodies and the record are touched under the mutex.
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::lock_guard lock(mutex_);
            // Of the query only LG2 is kept: /dsc/rcx?PR=INK&CTI=64&LG2=EN is recorded as
            // /dsc/rcx?LG2=EN, and a path without a query as the path alone.
            asked_.push_back(request.path + (request.params.empty() ? "" : "?") +
                             (request.params.count("LG2") ? "LG2=" + request.get_param_value("LG2")
                                                          : std::string()));
            const auto body = bodies_.find(request.path);
            // An unknown path still gets a body with its 404, so a request that looked at the body
            // alone would see text that is neither a list nor an archive.
            if (body == bodies_.end()) {
                response.status = 404;
                response.set_content("not here", "text/plain");
            } else {
                response.set_content(body->second, "application/octet-stream");
            }
        });
        // Binding comes before the thread starts, so the port the system chose is known to base()
        // as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopping a server that has not begun to listen would leave it listening.
        for (int i = 0; i < 2000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~UpdateServer() {
        // stop makes the listening call return, which lets the join finish. Both must happen
        // before the members go, since the thread uses the server and its handler uses the maps.
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void serve(const std::string& path, std::string body) {
        const std::lock_guard lock(mutex_);
        // A later body for the same path replaces the earlier one. There is no way to take a path
        // back, so a test that needs a 404 has to ask before serving or use a fresh path.
        bodies_[path] = std::move(body);
    }
    std::vector<std::string> asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::vector<std::string> asked_;
};

// Requests run by a real worker thread against the server, with a planner, settings (in log
// mode, with the server's list addresses) and a download folder in a root of the test's own.
class FirmwareRequestsTest : public ::testing::Test {
protected:
    // The worker takes the loop and the notification centre, which are declared before it and so
    // already exist here.
    FirmwareRequestsTest() : worker_(loop_, center_) {
        // Both list addresses end in "LG2=", and the language code is put after it: with "EN" the
        // server is asked for LG2=EN. The server member is already listening at this point, so its
        // port can be written into the file.
        platform::testing::writeText(
            root_.layout().resolve("/Users/Shared/com.kavro.Fetchwell.plist"),
            platform::PropertyList::toXml(platform::Dictionary{
                {"LogModeKey", true},
                {"RCXFileURLPathKey", server_.base() + "/dsc/rcx?PR=INK&CTI=64&LG2="},
                {"FirmwareInformationURLPathKey", server_.base() + "/dsc/fw?PR=INK&CTI=63&LG2="}}));
        // Made after the property list is on disk, so the log mode and the list addresses are
        // there whenever it reads them.
        settings_ = std::make_unique<FwlSettingModeManager>(root_.layout());
        planner_ = std::make_unique<FwlFirmwareUpdateInfoManager>(
            root_.layout(), FwlFirmwareUpdateInfoManager::Collaborators{});
        context_.settings = settings_.get();
        const std::filesystem::path keys = root_.layout().resolve("/TrustedKeys");
        std::filesystem::create_directories(keys);
        // Sets the folder to mode 0700 whatever the umask, before the verifier is made on it.
        std::filesystem::permissions(keys, std::filesystem::perms::owner_all);
        trustedKey().writePublicKey(keys / "test.pem");
        verifier_ = std::make_shared<const FwlSignatureVerifier>(keys);
        // The context's functions read the fixture's members when they are called, so a test can
        // change network_ or language_ between two requests without building the context again.
        context_.signatureVerifier = [this] { return verifier_; };
        context_.isNetworkConnecting = [this] { return network_; };
        context_.languageCode = [this] { return language_; };
        // One observer serves the end notifications of the three request kinds, so run need not
        // know which kind it was given.
        for (const std::string_view name :
             {FwlServerAccessRequestRCXFileList::kEndNotificationName,
              FwlServerAccessRequestFirmwareInformation::kEndNotificationName,
              FwlServerAccessRequestDownloadRCXFile::kEndNotificationName})
            center_.addObserver(
                std::string(name), [this](const platform::Notification& notification) {
                    ++ended_;
                    // A notification without user info becomes an empty dictionary, which run
                    // reads as success.
                    endInfo_ = notification.userInfo.value_or(platform::Dictionary{});
                });
        EXPECT_TRUE(worker_.startThread());
    }
    ~FirmwareRequestsTest() override = default;

    // Runs the request on the worker; its error, absent on success.
    std::optional<FwlError> run(std::shared_ptr<FwlServerAccessRequest> request) {
        const int before = ended_;
        // Clears what the previous request left, so its error cannot be taken for this one's if
        // the wait runs out.
        endInfo_.clear();
        worker_.putRequest(std::move(request));
        EXPECT_TRUE(fwltest::runManualLoopUntil(
            loop_, [&] { return ended_ == before + 1 && worker_.numOfRequests() == 0; }));
        const auto error = endInfo_.find(FwlServerAccessRequest::kErrorKey);
        return error == endInfo_.end() ? std::nullopt : FwlError::fromValue(error->second);
    }
    std::optional<FwlError> runRCXList() {
        return run(std::make_shared<FwlServerAccessRequestRCXFileList>(&worker_, context_,
                                                                       planner_.get()));
    }
    std::optional<FwlError> runFirmwareInformation() {
        return run(std::make_shared<FwlServerAccessRequestFirmwareInformation>(&worker_, context_,
                                                                               planner_.get()));
    }
    // The model name is set before the request is queued, because the worker may begin as soon as
    // it has it. The address to fetch comes from the planner's entry for that model.
    std::optional<FwlError> runDownload(const std::string& model) {
        auto request = std::make_shared<FwlServerAccessRequestDownloadRCXFile>(
            &worker_, context_, planner_.get(), root_.layout());
        request->setModelName(model);
        return run(request);
    }
    // Serves the body at path with its signature beside it.
    void serveSigned(const std::string& path, const std::string& body,
                     const fwltest::TestSigningKey& key = trustedKey()) {
        // The signature covers the exact bytes served and lies at the same path with ".sig" added,
        // where the download request looks for it.
        server_.serve(path, body);
        server_.serve(path + ".sig", key.sign(body));
    }
    static FwlError error(std::string_view domain, int code) {
        return FwlError(std::string(domain), code);
    }
    // The folder where the list requests leave their maps when log mode is on, inside the test's
    // root.
    std::filesystem::path dump(const std::string& name) const {
        return root_.layout().resolve("/Users/Shared/Fetchwell_Log") / name;
    }

    FirmwareRoot root_;
    UpdateServer server_;
    bool network_ = true;
    std::optional<std::string> language_ = "EN";
    // The context and the requests hold plain pointers to the settings and the planner, so these
    // must outlive whatever is queued.
    std::unique_ptr<FwlSettingModeManager> settings_;
    std::unique_ptr<FwlFirmwareUpdateInfoManager> planner_;
    std::shared_ptr<const FwlSignatureVerifier> verifier_;
    FwlListRequestContext context_;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    // Counts end notifications over the whole test and is not reset; run compares it with its own
    // starting value.
    int ended_ = 0;
    platform::Dictionary endInfo_;
    // Last, so its thread ends before what it uses goes.
    FwlServerAccessWorker worker_;
};

// Three sections of which one is usable: D100 has its four values for MacI10, D200 lacks location,
// size and driver, and D300 is complete but for MacPPC. Lines end in CR LF here and in LF in the
// firmware list, so both endings are read.
const std::string kRCXList = "[KAVRO Inkline D100;MacI10]\r\n"
                             "DriverVersion=01.2.FY25\r\n"
                             "DriverLocation=http://127.0.0.1:1/rcx/d100.zip\r\n"
                             "DriverSize=478\r\n"
                             "ScannerDriver=InklineD100FirmwareUpdater\r\n"
                             "[KAVRO Inkline D200;MacI10]\r\n"
                             "DriverVersion=01.0\r\n"
                             "[KAVRO Inkline D300;MacPPC]\r\n"
                             "DriverVersion=1\r\nDriverLocation=x\r\nDriverSize=1\r\n"
                             "ScannerDriver=y\r\n";
// The section name equals the ScannerDriver value of D100 in the RCX list, and that is how the two
// lists are joined. The same name with "FirmwareInfo" added describes the information file of that
// updater.
const std::string kFirmwareList = "[InklineD100FirmwareUpdater;MacI10]\n"
                                  "DriverLocation=http://127.0.0.1:1/fw/updater.dmg\n"
                                  "DriverSize=1572864\n"
                                  "[InklineD100FirmwareUpdaterFirmwareInfo;MacI10]\n"
                                  "DriverLocation=http://127.0.0.1:1/fw/info.xml\n"
                                  "DriverSize=1024\n";

TEST_F(FirmwareRequestsTest, TheListsFillThePlannerAndAreDumped) {
    server_.serve("/dsc/rcx", kRCXList);
    server_.serve("/dsc/fw", kFirmwareList);
    EXPECT_EQ(runRCXList(), std::nullopt);
    EXPECT_EQ(runFirmwareInformation(), std::nullopt);
    // One request per list, in the order they were run, with the language code from the context.
    EXPECT_EQ(server_.asked(), (std::vector<std::string>{"/dsc/rcx?LG2=EN", "/dsc/fw?LG2=EN"}));

    const platform::Dictionary info = planner_->firmwareInfo();
    // D200 and D300 must not show up, so a count of one tests the filtering as well as the
    // loading.
    ASSERT_EQ(info.size(), 1u) << platform::Value(info).description();
    const platform::Value& entry = info.at(kModel);
    // The last part of "01.2.FY25" is dropped. The entry is keyed by the model name without the
    // maker's prefix "KAVRO".
    EXPECT_EQ(entry.find("version")->stringValue(), "01.2");
    EXPECT_EQ(entry.find("RCXFileURL")->stringValue(), "http://127.0.0.1:1/rcx/d100.zip");
    EXPECT_EQ(entry.find("RCXFileSize")->stringValue(), "478");
    EXPECT_EQ(entry.find("FirmwareUpdaterName")->stringValue(), "InklineD100FirmwareUpdater");
    // modelName holds the updater's name, not the key the entry is found under.
    EXPECT_EQ(entry.find("modelName")->stringValue(), "InklineD100FirmwareUpdater");
    EXPECT_EQ(entry.find("downloadURL")->stringValue(), "http://127.0.0.1:1/fw/updater.dmg");
    // The updater's size is turned into megabytes: 1572864 / 1024 / 1024 = 1.5. The information
    // file's size below stays in bytes.
    EXPECT_EQ(entry.find("size")->stringValue(), "1.5");
    EXPECT_EQ(entry.find("informationURL")->stringValue(), "http://127.0.0.1:1/fw/info.xml");
    EXPECT_EQ(entry.find("informationSize")->stringValue(), "1024");

    // The dumps are written because the fixture's settings have log mode on. The RCX map is keyed
    // by model and the firmware map by updater name.
    const auto rcxDump = platform::PropertyList::readFile(dump("RCXMap.plist"));
    ASSERT_TRUE(rcxDump);
    EXPECT_TRUE(rcxDump->find(kModel));
    const auto firmwareDump = platform::PropertyList::readFile(dump("FirmwareInfoMap.plist"));
    ASSERT_TRUE(firmwareDump);
    EXPECT_TRUE(firmwareDump->find("InklineD100FirmwareUpdater"));
}

TEST_F(FirmwareRequestsTest, ListFailuresAreTheirErrorsAndLeaveThePlannerAlone) {
    using Domain = std::string_view;
    const Domain rcx = FwlServerAccessRequestRCXFileList::kErrorDomain;
    const Domain firmware = FwlServerAccessRequestFirmwareInformation::kErrorDomain;
    struct Case {
        const char* what;
        std::optional<std::string> body; // none: nothing served (a 404 page)
        bool network;
        std::optional<std::string> language;
        int code; // 0: no error
    };
    // The order matters: the server cannot forget a body, so the case that needs a 404 comes
    // first. The last two serve a good list, which leaves the network or the language code as the
    // cause of the outcome.
    const std::vector<Case> cases = {
        {"a page that is no list", std::nullopt, true, "EN", Code::kBadResponse},
        {"no usable chunk", "[Other;MacPPC]\nDriverVersion=1\n", true, "EN", Code::kBadResponse},
        {"not UTF-8", "[KAVRO Inkline D100;MacI10]\nDriverVersion=\xff\xfe\n", true, "EN",
         Code::kBadResponse},
        {"no network", kRCXList, false, "EN", Code::kNoConnection},
        {"no language code", kRCXList, true, std::nullopt, 0},
    };
    // Gives the planner one entry to keep, so the count at the end of each round shows that no
    // failed list emptied it.
    planner_->setRCXFileListModel({{"Kept", rcxListEntry("Kept")}});
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        if (item.body) {
            server_.serve("/dsc/rcx", *item.body);
            server_.serve("/dsc/fw", *item.body);
        }
        network_ = item.network;
        language_ = item.language;
        // The server's record grows over all cases, so each round compares against the length it
        // started with.
        const auto before = server_.asked().size();
        // Code 0 stands for success and becomes an absent error; other codes are paired with the
        // domain of the list being checked.
        const auto expect = [&](Domain domain) {
            return item.code ? std::optional(error(domain, item.code)) : std::nullopt;
        };
        // Made before the requests run, since their log lines are looked up in it afterwards.
        const LogLines log;
        EXPECT_EQ(runRCXList(), expect(rcx));
        EXPECT_EQ(runFirmwareInformation(), expect(firmware));
        // A failure writes an error line naming its list and its code.
        for (const std::string list : {"RCX File List", "Firmware Information"})
            EXPECT_EQ(
                log.contains("*** Request Error: " + list + " [" + std::to_string(item.code) + "]"),
                item.code != 0)
                << list;
        // Without network or address nothing is asked.
        EXPECT_EQ(server_.asked().size() - before, item.network && item.language ? 2u : 0u);
        EXPECT_EQ(planner_->firmwareInfo().size(), 1u);
    }
}

TEST_F(FirmwareRequestsTest, AServerThatIsGoneIsATransferError) {
    std::string address;
    {
        // The server lives just long enough to be given a port. At the end of the block it is
        // stopped and joined, so the address is well formed but nobody listens there.
        UpdateServer gone;
        address = gone.base();
    }
    platform::testing::writeText(root_.layout().resolve("/Users/Shared/com.kavro.Fetchwell.plist"),
                                 platform::PropertyList::toXml(platform::Dictionary{
                                     {"RCXFileURLPathKey", address + "/dsc/rcx?LG2="}}));
    // A second manager reads the rewritten file, and the context is pointed at it. It is a local
    // object, which is enough because each run below waits for its request to end.
    const FwlSettingModeManager settings(root_.layout());
    context_.settings = &settings;
    EXPECT_EQ(runRCXList(),
              error(FwlServerAccessRequestRCXFileList::kErrorDomain, Code::kNoConnection));
    // The list model creates the entry, and addValue then points its RCX address at the server
    // that is gone.
    planner_->setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    planner_->addValue(address + "/rcx/d100.zip", "RCXFileURL", kModel);
    // An unreachable server is a connection error, unlike a 404 page, which counts as an unusable
    // RCX file. The model leaves the plan either way.
    EXPECT_EQ(runDownload(kModel),
              error(FwlServerAccessRequestDownloadRCXFile::kErrorDomain, Code::kNoConnection));
    EXPECT_FALSE(planner_->firmwareInfo().contains(kModel));
}

TEST_F(FirmwareRequestsTest, TheRCXDownloadGivesThePlannerTheModelsRCX) {
    using namespace ziptest;
    // The entries that climb out, the absolute one and the link aim at this folder, so one file in
    // it would show that unpacking left the work folder.
    const std::filesystem::path outside = root_.layout().resolve("/outside");
    std::filesystem::create_directories(outside);
    // How the archive's signature is served.
    enum class Signed { kTrusted, kNone, kOtherBody, kStranger };
    struct Case {
        const char* what;
        std::optional<std::string> body; // none: nothing served
        Signed signature;
        int code;
    };
    const std::string good = zip({file("Inkline D100.rcx", rcxFile(kV2))});
    // The archives with bad contents carry a good signature, so the signature check cannot be what
    // turns them away; one climbing archive is also tried unsigned. The failures share one code,
    // and a 404 page is among them.
    const std::vector<Case> cases = {
        {"a good archive", good, Signed::kTrusted, 0},
        {"a good archive without its signature", good, Signed::kNone, Code::kRCXFileUnusable},
        {"a good archive with another's signature", good, Signed::kOtherBody,
         Code::kRCXFileUnusable},
        {"a good archive signed by an untrusted key", good, Signed::kStranger,
         Code::kRCXFileUnusable},
        {"an unsigned archive with an entry climbing out",
         zip({file("../../outside/x.rcx", rcxFile(kV2))}), Signed::kNone, Code::kRCXFileUnusable},
        {"an absolute entry", zip({file((outside / "x.rcx").string(), rcxFile(kV2))}),
         Signed::kTrusted, Code::kRCXFileUnusable},
        {"an entry climbing out", zip({file("../../outside/x.rcx", rcxFile(kV2))}),
         Signed::kTrusted, Code::kRCXFileUnusable},
        {"a link out", zip({symlinkEntry("x.rcx", outside.string())}), Signed::kTrusted,
         Code::kRCXFileUnusable},
        {"not a zip", std::string(rcxFile(kV2)), Signed::kTrusted, Code::kRCXFileUnusable},
        {"no RCX inside", zip({file("readme.txt", "x")}), Signed::kTrusted, Code::kRCXFileUnusable},
        {"a bad RCX", zip({file("x.rcx", "RCX\r\nnothing more\r\n")}), Signed::kTrusted,
         Code::kRCXFileUnusable},
        {"an empty body", std::string(), Signed::kTrusted, Code::kRCXFileUnusable},
        {"a missing archive (its 404 page)", std::nullopt, Signed::kNone, Code::kRCXFileUnusable},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // The index is the distance of the element from the start of the vector, so the loop must
        // go by reference: the third case gets /rcx/2.zip. A path per case keeps the signature of
        // one from being found by the next.
        const std::string path = "/rcx/" + std::to_string(&item - cases.data()) + ".zip";
        if (item.body) {
            switch (item.signature) {
            case Signed::kTrusted:
                serveSigned(path, *item.body);
                break;
            case Signed::kNone:
                server_.serve(path, *item.body);
                break;
            case Signed::kOtherBody:
                server_.serve(path, *item.body);
                // The trusted key really signs, but over the body with one byte more, so the key
                // is known and the signature does not match what was served.
                server_.serve(path + ".sig", trustedKey().sign(*item.body + "x"));
                break;
            case Signed::kStranger:
                serveSigned(path, *item.body, strangerKey());
                break;
            }
        }
        // Set again in each round, because a failed download takes the model out of the plan and a
        // good one leaves its RCX data in the entry.
        planner_->setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
        planner_->addValue(server_.base() + path, "RCXFileURL", kModel);
        const auto result = runDownload(kModel);
        if (item.code == 0) {
            EXPECT_EQ(result, std::nullopt);
            ASSERT_TRUE(planner_->firmwareInfo().contains(kModel));
            EXPECT_EQ(*planner_->firmwareInfo().at(kModel).find("rcxDataModel"),
                      rcxModel(kV2).informationValue());
            // Shows that success included asking for the signature, not just the archive.
            const std::vector<std::string> asked = server_.asked();
            EXPECT_NE(std::find(asked.begin(), asked.end(), path + ".sig"), asked.end());
        } else {
            EXPECT_EQ(result,
                      error(FwlServerAccessRequestDownloadRCXFile::kErrorDomain, item.code));
            // A model whose RCX cannot be had leaves the plan.
            EXPECT_FALSE(planner_->firmwareInfo().contains(kModel));
        }
        // Checked after the good case too, so nothing may be written outside whatever the result.
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        // The work folder goes in both cases.
        EXPECT_TRUE(std::filesystem::is_empty(root_.downloadFolder()));
    }
}

TEST_F(FirmwareRequestsTest, AnRCXDownloadNeedsNetworkAnAddressAndABoundedBody) {
    const std::string archive = ziptest::zip({ziptest::file("x.rcx", rcxFile(kV2))});
    serveSigned("/rcx/d100.zip", archive);
    const FwlError noConnection(std::string(FwlServerAccessRequestDownloadRCXFile::kErrorDomain),
                                Code::kNoConnection);
    // A model without an entry has no address.
    EXPECT_EQ(runDownload("Inkline D900"), noConnection);

    // The entry and its address are put in place with the network down, so the missing connection
    // is the cause this time.
    planner_->setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    planner_->addValue(server_.base() + "/rcx/d100.zip", "RCXFileURL", kModel);
    network_ = false;
    EXPECT_EQ(runDownload(kModel), noConnection);
    EXPECT_FALSE(planner_->firmwareInfo().contains(kModel));

    network_ = true;
    // One byte less than the archive, so a body of 500 bytes meets a limit of 499. It is set
    // before runDownload hands the context to its request.
    context_.bodyLimit = archive.size() - 1;
    // The failure above took the model out of the plan, so it has to be entered again.
    planner_->setRCXFileListModel({{kModel, rcxListEntry(kModel)}});
    planner_->addValue(server_.base() + "/rcx/d100.zip", "RCXFileURL", kModel);
    EXPECT_EQ(runDownload(kModel),
              error(FwlServerAccessRequestDownloadRCXFile::kErrorDomain, Code::kRCXFileUnusable));
    // The one archive asked for was the one over the bound.
    EXPECT_EQ(server_.asked(), (std::vector<std::string>{"/rcx/d100.zip"}));
}

} // namespace
