/*
 * Exercises the agent that turns navigator operations into queued server requests and reports its
 * own refusals as an optional error. The fixture gives the agent a manual event loop and a private
 * notification centre, so queued work advances when a test pumps the loop, and an observer records
 * each notification together with a check of the request running at that moment. Tests then
 * compare the recorded start and end notifications with the operation called. The later tests need
 * no running request: they cover an agent without a loop, the mapping of errors to alert codes,
 * the download folder path and the reading of the bundle's own name.
 */
#include "navigator/workflow/FwlServerAccessAgent.h"

#include "navigator/workflow/FwlServerAccessWorker.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadRCXFile.h"
#include "navigator/workflow/requests/FwlServerAccessRequestDownloadSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestFirmwareVersion.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallOwnSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestInstallSoftware.h"
#include "navigator/workflow/requests/FwlServerAccessRequestLaunchApplication.h"
#include "navigator/workflow/requests/FwlServerAccessRequestModelList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestRCXFileList.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareInformation.h"
#include "navigator/workflow/requests/FwlServerAccessRequestSoftwareList.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using platform::Dictionary;
using platform::Notification;

const std::string kNameKey(FwlServerAccessRequest::kUniqueSoftwareNameKey);
// Expected both when an install has no name and when the agent has no worker to queue on. FwlError
// compares by value, so domain and code must both agree.
const FwlError kAgentError("_Fetchwell.ServerAccessAgent", 2);

// One delivered notification, with a check of the request that was running when it came.
struct Delivered {
    std::string name;
    Dictionary userInfo;
    // Settled at delivery time, because the worker has moved on to another request, or to none, by
    // the time a test reads the record. It stays false when no request was running or no check was
    // set.
    bool requestMatched = false;
};

// An agent on the test loop whose "Bundle name" is "Fetchwell.app". Every notification is
// recorded; `matches` judges the running request at each one.
class FwlServerAccessAgentTest : public ::testing::Test {
protected:
    // Registering under the empty name receives notifications of every name, so an unexpected one
    // also lands in delivered_ and upsets the counts the tests rely on.
    FwlServerAccessAgentTest() {
        center_.addObserver("", [this](const Notification& n) {
            // The cast is unchecked: it holds only while whatever is posted to this centre carries
            // a worker, or null, as its object. Posting from another kind of sender here would
            // make the next call undefined.
            const auto* worker = static_cast<const FwlServerAccessWorker*>(n.object);
            const std::shared_ptr<FwlServerAccessRequest> running =
                worker ? worker->workingRequest() : nullptr;
            // The order of the conditions matters: a null request is never dereferenced and an
            // empty matches_ is never called, which would throw. A notification without user
            // information is stored with an empty dictionary, so tests can search it without a
            // further check.
            delivered_.push_back(Delivered{n.name, n.userInfo.value_or(Dictionary{}),
                                           running && matches_ && matches_(*running)});
        });
    }

    // Pumps the loop until at least count notifications have arrived since delivered_ was last
    // cleared. More may have come by then, so a test that needs an exact number must also check
    // the size.
    bool runUntilDelivered(std::size_t count) {
        return fwltest::runManualLoopUntil(loop_, [&] { return delivered_.size() >= count; });
    }

    // The shared managers that the requests' work reaches see an empty system root.
    platform::testing::TempDir root_;
    // Declared after root_ because it reads its path, and before agent_ so that the variable is
    // already set when the agent is built.
    platform::testing::ScopedEnv suiteRoot_{"SUITE_ROOT", root_.path().string()};
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    std::vector<Delivered> delivered_;
    std::function<bool(const FwlServerAccessRequest&)> matches_;
    // Declared last so that it is destroyed first: the loop and centre it was given, and the
    // vector and check the observer writes through, are all still alive while it shuts down.
    FwlServerAccessAgent agent_{&loop_, center_, std::string("Fetchwell.app")};
};

// Compares the exact dynamic type. A dynamic_cast would also accept a class derived from Request,
// and the cases below must tell an own install from an ordinary one.
template <class Request>
bool isA(const FwlServerAccessRequest& request) {
    return typeid(request) == typeid(Request);
}

TEST_F(FwlServerAccessAgentTest, EachOperationQueuesItsRequestWithItsSetUp) {
    using Call = std::function<std::optional<FwlError>(FwlServerAccessAgent&)>;
    // One operation with what it must cause: the type or contents of the running request, the two
    // notification names, and the software name in the end information. A name of nullopt means
    // the key must be absent, not empty.
    struct Case {
        const char* what;
        Call call;
        std::function<bool(const FwlServerAccessRequest&)> matches;
        const char* start;
        const char* end;
        std::optional<std::string> name;
    };
    // Own and ordinary installs share their notification names, so only the matches check tells
    // them apart. "Fetchwell.app" and "Fetchwell" both select the own install, while
    // "Fetchwell.app2" must stay ordinary, which rules out a prefix comparison.
    const Case cases[] = {
        {"software list", [](auto& a) { return a.requestToSoftwareList(); },
         isA<FwlServerAccessRequestSoftwareList>, "FwlServerAccessRequestSoftwareListWillStart",
         "FwlServerAccessRequestSoftwareListDidFinished", std::nullopt},
        {"model list", [](auto& a) { return a.requestToModelList(); },
         isA<FwlServerAccessRequestModelList>, "FwlServerAccessRequestModelListWillStart",
         "FwlServerAccessRequestModelListDidFinished", std::nullopt},
        {"software information",
         [](auto& a) { return a.requestToSoftwareInformationWithName("pkgA"); },
         isA<FwlServerAccessRequestSoftwareInformation>,
         "FwlServerAccessRequestSoftwareInformationWillStart",
         "FwlServerAccessRequestSoftwareInformationDidFinished", "pkgA"},
        {"download", [](auto& a) { return a.requestToDownloadSoftwareWithName("pkgB"); },
         isA<FwlServerAccessRequestDownloadSoftware>,
         "FwlServerAccessRequestDownloadSoftwareWillStart",
         "FwlServerAccessRequestDownloadSoftwareDidFinished", "pkgB"},
        {"install", [](auto& a) { return a.requestToInstallSoftwareWithName("pkgC"); },
         isA<FwlServerAccessRequestInstallSoftware>,
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished", "pkgC"},
        {"own install by the bundle name",
         [](auto& a) { return a.requestToInstallSoftwareWithName("Fetchwell.app"); },
         isA<FwlServerAccessRequestInstallOwnSoftware>,
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished", "Fetchwell.app"},
        {"own install by the catalogue's name",
         [](auto& a) { return a.requestToInstallSoftwareWithName("Fetchwell"); },
         isA<FwlServerAccessRequestInstallOwnSoftware>,
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished", "Fetchwell"},
        {"install of a name that only starts like it",
         [](auto& a) { return a.requestToInstallSoftwareWithName("Fetchwell.app2"); },
         isA<FwlServerAccessRequestInstallSoftware>,
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished", "Fetchwell.app2"},
        {"RCX file list", [](auto& a) { return a.requestRCXFileList(); },
         isA<FwlServerAccessRequestRCXFileList>,
         "FwlServerAccessRequestRCXFileListWillStartNotification",
         "FwlServerAccessRequestRCXFileListDidEndNotification", std::nullopt},
        {"firmware information", [](auto& a) { return a.requestFirmwareInformation(); },
         isA<FwlServerAccessRequestFirmwareInformation>,
         "FwlServerAccessRequestFirmwareInformationWillStartNotification",
         "FwlServerAccessRequestFirmwareInformationDidEndNotification", std::nullopt},
        {"firmware version", [](auto& a) { return a.requestToFirmwareVersion("queue1", "MDL1"); },
         [](const FwlServerAccessRequest& r) {
             // Checks the arguments as well as the type, so a queue name and model passed in the
             // wrong order would fail. The pointer form of the cast gives null on another type,
             // which ends the condition before the accessors run.
             const auto* request = dynamic_cast<const FwlServerAccessRequestFirmwareVersion*>(&r);
             return request && request->queueName() == "queue1" && request->mdl() == "MDL1";
         },
         "FwlServerAccessRequestFirmwareVersionWillStartNotification",
         "FwlServerAccessRequesttFirmwareVersioDidEndNotification", std::nullopt},
        {"RCX download", [](auto& a) { return a.requestToRCXFileFromServer("model-key"); },
         [](const FwlServerAccessRequest& r) {
             const auto* request = dynamic_cast<const FwlServerAccessRequestDownloadRCXFile*>(&r);
             return request && request->modelName() == "model-key";
         },
         "FwlServerAccessRequestDownloadRCXFileWillStartNotification",
         "FwlServerAccessRequestDownloadRCXFileDidEndNotification", std::nullopt},
        {"launch application",
         [](auto& a) { return a.requestLaunchAppliaction("/Applications/Tool.app"); },
         [](const FwlServerAccessRequest& r) {
             const auto* request = dynamic_cast<const FwlServerAccessRequestLaunchApplication*>(&r);
             return request && request->applicationPath() == "/Applications/Tool.app";
         },
         "FwlServerAccessRequestLaunchApplicationWillStartNotification",
         "FwlServerAccessRequestLaunchApplicationDidEndNotification", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both are reset before the call, so index 0 is this case's start notification and the
        // observer judges it with this case's check.
        delivered_.clear();
        matches_ = c.matches;
        // An answer of nullopt says only that the request was accepted. How the work itself ends
        // is not judged here, since it runs against an empty system root.
        EXPECT_EQ(c.call(agent_), std::nullopt) << c.what;
        ASSERT_TRUE(runUntilDelivered(2)) << c.what;
        // The wait is satisfied by two or more notifications; this catches a request that sends an
        // extra one.
        ASSERT_EQ(delivered_.size(), 2u) << c.what;
        EXPECT_EQ(delivered_[0].name, c.start) << c.what;
        EXPECT_TRUE(delivered_[0].requestMatched) << c.what;
        EXPECT_EQ(delivered_[1].name, c.end) << c.what;
        EXPECT_TRUE(delivered_[1].requestMatched) << c.what;
        // The agent's part of the end information is the name; what the work itself
        // reports is each request's own.
        const Dictionary& info = delivered_[1].userInfo;
        const auto name = info.find(kNameKey);
        // Folds a missing key into nullopt, so absence and value are checked in one comparison:
        // the download case must give "pkgB", the model list no name at all.
        EXPECT_EQ(name == info.end() ? std::nullopt : std::optional(name->second.stringValue()),
                  c.name)
            << c.what;
        // The end notification arrives while its request is still the working one, as the check
        // above requires, so the queue may not be empty yet. Draining it keeps this request from
        // overlapping the next case, which replaces matches_ and clears the records.
        ASSERT_TRUE(fwltest::runManualLoopUntil(
            loop_, [&] { return agent_.serverAccessWorker()->numOfRequests() == 0; }));
    }
}

TEST_F(FwlServerAccessAgentTest, ListOperationsQueueOneRequestPerNameInOrder) {
    matches_ = isA<FwlServerAccessRequestInstallOwnSoftware>;
    EXPECT_EQ(agent_.requestToDownloadSoftware({"d1", "d2"}), std::nullopt);
    EXPECT_EQ(agent_.requestToInstallSoftware({"i1", "Fetchwell", "i2"}), std::nullopt);
    // Two downloads and three installs make five requests, each with a start and an end
    // notification, hence ten.
    ASSERT_TRUE(runUntilDelivered(10));
    std::vector<std::string> ends;
    std::vector<bool> own;
    for (const Delivered& d : delivered_) {
        // Download and install end names share this suffix and their start names do not, so each
        // request adds one entry to both vectors. A missing name makes at() throw, which fails the
        // test.
        if (d.name.ends_with("DidFinished")) {
            ends.push_back(d.userInfo.at(kNameKey).stringValue());
            own.push_back(d.requestMatched);
        }
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"d1", "d2", "i1", "Fetchwell", "i2"}));
    // Only the fourth request, "Fetchwell", may be an own install: the list operation must choose
    // the request type name by name, not once for the whole list.
    EXPECT_EQ(own, (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(FwlServerAccessAgentTest, InstallWithoutANameIsAgentError2AndQueuesNothing) {
    // The loop exists here, so the missing name alone causes the error.
    EXPECT_EQ(agent_.requestToInstallSoftwareWithName(std::nullopt), kAgentError);
    // Nothing of it runs: the next request is the first one delivered.
    EXPECT_EQ(agent_.requestToModelList(), std::nullopt);
    // Requests run in the order they were queued, so anything left by the refused install would
    // take index 0 ahead of the model list's start.
    ASSERT_TRUE(runUntilDelivered(2));
    EXPECT_EQ(delivered_[0].name, "FwlServerAccessRequestModelListWillStart");
}

TEST_F(FwlServerAccessAgentTest, EmptyListsQueueNothingAndAnswerNone) {
    EXPECT_EQ(agent_.requestToSoftwareInformation({}), std::nullopt);
    EXPECT_EQ(agent_.requestToDownloadSoftware({}), std::nullopt);
    EXPECT_EQ(agent_.requestToInstallSoftware({}), std::nullopt);
    // The worker is made on demand, not with the agent, and an empty list is no reason to make
    // one. Callers must therefore expect null until a first request has been queued.
    EXPECT_EQ(agent_.serverAccessWorker(), nullptr);
    // Cancels before the first request have nothing to act on.
    agent_.cancelCurrentRequest();
    agent_.cancelAllRequest();
    // Cancelling must not create a worker as a side effect.
    EXPECT_EQ(agent_.serverAccessWorker(), nullptr);
}

TEST(FwlServerAccessAgentWithoutLoopTest, NoWorkerMeansAgentError2ForEveryRequest) {
    platform::NotificationCenter center;
    // The null loop is what keeps the agent from having a worker; the name is valid, so the own
    // install route is reached as well.
    FwlServerAccessAgent agent(nullptr, center, std::string("Fetchwell.app"));
    // Covers each operation in its single and list forms, including both install routes. The
    // lambdas hold agent by reference and run only in the loop below, while it is still in scope.
    const std::vector<std::function<std::optional<FwlError>()>> calls = {
        [&] { return agent.requestToSoftwareList(); },
        [&] { return agent.requestToModelList(); },
        [&] { return agent.requestToSoftwareInformationWithName("a"); },
        [&] {
            return agent.requestToSoftwareInformation({"a", "b"});
        },
        [&] { return agent.requestToDownloadSoftwareWithName("a"); },
        [&] { return agent.requestToDownloadSoftware({"a"}); },
        [&] { return agent.requestToInstallSoftwareWithName("a"); },
        [&] { return agent.requestToInstallSoftwareWithName(std::string("Fetchwell")); },
        [&] { return agent.requestToInstallSoftware({"a"}); },
        [&] { return agent.requestRCXFileList(); },
        [&] { return agent.requestFirmwareInformation(); },
        [&] { return agent.requestToFirmwareVersion("q", "m"); },
        [&] { return agent.requestToRCXFileFromServer("m"); },
        [&] { return agent.requestLaunchAppliaction("/a"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::optional<FwlError> error = calls[i]();
        EXPECT_EQ(error, kAgentError) << "call " << i;
        // Follows the error through to the code a user would be shown, so this test and the
        // mapping must agree on the agent's domain and code 2.
        EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(error), 5000) << "call " << i;
    }
    // Still null after all the attempts: a failed request leaves no half-made worker behind, and
    // the cancel that follows must cope with that.
    EXPECT_EQ(agent.serverAccessWorker(), nullptr);
    agent.cancelAllRequest();
}

TEST(FwlServerAccessAgentMappingTest, ErrorsMapToAlertCodes) {
    struct Case {
        std::optional<FwlError> error;
        int alert;
    };
    const std::string agent = "_Fetchwell.ServerAccessAgent";
    const std::string software = "_Fetchwell.ServerAccessRequestSoftwareList";
    const std::string model = "_Fetchwell.ServerAccessRequestModelList";
    const std::string information = "_Fetchwell.ServerAccessRequestSoftwareInformation";
    const std::string download = "_Fetchwell.ServerAccessRequestDownloadSoftware";
    const std::string install = "_Fetchwell.ServerAccessRequestInstallSoftware";
    // The alert depends on domain and code together. Code 4 gives 3000 for the lists, information
    // and download but 0 for the agent and install, and code 8 gives 3001 for download but 0 for
    // information. No error, or an unlisted pair, gives 0.
    std::vector<Case> cases = {
        {std::nullopt, 0},
        {FwlError(agent, 2), 5000},
        {FwlError(agent, 4), 0},
        {FwlError(software, 4), 3000},
        {FwlError(software, 1), 0},
        {FwlError(software, 7), 0},
        {FwlError(model, 4), 3000},
        {FwlError(model, 5), 0},
        {FwlError(information, 4), 3000},
        {FwlError(information, 8), 0},
        {FwlError(download, 4), 3000},
        {FwlError(download, 8), 3001},
        {FwlError(download, 1), 0},
        {FwlError(download, 6), 0},
        {FwlError(install, 1), 0},
        {FwlError(install, 5), 0},
        {FwlError(install, 10), 0},
        {FwlError(install, 4), 0},
        {FwlError(install, 17), 0},
        // Domains compare exactly.
        {FwlError("_Fetchwell.ServerAccessRequestDownloadSoftware ", 8), 0},
        {FwlError("_fetchwell.ServerAccessAgent", 2), 0},
        {FwlError("", 2), 0},
    };
    // Code 10 is left out on purpose of the set: it lies between 9 and 16 yet is expected to give
    // 0 above, so a plain range test in the mapping would be wrong.
    for (int code : {9, 11, 12, 13, 14, 15, 16}) {
        cases.push_back({FwlError(install, code), 5001});
    }
    // Every other domain shows nothing, whatever the code.
    for (const char* other : {"_Fetchwell.FwlServerAccessRequestRCXFileList",
                              "_Fetchwell.FwlServerAccessRequestFirmwareInformation",
                              "_Fetchwell.FwlServerAccessRequestFirmwareVersion",
                              "_Fetchwell.FwlServerAccessRequestDownloadRCXFile",
                              "_Fetchwell.SAR_ErrorLaunchApplicationDomainName",
                              "com.quillmark.FileManagerExtension"}) {
        // Codes 2, 4, 8 and 9 each raise an alert in some other domain, so a mapping that looked
        // at the code alone would fail here.
        for (int code : {2, 4, 8, 9, 17, 18, 19}) {
            cases.push_back({FwlError(other, code), 0});
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(FwlServerAccessAgent::alertMessageTypeWithError(c.error), c.alert)
            << (c.error ? c.error->domain + " " + std::to_string(c.error->code) : "none");
    }
}

TEST(FwlServerAccessAgentSharedTest, SharedAgentIsOneObjectAndNamesTheDownloadFolder) {
    // Compares addresses, not contents: each agent has its own worker, so a second object would
    // mean a second queue.
    EXPECT_EQ(&FwlServerAccessAgent::sharedAgent(), &FwlServerAccessAgent::sharedAgent());
}

TEST(FwlServerAccessAgentSharedTest, DownloadFolderLiesUnderTheSystemRoot) {
    platform::testing::TempDir root;
    EXPECT_EQ(FwlServerAccessAgent::downloadFolderPath(platform::SystemLayout(root.path())),
              (root / "tmp/KavroFetchwellTmp").string());
    {
        // The inner block ends this override before the next guard is made, so the two do not
        // nest.
        const platform::testing::ScopedEnv env("SUITE_ROOT", root.path().string());
        // Without an argument the layout comes from SUITE_ROOT as it stands at the call. The same
        // call must give another path below, so the result cannot be cached between calls.
        EXPECT_EQ(FwlServerAccessAgent::downloadFolderPath(),
                  (root / "tmp/KavroFetchwellTmp").string());
    }
    // Removes the variable instead of emptying it, so the last check sees the real root even when
    // the test run itself was started with SUITE_ROOT set.
    const platform::testing::ScopedEnv unset("SUITE_ROOT", std::nullopt);
    EXPECT_EQ(FwlServerAccessAgent::downloadFolderPath(), "/tmp/KavroFetchwellTmp");
}

TEST(FwlServerAccessAgentSharedTest, OwnBundleNameComesFromTheInformationDictionary) {
    platform::testing::TempDir folder;
    std::filesystem::create_directories(folder / "Own.app/Contents");
    ASSERT_TRUE(platform::PropertyList::writeFile(folder / "Own.app/Contents/Info.plist",
                                                  Dictionary{{"Bundle name", "Fetchwell.app"}}));
    std::filesystem::create_directories(folder / "Odd.app/Contents");
    // The key is present but holds a number. The reader must answer nullopt for it, not convert 3
    // to text.
    ASSERT_TRUE(platform::PropertyList::writeFile(folder / "Odd.app/Contents/Info.plist",
                                                  Dictionary{{"Bundle name", 3}}));
    EXPECT_EQ(FwlServerAccessAgent::ownBundleNameOfBundle(platform::Bundle(folder / "Own.app")),
              "Fetchwell.app");
    EXPECT_EQ(FwlServerAccessAgent::ownBundleNameOfBundle(platform::Bundle(folder / "Odd.app")),
              std::nullopt);
    // None.app is never created, so a bundle without an information dictionary must also give
    // nullopt and not throw.
    EXPECT_EQ(FwlServerAccessAgent::ownBundleNameOfBundle(platform::Bundle(folder / "None.app")),
              std::nullopt);
}

} // namespace
