// The software list, model list and software information requests against a real HTTP server
// on 127.0.0.1, run by the real worker thread.

#include "navigator/workflow/FwlConnectedDevices.h"
#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/FwlSettingModeManager.h"
#include "navigator/workflow/FwlSoftwareInfoManager.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"
#include "tests/support/navigator/LoopbackHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

namespace fs = std::filesystem;
using fwltest::LoopbackHTTPServer;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Names = std::vector<std::string>;

// Stands in for the connected devices with a single printer, whose full name is the same in the
// registration list, the printer list and the registration info. The model lookup ignores its
// argument, so a lookup for any name gives the same rid. "Other Model" in the model list below is
// therefore a model that is not connected.
class OnePrinter : public FwlConnectedDevices {
public:
    std::optional<Names> registrationModelList() override { return Names{"KAVRO Inkline D100"}; }
    std::optional<Names> printerModelList() override { return Names{"KAVRO Inkline D100"}; }
    std::map<std::string, std::string> registrationPrinterInfo() override {
        return {{"Inkline_D100", "KAVRO Inkline D100"}};
    }
    std::optional<std::string> ridWithModelName(const std::optional<std::string>&) override {
        return "D100-01";
    }
};

// The sizes are chosen for their quotient by 1048576: 10485760 gives "10.0" and 1572864 gives
// "1.5". The INFO/ prefixes are placeholders that fetchBothLists() replaces, since the address of
// the test server is known only at run time.
const std::string kSoftwareList = "[Scan;MacI10]\nDriverVersion=2.0\n"
                                  "DriverLocation=http://127.0.0.1:1/Scan.dmg\n"
                                  "DriverSize=10485760\n"
                                  "[ScanInfo;MacI10]\nDriverLocation=INFO/Scan/info.xml\n"
                                  "[Print;MacI10]\nDriverVersion=1.0\n"
                                  "DriverLocation=http://127.0.0.1:1/Print.dmg\n"
                                  "DriverSize=1572864\n"
                                  "[PrintInfo;MacI10]\nDriverLocation=INFO/Print/info.xml\n"
                                  "[Old;PPC]\nDriverVersion=0.1\n";
// "Absent" is named as a driver of the connected model but has no section in the software list. It
// gives the tests a name that the catalogue can tie to a model, yet has no version or information
// address for.
const std::string kModelList = "[KAVRO Inkline D100;MacI10]\nScannerDriver=Scan;Print;Absent\n"
                               "[Other Model;MacI10]\nScannerDriver=Other\n";

// Each test sets up answers on the loopback server, queues requests on the worker and pumps loop_
// until an end notification arrives. The observers put the user info of each ending into ended_,
// which has no lock, so it relies on those notifications being delivered while the test thread
// runs the loop. Log lines may come from other threads and go through logMutex_.
class FwlListRequestsTest : public ::testing::Test {
protected:
    FwlListRequestsTest() {
        platform::Log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            logged_.emplace_back(line);
        });
        // The settings file has to be in place before the settings manager is built on the same
        // root, because the list addresses the requests use come from it.
        writeSettings();
        settings_ = std::make_unique<FwlSettingModeManager>(platform::SystemLayout(root_.path()));
        catalogue_.setConnectedDevices(&devices_);
        worker_ = std::make_unique<FwlServerAccessWorker>(loop_, center_);
        EXPECT_TRUE(worker_->startThread());
        for (const auto& name : {FwlServerAccessRequestSoftwareList::kEndNotificationName,
                                 FwlServerAccessRequestModelList::kEndNotificationName,
                                 FwlServerAccessRequestSoftwareInformation::kEndNotificationName}) {
            // A notification without user info is stored as an empty dictionary, so an ending adds
            // one entry to ended_ whether or not it carries data. run() counts on that to notice
            // it.
            center_.addObserver(std::string(name), [this](const platform::Notification& note) {
                ended_.push_back(note.userInfo.value_or(Dictionary{}));
            });
        }
    }
    // The worker goes first, while the sink, the catalogue and the settings its requests use still
    // exist. The sink is static and captures this fixture, so it must be replaced before logMutex_
    // and logged_ are destroyed.
    ~FwlListRequestsTest() override {
        worker_.reset();
        platform::Log::setSink({});
    }

    // Both addresses end in "LG2=" because the language code is appended to them: with "en" the
    // software list is asked for at /sw?CTI=61&LG2=en. The ASSERT leaves just this function, so
    // the constructor carries on after a failed write.
    void writeSettings() {
        const fs::path file =
            platform::SystemLayout(root_.path()).resolve(FwlSettingModeManager::kSettingsFile);
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::PropertyList::writeFile(
            file, Dictionary{{"SoftwareListURLPathKey", server_.url("/sw?CTI=61&LG2=")},
                             {"ModelListURLPathKey", server_.url("/models?CTI=60&LG2=")},
                             {"LogModeKey", true}}));
    }

    // Built anew for each request. The body limit is copied here, so a test must change bodyLimit_
    // before it creates the request, whereas the network state and the language are read through
    // callbacks at the time the request asks. The settings and the catalogue are passed as plain
    // pointers into the fixture.
    FwlListRequestContext context() {
        FwlListRequestContext context;
        context.settings = settings_.get();
        context.catalogue = &catalogue_;
        context.isNetworkConnecting = [this] { return network_.load(); };
        context.languageCode = [this] { return language_; };
        // The order decides which text is taken: a description in both languages gives the
        // Japanese one, while a display name that exists just in English still gives the English
        // one.
        context.preferredLanguages = [] { return Names{"JA", "EN"}; };
        context.bodyLimit = bodyLimit_;
        return context;
    }

    // Called from the initialiser of catalogue_, so root_, logMutex_ and logged_ must be declared
    // before that member. The system version 10.6.8 is what the minimum versions are measured
    // against: 10.4 is kept, 10.7 is dropped.
    FwlSoftwareInfoManager::Environment catalogueEnvironment() {
        FwlSoftwareInfoManager::Environment environment;
        environment.countryCode = [] { return std::optional<std::string>("US"); };
        environment.localeCountryCode = [] { return std::optional<std::string>("US"); };
        environment.systemVersion = [] { return std::optional<std::string>("10.6.8"); };
        environment.systemRoot = root_.path();
        environment.writeLog = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(line);
        };
        return environment;
    }

    // Queues the request and runs the loop until its end notification; the error it ended
    // with, if any.
    std::optional<FwlError> run(std::shared_ptr<FwlServerAccessRequest> request) {
        // Taken before the request is queued, so that an ending left over from an earlier request
        // is not mistaken for this one.
        const std::size_t before = ended_.size();
        worker_->putRequest(std::move(request));
        EXPECT_TRUE(fwltest::runManualLoopUntil(
            loop_, [&] { return ended_.size() > before; }, std::chrono::seconds(10)));
        // After a timeout ended_ may be empty or hold an older result. An error that no test
        // expects makes the caller's comparison fail instead of reading that entry.
        if (ended_.size() <= before)
            return FwlError("_Test.NotEnded", -1);
        const Dictionary& info = ended_.back();
        const auto error = info.find(FwlServerAccessRequest::kErrorKey);
        // Success is the absence of the error key, so it comes back as nullopt.
        return error == info.end() ? std::nullopt : FwlError::fromValue(error->second);
    }
    std::optional<FwlError> runSoftwareList() {
        return run(std::make_shared<FwlServerAccessRequestSoftwareList>(worker_.get(), context()));
    }
    std::optional<FwlError> runModelList() {
        return run(std::make_shared<FwlServerAccessRequestModelList>(worker_.get(), context()));
    }
    std::optional<FwlError> runInformation(const std::string& name) {
        return run(std::make_shared<FwlServerAccessRequestSoftwareInformation>(worker_.get(), name,
                                                                               context()));
    }

    // Serves the software list (with the information addresses on this server) and the model
    // list, and fetches both.
    void fetchBothLists() {
        std::string list = kSoftwareList;
        // Turns "INFO/Scan/info.xml" into the server's address for /info/Scan/info.xml. The loop
        // ends because the search is case-sensitive and the inserted "/info/" does not match
        // "INFO/" again.
        for (std::size_t at; (at = list.find("INFO/")) != std::string::npos;)
            list.replace(at, 5, server_.url("/info/"));
        server_.answer("/sw", list);
        server_.answer("/models", kModelList);
        // A failed ASSERT here returns from this helper, not from the test that called it.
        ASSERT_EQ(runSoftwareList(), std::nullopt);
        ASSERT_EQ(runModelList(), std::nullopt);
    }
    // The application name is the same whichever package the file is served for; the tests vary
    // just the minimum system version. The description has two languages and the display name one,
    // to exercise the choice of language.
    static std::string informationFile(const std::string& minimumOS) {
        return platform::PropertyList::toXml(Dictionary{
            {"ApplicationName", "Scan.app"},
            {"InstallFolderPath", "/Applications"},
            {"SupportOS", Dictionary{{"MinimumOS", minimumOS}}},
            {"ApplicationDescription", Dictionary{{"EN", "Scans."}, {"JA", "Sukyan."}}},
            {"DisplayName", Dictionary{{"EN", "Kavro Scan"}}},
        });
    }

    // Returns a copy made under the lock, so callers can search it while other threads go on
    // logging.
    std::vector<std::string> logged() {
        std::lock_guard lock(logMutex_);
        return logged_;
    }
    // Compares whole lines, so an expected line has to match to the last character.
    bool logContains(const std::string& line) {
        const auto lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    fs::path logFolder() const {
        return platform::SystemLayout(root_.path()).resolve(FwlSettingModeManager::kLogFolder);
    }

    platform::testing::TempDir root_;
    LoopbackHTTPServer server_;
    std::mutex logMutex_;
    std::vector<std::string> logged_;
    std::unique_ptr<FwlSettingModeManager> settings_;
    OnePrinter devices_;
    // Initialised in declaration order, after the members that catalogueEnvironment() uses.
    FwlSoftwareInfoManager catalogue_{catalogueEnvironment()};
    // Atomic because a test changes it on its own thread while the request's callback may read it
    // on the worker's. language_ has no such protection, so tests change it just between finished
    // requests.
    std::atomic<bool> network_{true};
    std::optional<std::string> language_ = "en";
    std::size_t bodyLimit_ = FwlURLLoader::kDefaultBodyLimit;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    std::vector<Dictionary> ended_;
    // Declared last, so that it is also the first member destroyed, ahead of the loop and the
    // notification center it was given.
    std::unique_ptr<FwlServerAccessWorker> worker_;
};

TEST_F(FwlListRequestsTest, ListsFillTheCatalogueAndAreDumped) {
    fetchBothLists();
    EXPECT_EQ(server_.requests(), (Names{"/sw?CTI=61&LG2=en", "/models?CTI=60&LG2=en"}));
    const Dictionary info = catalogue_.softwareInfo();
    ASSERT_TRUE(info.contains("Scan"));
    // The "Old" section is marked PPC and holds nothing but a version, and it does not reach the
    // catalogue.
    EXPECT_FALSE(info.contains("Old"));
    EXPECT_EQ(catalogue_.sizeWithUniqueSoftwareName("Scan"), "10.0");
    EXPECT_EQ(catalogue_.sizeWithUniqueSoftwareName("Print"), "1.5");
    EXPECT_EQ(catalogue_.informationURLWithUniqueSoftwareName("Scan"),
              server_.url("/info/Scan/info.xml"));
    // "Absent" is missing here although the next check finds a model for it: being named in the
    // model list does not make a package part of the offer. The model comes back without its
    // "KAVRO " prefix.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), (Names{"Scan", "Print"}));
    EXPECT_EQ(catalogue_.modelNameListWithUniqueSoftwareName("Absent"), Names{"Inkline D100"});

    const auto softwareMap = platform::PropertyList::readFile(logFolder() / "SoftwareMap.plist");
    ASSERT_TRUE(softwareMap);
    EXPECT_TRUE(softwareMap->find("Print"));
    const auto modelList = platform::PropertyList::readFile(logFolder() / "ModelList.plist");
    ASSERT_TRUE(modelList);
    // The dump holds the model list as received, including a model that no connected printer has.
    EXPECT_TRUE(modelList->find("Other Model"));
    EXPECT_TRUE(logContains("--- Access:[" + server_.url("/sw?CTI=61&LG2=en") + "]"));
    EXPECT_TRUE(logContains("--- Access:[" + server_.url("/models?CTI=60&LG2=en") + "]"));
}

// Runs both list requests through each failure and expects the same code from both, each under its
// own error domain. reachesServer separates failures found before anything is sent from those
// found in the answer, which matters for code 4: it stands for no network as well as for a failed
// transfer.
TEST_F(FwlListRequestsTest, ListFailuresGiveTheirErrors) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
        bool reachesServer;
    };
    const Case cases[] = {
        {"no network", [this] { network_ = false; }, 4, false},
        {"no language code", [this] { language_.reset(); }, 5, false},
        {"a language code that makes no address", [this] { language_ = "e n\n"; }, 5, false},
        {"not UTF-8",
         [this] {
             // The bytes ff and fe cannot occur in UTF-8, and c3 opens a two-byte sequence that is
             // cut off.
             server_.answer("/sw", "[A;MacI10]\n\xff\xfe");
             server_.answer("/models", "\xc3");
         },
         7, true},
        {"beyond the bound",
         [this] {
             // 65 bytes against a limit of 64 is the smallest body beyond the bound.
             bodyLimit_ = 64;
             server_.answer("/sw", std::string(65, 'x'));
             server_.answer("/models", std::string(65, 'x'));
         },
         7, true},
        {"transfer fails (a redirect to a file)",
         [this] {
             const auto toFile = LoopbackHTTPServer::Answer::redirect("file:///x");
             server_.answer("/sw", toFile);
             server_.answer("/models", toFile);
         },
         4, true},
    };
    for (const Case& c : cases) {
        // Puts back what an earlier case changed before the next one is arranged. The server's
        // answers are not reset, so a case that depends on them sets both paths itself.
        network_ = true;
        language_ = "en";
        bodyLimit_ = FwlURLLoader::kDefaultBodyLimit;
        c.arrange();
        const std::size_t requestsBefore = server_.requests().size();
        EXPECT_EQ(runSoftwareList(), FwlError("_Fetchwell.ServerAccessRequestSoftwareList", c.code))
            << c.what;
        EXPECT_EQ(runModelList(), FwlError("_Fetchwell.ServerAccessRequestModelList", c.code))
            << c.what;
        EXPECT_EQ(server_.requests().size() > requestsBefore, c.reachesServer) << c.what;
        EXPECT_TRUE(
            logContains("*** Request Error: Software List [" + std::to_string(c.code) + "]"))
            << c.what;
        EXPECT_TRUE(logContains("*** Request Error: Model List [" + std::to_string(c.code) + "]"))
            << c.what;
    }
}

// A request that fails leaves the catalogue as it was, unlike a cancelled one, which empties it.
TEST_F(FwlListRequestsTest, ErrorsKeepWhatAnEarlierFetchGave) {
    fetchBothLists();
    network_ = false;
    EXPECT_EQ(runSoftwareList(), FwlError("_Fetchwell.ServerAccessRequestSoftwareList", 4));
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), (Names{"Scan", "Print"}));
}

TEST_F(FwlListRequestsTest, StatusIsNotLookedAtAndEmptyListsSucceed) {
    server_.answer("/sw",
                   LoopbackHTTPServer::Answer::withStatus(500, "[Scan;MacI10]\nDriverVersion=1\n"));
    server_.answer("/models", "<html>nothing here</html>");
    EXPECT_EQ(runSoftwareList(), std::nullopt);
    EXPECT_EQ(runModelList(), std::nullopt);
    // The chunk lacks four of the five keys, so the catalogue keeps nothing of it.
    EXPECT_TRUE(catalogue_.softwareInfo().empty());
    // With nothing to offer the list is nullopt, not an empty vector.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
}

TEST_F(FwlListRequestsTest, InformationFileAddsThePackageAndRunsTheRules) {
    fetchBothLists();
    server_.answer("/info/Scan/info.xml", informationFile("10.4"));
    server_.answer("/info/Print/info.xml", informationFile("10.7"));
    EXPECT_EQ(runInformation("Scan"), std::nullopt);
    // Japanese stands first in the preferred languages, so it wins over the English text in the
    // same file.
    EXPECT_EQ(catalogue_.descriptionWithUniqueSoftwareName("Scan"), "Sukyan.");
    EXPECT_EQ(catalogue_.displayNameWithUniqueSoftwareName("Scan"), "Kavro Scan");
    EXPECT_EQ(catalogue_.supportMinimumOSWithUniqueSoftwareName("Scan"), "10.4");
    // Print needs a newer system than 10.6.8: removed, without an error.
    EXPECT_EQ(runInformation("Print"), std::nullopt);
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), Names{"Scan"});
    EXPECT_TRUE(logContains("*** [Print] support OS version is [10.7] - [(null)]."));
}

// A package whose information cannot be used is taken out of the catalogue. The cases share one
// fetch, so removals add up: Print goes in the second case and Scan in the third, which leaves
// nothing for the final check.
TEST_F(FwlListRequestsTest, InformationFileFailures) {
    fetchBothLists();
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> body; // absent: not served
        int code;
    };
    const std::string onlyGerman = platform::PropertyList::toXml(
        Dictionary{{"ApplicationName", "Print.app"},
                   {"InstallFolderPath", "/Applications"},
                   {"MinimumOS", "10.4"},
                   {"ApplicationDescription", Dictionary{{"DE", "Drucken."}}}});
    const Case cases[] = {
        {"no information address", "Absent", std::nullopt, 5},
        {"description in no preferred language", "Print", onlyGerman, 7},
        {"not a property list", "Scan", "[Scan;MacI10]\n", 7},
    };
    for (const Case& c : cases) {
        if (c.body)
            server_.answer("/info/" + c.name + "/info.xml", *c.body);
        EXPECT_EQ(runInformation(c.name),
                  FwlError("_Fetchwell.ServerAccessRequestSoftwareInformation", c.code))
            << c.what;
        // The lists gave Print version 1.0 and Scan version 2.0, so a missing version shows that
        // the package was removed. "Absent" had none to begin with.
        EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName(c.name), std::nullopt) << c.what;
        EXPECT_TRUE(logContains("*** Request Error: Download Software Information [" + c.name +
                                "][" + std::to_string(c.code) + "]"))
            << c.what;
    }
    // The last package gone, the offered list is absent.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
}

TEST_F(FwlListRequestsTest, CancelWhileTheListIsFetched) {
    fetchBothLists();
    server_.answer("/sw", LoopbackHTTPServer::Answer::slowly(kSoftwareList));
    // Queued directly instead of through run(), which would block until the request had ended and
    // leave no moment to cancel it.
    auto request = std::make_shared<FwlServerAccessRequestSoftwareList>(worker_.get(), context());
    const std::size_t before = ended_.size();
    worker_->putRequest(request);
    // Waits until the server has begun its answer, so the cancel hits a transfer in progress and
    // not a request still in the queue.
    ASSERT_TRUE(fwltest::runManualLoopUntil(loop_, [&] { return server_.slowAnswerStarted(); }));
    worker_->cancelWorkingRequest();
    // The catalogue is emptied at once, and the transfer stops without waiting for the body.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    ASSERT_TRUE(fwltest::runManualLoopUntil(
        loop_, [&] { return ended_.size() > before; }, std::chrono::seconds(5)));
    const auto error = ended_.back().find(FwlServerAccessRequest::kErrorKey);
    ASSERT_NE(error, ended_.back().end());
    // Cancelling is reported as an error of its own, code 1, under the domain of the list request.
    EXPECT_EQ(FwlError::fromValue(error->second),
              FwlError("_Fetchwell.ServerAccessRequestSoftwareList", 1));
    // Checked again after the ending, to show that nothing from the interrupted transfer was
    // entered afterwards.
    EXPECT_TRUE(catalogue_.softwareInfo().empty());
}

TEST_F(FwlListRequestsTest, CancelWhileAnInformationFileIsFetched) {
    fetchBothLists();
    // The file itself is valid and 10.4 suits the system, so the loss of Scan can come from the
    // cancel alone.
    server_.answer("/info/Scan/info.xml",
                   LoopbackHTTPServer::Answer::slowly(informationFile("10.4")));
    const std::size_t before = ended_.size();
    worker_->putRequest(std::make_shared<FwlServerAccessRequestSoftwareInformation>(
        worker_.get(), "Scan", context()));
    ASSERT_TRUE(fwltest::runManualLoopUntil(loop_, [&] { return server_.slowAnswerStarted(); }));
    worker_->cancelWorkingRequest();
    ASSERT_TRUE(fwltest::runManualLoopUntil(
        loop_, [&] { return ended_.size() > before; }, std::chrono::seconds(5)));
    EXPECT_TRUE(ended_.back().contains(FwlServerAccessRequest::kErrorKey));
    // Cancelling an information request drops just the package it was for; Print stays on offer,
    // whereas cancelling the list request empties the catalogue.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), Names{"Print"});
    EXPECT_EQ(catalogue_.versionWithUniqueSoftwareName("Scan"), std::nullopt);
}

} // namespace
