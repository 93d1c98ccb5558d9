/*
 * Exercises the request classes directly, with no worker and no thread, so execute and cancel run
 * in the test itself. The first tests pin down the base class: how a name and the first error
 * become the result dictionary, and how an error survives being turned into a plain value and
 * back. A table then takes the concrete classes through the same sequence of names, two cancels
 * and one execute. Order matters there, because an error recorded by cancel must outlast whatever
 * execute runs into.
 */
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
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace navigator;

namespace {

using platform::Dictionary;
using platform::Value;

// Built as std::string so that both keys can be used directly in the Dictionary literals below.
const std::string kNameKey(FwlServerAccessRequest::kUniqueSoftwareNameKey);
const std::string kErrorKey(FwlServerAccessRequest::kErrorKey);

// The first error that is present wins, and later ones are dropped. A result leaves out the key of
// whatever is absent instead of storing an empty value, so a request with neither name nor error
// gives an empty dictionary.
TEST(FwlServerAccessRequestTest, RequestResultHoldsTheNameAndTheFirstError) {
    // Both errors share a domain and differ only in code, so the comparison shows which of the two
    // was kept.
    const FwlError first("_Fetchwell.ServerAccessRequestDownloadSoftware", 8);
    const FwlError second("_Fetchwell.ServerAccessRequestDownloadSoftware", 1);
    struct Case {
        const char* what;
        std::optional<std::string> name;
        std::vector<std::optional<FwlError>> errors;
        std::optional<FwlError> recorded;
        Dictionary result;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, {}, std::nullopt, {}},
        {"name only", "pkg", {}, std::nullopt, {{kNameKey, "pkg"}}},
        {"error only", std::nullopt, {first}, first, {{kErrorKey, first.toValue()}}},
        {"first of two errors",
         "pkg",
         {first, second},
         first,
         {{kNameKey, "pkg"}, {kErrorKey, first.toValue()}}},
        {"absent error ignored",
         "pkg",
         {std::nullopt, second},
         second,
         {{kNameKey, "pkg"}, {kErrorKey, second.toValue()}}},
    };
    for (const Case& c : cases) {
        FwlServerAccessRequest request(nullptr, c.name);
        // Order is the point of this loop. With {first, second} code 8 stays, while with {nullopt,
        // second} the absent one does not take the place and code 1 is recorded.
        for (const auto& error : c.errors) {
            request.setRequestError(error);
        }
        EXPECT_EQ(request.requestError(), c.recorded) << c.what;
        EXPECT_EQ(request.requestResult(), c.result) << c.what;
    }
}

// A request of the base class has no notification names, no start information and no worker. Its
// cancel leaves the error empty, unlike that of several classes in the table further down, which
// record code 1.
TEST(FwlServerAccessRequestTest, BaseRequestPostsNothingAndIgnoresCancel) {
    FwlServerAccessRequest request;
    EXPECT_EQ(request.currentWorker(), nullptr);
    EXPECT_EQ(request.requestUniqueSoftwareName(), std::nullopt);
    EXPECT_EQ(request.startNotificationName(), std::nullopt);
    EXPECT_EQ(request.endNotificationName(), std::nullopt);
    EXPECT_EQ(request.requestInfo(), std::nullopt);
    request.execute();
    request.cancel();
    EXPECT_EQ(request.requestError(), std::nullopt);
}

TEST(FwlServerAccessRequestTest, ErrorValueFormRoundTripsAndRejectsOtherValues) {
    // One error without extra information and one with it, since both forms have to come back
    // equal.
    const FwlError plain("_Fetchwell.ServerAccessAgent", 2);
    const FwlError withInfo("com.quillmark.FileManagerExtension", 4, Dictionary{{"path", "/x"}});
    EXPECT_EQ(FwlError::fromValue(plain.toValue()), plain);
    EXPECT_EQ(FwlError::fromValue(withInfo.toValue()), withInfo);

    // A value counts as an error only if it is a dictionary with a string domain and an integer
    // code that fits an int. The last entry is one above the largest int, 2147483648 where int has
    // 32 bits, and must be refused, not cut down to some other code.
    const Value rejected[] = {
        Value(),
        Value("_Fetchwell.ServerAccessAgent"),
        Value(Dictionary{{"domain", "d"}}),
        Value(Dictionary{{"code", 2}}),
        Value(Dictionary{{"domain", "d"}, {"code", "2"}}),
        Value(Dictionary{{"domain", 5}, {"code", 2}}),
        Value(Dictionary{{"domain", "d"},
                         {"code", static_cast<long long>(std::numeric_limits<int>::max()) + 1}}),
    };
    for (const Value& value : rejected) {
        EXPECT_EQ(FwlError::fromValue(value), std::nullopt) << value.description();
    }
}

// Names and domains are compared letter for letter with the literals in the table, so a change of
// spelling in a request class shows up here.
TEST(FwlServerAccessRequestTest, EachRequestClassHasItsNamesDomainAndCancel) {
    using Make = std::function<std::unique_ptr<FwlServerAccessRequest>()>;
    struct Case {
        // A factory instead of an object, because the constructors differ: some take a software
        // name after the worker and some do not.
        Make make;
        const char* start;
        const char* end;
        const char* domain;
        // True where cancel leaves code 1 in the class's own domain, false where cancel leaves the
        // error empty.
        bool cancelRecordsCode1;
    };
    // The two install classes share their notification names and their domain and are told apart
    // only by cancel. It records an error for the plain install and none for the own-software one.
    const Case cases[] = {
        {[] { return std::make_unique<FwlServerAccessRequestSoftwareList>(nullptr); },
         "FwlServerAccessRequestSoftwareListWillStart",
         "FwlServerAccessRequestSoftwareListDidFinished",
         "_Fetchwell.ServerAccessRequestSoftwareList", true},
        {[] { return std::make_unique<FwlServerAccessRequestModelList>(nullptr); },
         "FwlServerAccessRequestModelListWillStart", "FwlServerAccessRequestModelListDidFinished",
         "_Fetchwell.ServerAccessRequestModelList", true},
        {[] { return std::make_unique<FwlServerAccessRequestSoftwareInformation>(nullptr, "p"); },
         "FwlServerAccessRequestSoftwareInformationWillStart",
         "FwlServerAccessRequestSoftwareInformationDidFinished",
         "_Fetchwell.ServerAccessRequestSoftwareInformation", true},
        {[] { return std::make_unique<FwlServerAccessRequestRCXFileList>(nullptr); },
         "FwlServerAccessRequestRCXFileListWillStartNotification",
         "FwlServerAccessRequestRCXFileListDidEndNotification",
         "_Fetchwell.FwlServerAccessRequestRCXFileList", false},
        {[] { return std::make_unique<FwlServerAccessRequestFirmwareInformation>(nullptr); },
         "FwlServerAccessRequestFirmwareInformationWillStartNotification",
         "FwlServerAccessRequestFirmwareInformationDidEndNotification",
         "_Fetchwell.FwlServerAccessRequestFirmwareInformation", false},
        {[] { return std::make_unique<FwlServerAccessRequestFirmwareVersion>(nullptr); },
         "FwlServerAccessRequestFirmwareVersionWillStartNotification",
         "FwlServerAccessRequesttFirmwareVersioDidEndNotification",
         "_Fetchwell.FwlServerAccessRequestFirmwareVersion", false},
        {[] { return std::make_unique<FwlServerAccessRequestDownloadRCXFile>(nullptr); },
         "FwlServerAccessRequestDownloadRCXFileWillStartNotification",
         "FwlServerAccessRequestDownloadRCXFileDidEndNotification",
         "_Fetchwell.FwlServerAccessRequestDownloadRCXFile", false},
        {[] { return std::make_unique<FwlServerAccessRequestDownloadSoftware>(nullptr, "p"); },
         "FwlServerAccessRequestDownloadSoftwareWillStart",
         "FwlServerAccessRequestDownloadSoftwareDidFinished",
         "_Fetchwell.ServerAccessRequestDownloadSoftware", true},
        {[] { return std::make_unique<FwlServerAccessRequestInstallSoftware>(nullptr, "p"); },
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished",
         "_Fetchwell.ServerAccessRequestInstallSoftware", true},
        {[] { return std::make_unique<FwlServerAccessRequestInstallOwnSoftware>(nullptr, "p"); },
         "FwlServerAccessRequestInstallSoftwareWillStart",
         "FwlServerAccessRequestInstallSoftwareDidFinished",
         "_Fetchwell.ServerAccessRequestInstallSoftware", false},
        {[] { return std::make_unique<FwlServerAccessRequestLaunchApplication>(nullptr); },
         "FwlServerAccessRequestLaunchApplicationWillStartNotification",
         "FwlServerAccessRequestLaunchApplicationDidEndNotification",
         "_Fetchwell.SAR_ErrorLaunchApplicationDomainName", false},
    };
    // The shared managers that the requests' work reaches see an empty system root.
    const platform::testing::TempDir root;
    // Has to be in place before the first execute and stay until the loop is done. Declared after
    // root, it is destroyed before the folder it points to.
    const platform::testing::ScopedEnv suiteRoot("SUITE_ROOT", root.path().string());
    // Keyed by domain, with the code that execute is expected to leave when no error was there
    // before. The RCX file list and the firmware information have no entry, so they are expected
    // to finish without an error. The std::less<> comparator lets find() take the table's C string
    // as it is.
    const std::map<std::string, int, std::less<>> kErrorsInAnEmptyRoot = {
        {"_Fetchwell.FwlServerAccessRequestFirmwareVersion", 18}, // no printer I/O components
        // No RCX file list, so no address to fetch.
        {"_Fetchwell.FwlServerAccessRequestDownloadRCXFile", 4},
        // The own-software install (the install request's cancel comes first): no download.
        {"_Fetchwell.ServerAccessRequestInstallSoftware", 5},
        // No application path, no workspace.
        {"_Fetchwell.SAR_ErrorLaunchApplicationDomainName", 19},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<FwlServerAccessRequest> request = c.make();
        EXPECT_EQ(request->startNotificationName(), c.start);
        EXPECT_EQ(request->endNotificationName(), c.end) << c.start;
        request->cancel();
        // The second call checks that cancelling again changes nothing: still code 1, or still no
        // error.
        request->cancel();
        EXPECT_EQ(request->requestError(),
                  c.cancelRecordsCode1 ? std::optional(FwlError(c.domain, 1)) : std::nullopt)
            << c.start;
        // Without a worker execute posts nothing. A request whose work fails in an empty
        // system root records its own error, unless cancel recorded one first.
        request->execute();
        // Looked up for every class, though the result counts only where cancel recorded nothing.
        const auto ownError = kErrorsInAnEmptyRoot.find(c.domain);
        // Cancel's code is tried first, then the map, then no error. For the shared install domain
        // the map says 5: the plain install still expects 1, as it was cancelled before, and the
        // own-software install expects 5.
        EXPECT_EQ(request->requestError(), c.cancelRecordsCode1
                                               ? std::optional(FwlError(c.domain, 1))
                                           : ownError != kErrorsInAnEmptyRoot.end()
                                               ? std::optional(FwlError(c.domain, ownError->second))
                                               : std::nullopt)
            << c.start;
    }
}

// A download request announces its software name when it starts. If none was given the key is
// still there with an empty string, so an observer can count on finding it. The install request
// has a name as well but gives no start information.
TEST(FwlServerAccessRequestTest, DownloadStartInformationCarriesTheName) {
    EXPECT_EQ(FwlServerAccessRequestDownloadSoftware(nullptr, "pkg").requestInfo(),
              (Dictionary{{kNameKey, "pkg"}}));
    EXPECT_EQ(FwlServerAccessRequestDownloadSoftware(nullptr).requestInfo(),
              (Dictionary{{kNameKey, ""}}));
    EXPECT_EQ(FwlServerAccessRequestInstallSoftware(nullptr, "pkg").requestInfo(), std::nullopt);
}

} // namespace
