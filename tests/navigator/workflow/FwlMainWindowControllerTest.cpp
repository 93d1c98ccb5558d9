/*
 * Runs the main window controller through launch, information requests, downloads, installs, its
 * own update and quitting, without a real window or server. The fixture joins a fake view,
 * catalogue, managers and a scripted agent, whose worker thread reports back through a manual
 * event loop. A test sets up the fakes first, then calls make() or launch(), and runs the loop
 * until idle before it reads the queued requests, alert codes, guide text and the phases in which
 * the progress sheet closed. The last tests check the system version gate on its own.
 */
#include "navigator/workflow/FwlMainWindowController.h"

#include "navigator/workflow/FwlSystemVersionGate.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/navigator/DialogTestViews.h"
#include "tests/support/navigator/FwlMainWindowTestSupport.h"
#include "tests/support/navigator/FwlServerAccessTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace navigator;

namespace {

using mwctest::errorOf;
using mwctest::Outcome;
using mwctest::Package;
namespace Code = FwlServerAccessErrorCode;

// The title can be rewritten but the action cannot, which lets a test see that an item was renamed
// and still does the same thing.
class RecordingMenuItem : public FwlMenuItemView {
public:
    RecordingMenuItem(std::string title, std::string action)
        : title_(std::move(title)), action_(std::move(action)) {}
    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override { title_ = title; }
    std::string action() const override { return action_; }

private:
    std::string title_;
    std::string action_;
};

// Reports a header cell and a font so that the controller has what it needs to set a styled title.
// Of the attributes it keeps just the paragraph style, the part a test looks at.
class RecordingColumn : public FwlTableColumnView {
public:
    bool hasHeaderCell() const override { return true; }
    std::optional<std::string> headerFont() const override { return "Sans,10"; }
    void setHeaderTitle(const std::string& value, const FwlTextAttributes& attributes) override {
        title = value;
        style = attributes.paragraphStyle;
    }
    std::string title;
    std::optional<FwlParagraphStyle> style;
};

// The progress sheet's view, telling the test the phase each time the sheet goes away.
class ProgressView : public dialogtest::RecordingProgressView {
public:
    void hideSheet() override {
        // The base class lowers its shown flag first, so the callback already sees the sheet as
        // gone. The callback may be empty, as in a view that no controller has been attached to.
        RecordingProgressView::hideSheet();
        if (onHide) {
            onHide();
        }
    }
    std::function<void()> onHide;
};

// The main window without a window: it records what the controller shows.
class FakeMainWindowView : public FwlMainWindowView {
public:
    void setGuideString(const std::string& text) override { guide = text; }
    void setInfoText(const std::string& text) override { info = text; }
    void reloadTable() override {
        ++reloads;
        // Drops a selection that lies past the last row, as a table would: with row 1 selected, a
        // reload at 2 rows keeps it and a reload at 0 rows clears it. Without a rows callback the
        // selection is left alone.
        if (selected && rows && *selected >= rows()) {
            selected.reset();
        }
    }
    std::optional<std::size_t> selectedRow() const override { return selected; }
    // Sets the row without telling the controller, so a test that expects a new description must
    // call tableViewSelectionDidChange() itself.
    void selectRow(std::size_t row) override { selected = row; }
    void setSortDescriptors(const std::vector<FwlSortDescriptor>& value) override {
        descriptors = value;
    }
    FwlTableColumnView* tableColumn(std::string_view identifier) override {
        const auto it = columns.find(std::string(identifier));
        // The pointer leads into the map, whose entries do not move when others are added. An
        // unknown identifier gives null.
        return it != columns.end() ? &it->second : nullptr;
    }
    FwlButtonView& installButton() override { return install; }
    FwlButtonView& closeButton() override { return close; }
    void setInstallButtonEnabled(bool enabled) override { installEnabled = enabled; }
    std::string windowTitle() const override { return title; }
    void setWindowTitle(const std::string& value) override { title = value; }
    void centerWindow() override { ++centred; }
    void showWindow() override { shown = true; }
    // Worked out from the two sheets instead of being stored, so it cannot disagree with them.
    bool hasAttachedSheet() const override { return progress.shown || license.shown; }
    std::vector<FwlMenuItemView*> menuItems() override {
        std::vector<FwlMenuItemView*> items;
        for (auto& item : menu) {
            // These pointers lead into the menu vector and hold as long as its size is not
            // changed.
            items.push_back(&item);
        }
        return items;
    }
    FwlProgressView& progressView() override { return progress; }
    FwlLicenseAgreementView& licenseAgreementView() override { return license; }

    std::string guide;
    std::string info;
    int reloads = 0;
    std::optional<std::size_t> selected;
    // Asked at each reload, so that the row count follows the catalogue at that moment.
    std::function<std::size_t()> rows;
    std::vector<FwlSortDescriptor> descriptors;
    std::map<std::string, RecordingColumn> columns{
        {"install", {}}, {"name", {}}, {"version", {}}, {"size", {}}};
    // Install at the right of the button row, Close left of it.
    dialogtest::RecordingButton install{FwlRect{544, 10, 96, 22}};
    // Starts with its right edge at 440 + 96 = 536, 8 short of Install. The layout test can
    // therefore tell whether the controller closed the gap.
    dialogtest::RecordingButton close{FwlRect{440, 10, 96, 22}};
    bool installEnabled = false;
    std::string title;
    int centred = 0;
    bool shown = false;
    std::vector<RecordingMenuItem> menu{{"About NewApplication", "orderFrontStandardAboutPanel:"},
                                        {"Install Log", "open_InstallLog:"},
                                        {"Hide NewApplication", "hide:"},
                                        {"Quit NewApplication", "terminate_Application:"},
                                        {"Bring All to Front", "arrangeInFront:"}};
    ProgressView progress;
    dialogtest::RecordingLicenseView license;
};

// The alert code of a panel shown with the table localiser, which answers keys: the title key
// ends in the code.
int codeOf(const FwlAlertPanelContent& panel) {
    std::string digits;
    for (const char c : panel.title) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // A title without digits gives 0, because std::stoi throws on an empty string.
    // "Alert.Error.Title5000" gives 5000.
    return digits.empty() ? 0 : std::stoi(digits);
}

// The controller on a test loop with a real worker thread, a fixture root in log mode and
// recorded log lines. Alerts answer their first button unless the test scripts otherwise.
class FwlMainWindowControllerTest : public ::testing::Test {
protected:
    FwlMainWindowControllerTest() {
        std::filesystem::create_directories(root_ / "Users/Shared");
        EXPECT_TRUE(
            platform::PropertyList::writeFile(root_ / "Users/Shared/com.kavro.Fetchwell.plist",
                                              platform::Dictionary{{"LogModeKey", true}}));
        // Created after the settings file is written under the same root. A test that changes the
        // file later has to build a new manager.
        settings_ = std::make_unique<FwlSettingModeManager>(platform::SystemLayout(root_.path()));
        // The sink is shared by the whole process and captures this fixture, which is why the
        // destructor has to take it out again.
        platform::Log::setSink([this](std::string_view line) { log_.add(std::string(line)); });
        license_ = root_ / "Fetchwell.app/Contents/Resources/License.html";
        platform::testing::writeText(license_, "<html>terms</html>");
        view_.rows = [this] {
            // An absent list counts as no rows. The catalogue tells an absent list from an empty
            // one, but the table does not.
            return catalogue_.uniqueSoftwareNameList().value_or(std::vector<std::string>{}).size();
        };
    }
    ~FwlMainWindowControllerTest() override {
        // The controller goes first, while the view, the services and the log that it refers to
        // are all still alive. Clearing the sink afterwards keeps later log lines from reaching
        // the destroyed fixture.
        controller_.reset();
        platform::Log::setSink({});
    }

    std::filesystem::path downloadFolder() const { return root_ / "tmp/KavroFetchwellTmp"; }

    FwlMainWindowController& make() {
        // The services are largely references to the fixture's members, so what a test changes in
        // a fake is seen by the running controller too. The settings manager is the exception to
        // watch: replacing settings_ destroys the old object, so that must happen before make().
        FwlMainWindowController::Services services{view_,
                                                   localizer_,
                                                   alerts_,
                                                   *settings_,
                                                   agent_,
                                                   catalogue_,
                                                   managers_,
                                                   center_,
                                                   &defaults_,
                                                   [this] { ++terminations_; },
                                                   licenseFile_.value_or(license_),
                                                   downloadFolder(),
                                                   "Fetchwell",
                                                   std::string("Fetchwell")};
        // An unset licenseFile_ already means the page written by the constructor, so leaving the
        // page out needs a flag of its own.
        if (noLicenseFile_) {
            services.licenseFile.reset();
        }
        // Assigning over a live controller would build the new one while the old is still attached
        // to the same view. Tests that launch more than once therefore reset controller_ before
        // the next round.
        controller_ = std::make_unique<FwlMainWindowController>(services);
        // Set after controller_ is assigned, because the callback reads the phase through it. The
        // phase is taken at the moment of hiding, before anything later can change it.
        view_.progress.onHide = [this] {
            sheetEnds_.push_back(controller_->progressDialogController().progressState());
        };
        controller_->awakeFromNib();
        return *controller_;
    }

    // Creates the controller, launches it and runs until the information chain has ended.
    FwlMainWindowController& launch() {
        make();
        controller_->applicationDidFinishLaunching();
        runUntilIdle();
        return *controller_;
    }

    // Runs the loop until the worker has nothing left and no notification is on its way.
    bool runUntilIdle() {
        return fwltest::runManualLoopUntil(loop_, [this] {
            // Both conditions must hold in one pass. Once the worker is empty the waiting
            // notifications are delivered, and these may queue new requests; the loop is idle only
            // if nothing was left to deliver. While requests remain, the second half is not
            // evaluated.
            return agent_.worker().numOfRequests() == 0 && loop_.runPending() == 0;
        });
    }
    bool runUntil(const std::function<bool()>& done) {
        return fwltest::runManualLoopUntil(loop_, done);
    }

    std::vector<int> alertCodes() const {
        std::vector<int> codes;
        for (const FwlAlertPanelContent& panel : presenter_.shown) {
            codes.push_back(codeOf(panel));
        }
        return codes;
    }
    // Requests in the order they were queued.
    std::vector<std::string> queued() const {
        std::vector<std::string> labels;
        for (const std::string& event : agent_.events.startingWith("queue:")) {
            // Cuts off the 6 characters of "queue:", so "queue:info:A" becomes "info:A".
            labels.push_back(event.substr(6));
        }
        return labels;
    }
    std::vector<std::string> logLines() const { return log_.all(); }

    // Gives each name an unticked package of size 12. It overwrites packages of the same name, so
    // a test that wants other values must call setPackage() after this.
    void offer(const std::vector<std::string>& names) {
        catalogue_.setList(names);
        for (const std::string& name : names) {
            catalogue_.setPackage(name,
                                  mwctest::pkg("Display " + name, "1.0", "12", "About " + name));
        }
    }

    platform::testing::TempDir root_;
    platform::ManualEventLoop loop_;
    platform::NotificationCenter center_;
    std::unique_ptr<FwlSettingModeManager> settings_;
    mwctest::Events log_;
    FakeMainWindowView view_;
    // Texts such as "guide:UpDate" show at once which key the controller chose. Keys left out
    // answer with themselves; the alert titles rely on that, since codeOf() reads the code from
    // the key.
    FwlTableLocalizer localizer_{{"Main.Message.ConnectErr", "guide:ConnectErr"},
                                 {"Main.Message.UpDate", "guide:UpDate"},
                                 {"Main.Message.NoUpDate", "guide:NoUpDate"},
                                 {"Main.Message.NotUsed", "guide:NotUsed"},
                                 {"Main.Menue.AboutNewApplication", "About %@"},
                                 {"Main.Menue.QuitNewApplication", "Quit %@"},
                                 {"Main.Menue.InstallLog", "Install Log"},
                                 {"Main.Buttom.Title.Installe", "Install Software"},
                                 {"Main.Buttom.Title.Close", "Close"},
                                 {"Localize.Button.Style.Arbic", "NO"},
                                 {"Main.TableHeader.Title.Size", "Size"}};
    dialogtest::ScriptedAlertPresenter presenter_;
    FwlAlertPanelManager alerts_{localizer_, presenter_, "Fetchwell"};
    mwctest::FakeCatalogue catalogue_;
    mwctest::FakeManagers managers_;
    platform::UserDefaults defaults_;
    std::filesystem::path license_;
    std::optional<std::filesystem::path> licenseFile_;
    bool noLicenseFile_ = false;
    int terminations_ = 0;
    // Holds the phase at each hiding of the progress sheet. One entry therefore also proves that
    // the sheet was closed exactly once.
    std::vector<std::int32_t> sheetEnds_;
    // Last: its worker thread goes before what the requests use.
    mwctest::ScriptedAgent agent_{loop_, center_};
    // Declared after the agent, so it would also be destroyed before it. The fixture's destructor
    // resets it earlier still.
    std::unique_ptr<FwlMainWindowController> controller_;
};

TEST_F(FwlMainWindowControllerTest, InformationChainRunsEveryStepInOrderAndShowsTheList) {
    offer({"C", "A", "B"});
    // A is the one ticked package, which is what enables the Install button at the end. The call
    // comes after offer(), which would otherwise replace it.
    catalogue_.setPackage("A", mwctest::pkg("Alpha", "2.0", "30", "About Alpha", true));
    managers_.addedPrinters = {"Q1", "Q2", "Q3"};
    // Q3's model is unknown: it gets no firmware-version request.
    managers_.printers = {{"Q1", "M1"}, {"Q2", "M2"}};
    managers_.firmwarePrinters = {"M1", "M2"};
    // The progress phase as each request starts, read once the start notification's
    // observers (the controller's among them) have returned.
    std::vector<std::int32_t> states;
    // An empty name subscribes to every notification, and the search below picks out the starts.
    center_.addObserver("", [&](const platform::Notification& n) {
        if (n.name.find("WillStart") != std::string::npos) {
            loop_.post(
                [&] { states.push_back(controller_->progressDialogController().progressState()); });
        }
    });

    launch();

    // The information requests follow the catalogue's order C, A, B, because the list is sorted by
    // name only after the answers are in.
    EXPECT_EQ(queued(),
              (std::vector<std::string>{"softwareList", "modelList", "rcxList", "firmwareInfo",
                                        "firmwareVersion:Q1/M1", "firmwareVersion:Q2/M2", "rcx:M1",
                                        "rcx:M2", "info:C", "info:A", "info:B"}));
    // Read side by side with the queue above: the two lists run in phase 1, the RCX list in 7, the
    // firmware information in 8, the two versions in 10, the two RCX downloads in 9 and the
    // software information in 1 again.
    EXPECT_EQ(states, (std::vector<std::int32_t>{1, 1, 7, 8, 10, 10, 9, 9, 1, 1, 1}));
    EXPECT_EQ(alertCodes(), (std::vector<int>{1000}));
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{4}));
    // The firmware comparisons run after the last RCX download, before the software.
    EXPECT_EQ(managers_.calls.all(),
              (std::vector<std::string>{
                  "countupLaunchCount", "informationService", "compareInstalledRCXFileVersion",
                  "compareRCXVersionWithPrinterFirmwareVersion", "keepSoftwareList"}));
    // The navigator's own entry is taken out, so it is not offered in its own table. The sort
    // comes last and once, not after each single answer.
    EXPECT_EQ(
        catalogue_.calls.all(),
        (std::vector<std::string>{"remove:Fetchwell", "checkSoftwareInformation", "sort:1+"}));
    EXPECT_EQ(view_.guide, "guide:UpDate");
    EXPECT_TRUE(view_.installEnabled);
    EXPECT_EQ(controller_->numberOfRowsInTableView(), 3u);
    // Row 0 is Alpha although C was first in the list, so the rows are read from the sorted
    // catalogue.
    EXPECT_EQ(controller_->tableViewObjectValue("name", 0).value, platform::Value("Alpha"));
    EXPECT_FALSE(view_.progress.shown);
    EXPECT_FALSE(controller_->progressDialogController().isShowSheet());

    // A step with several requests logs its end once, after the last answer: two firmware versions
    // are named but one line closes them.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Fetchwell Start",
                                        "CountryCode=[US]",
                                        "LanguageCode=[en]",
                                        "IsAmericanTimeZone=[1]",
                                        "Server connection start...",
                                        "Request Software List...",
                                        "Request Software List Did Finished...",
                                        "Request Model List...",
                                        "Request Model List Did Finished...",
                                        "Request RCX File List...",
                                        "Request RCX File List Did Finished...",
                                        "Request Firmware Information...",
                                        "Request Firmware Intormation Did Finished...",
                                        "Request Firmware Version MDL:[M1] Queue:[Q1]",
                                        "Request Firmware Version MDL:[M2] Queue:[Q2]",
                                        "Request Firmware Version Did Finished...",
                                        "Request RCX File Download...",
                                        "Request RCX File Download [M1]",
                                        "Request RCX File Download [M2]",
                                        "Request RCX File Download Did Finished...",
                                        "Request Software Information...",
                                        "Request Software Information Did Finished..."}));
    // The catalogue is dumped once every answer is in.
    EXPECT_TRUE(std::filesystem::exists(root_ / "Users/Shared/Fetchwell_Log/SoftwareInfo.plist"));
}

TEST_F(FwlMainWindowControllerTest, EndingWithoutAnyOrWithAnEmptyListSaysWhy) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> list;
        std::function<void(mwctest::FakeCatalogue&)> check;
        const char* guide;
    };
    // An absent list and an empty one lead to different guide texts, so the controller must keep
    // the two apart. In the third case the list becomes absent only after it had an entry, and
    // that must read as "no update", not as "not used".
    const std::vector<Case> cases{
        {"no device of the maker: no list at all", std::nullopt, nullptr, "guide:NotUsed"},
        {"the list is present but empty", std::vector<std::string>{}, nullptr, "guide:NoUpDate"},
        {"the rules remove every entry", std::vector<std::string>{"A"},
         [](mwctest::FakeCatalogue& c) { c.setList(std::nullopt); }, "guide:NoUpDate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catalogue_.setList(c.list);
        if (c.list && !c.list->empty()) {
            catalogue_.setPackage("A", mwctest::pkg("A", "1", "1", "", true));
        }
        // Runs when the catalogue checks its entries, after the information request for A has been
        // answered.
        catalogue_.onCheck = c.check;
        log_.clear();
        agent_.events.clear();
        sheetEnds_.clear();
        // A fresh view drops what the last round left, including the rows callback, which is set
        // again below. The previous controller is gone by now, so nothing still refers to the old
        // contents.
        view_ = FakeMainWindowView();
        view_.rows = [] { return std::size_t{0}; };
        // Starts as enabled so that the check below proves the controller switched it off.
        view_.installEnabled = true;
        launch();
        EXPECT_EQ(view_.guide, c.guide);
        EXPECT_FALSE(view_.installEnabled);
        EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{4}));
        // A request goes out just when the list had an entry at first, even if the check removes
        // that entry later.
        const bool asked = c.list && !c.list->empty();
        EXPECT_EQ(log_.contains("There is no software which needs a request."), !asked);
        EXPECT_EQ(agent_.events.startingWith("queue:info:").size(), asked ? 1u : 0u);
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, WithoutTheIOPlugInNoFirmwareStepIsTaken) {
    offer({"A"});
    // The printer and its firmware model are set up as in a full run, so the missing plug-in alone
    // accounts for the skipped steps.
    managers_.io = false;
    managers_.addedPrinters = {"Q1"};
    managers_.printers = {{"Q1", "M1"}};
    managers_.firmwarePrinters = {"M1"};
    launch();
    EXPECT_EQ(queued(), (std::vector<std::string>{"softwareList", "modelList", "info:A"}));
    EXPECT_FALSE(managers_.calls.contains("compareInstalledRCXFileVersion"));
    EXPECT_EQ(view_.guide, "guide:UpDate");
}

TEST_F(FwlMainWindowControllerTest, FirmwareStepsThatFailOrFindNothingGoOnToTheSoftware) {
    struct Case {
        const char* what;
        std::map<std::string, Outcome> script;
        std::vector<std::string> added;
        std::vector<std::string> expected;
        bool compared;
    };
    // This request is queued and runs, but ends with the error.
    const Outcome unusable =
        mwctest::endsWith(errorOf(FwlServerAccessRequestRCXFileList::kErrorDomain, 7));
    // This one is turned away when it is queued. The attempt still counts as a "queue:" event,
    // which is why rcx:M3 stands in the expected list although it does not run.
    const Outcome notQueued = mwctest::refused(errorOf("_Fetchwell.ServerAccessAgent", 2));
    const std::vector<Case> cases{
        {"the RCX list fails",
         {{"rcxList", unusable}},
         {"Q1"},
         {"softwareList", "modelList", "rcxList", "info:A"},
         false},
        {"no printer to ask",
         {},
         {},
         {"softwareList", "modelList", "rcxList", "firmwareInfo", "info:A"},
         false},
        {"only a queue without a known model",
         {},
         {"Q9"},
         {"softwareList", "modelList", "rcxList", "firmwareInfo", "info:A"},
         false},
        // The third of five downloads cannot be queued: the two queued ones still run but
        // complete no count, so the comparisons never run.
        {"the third RCX download cannot be queued",
         {{"rcx:M3", notQueued}},
         {"Q1"},
         {"softwareList", "modelList", "rcxList", "firmwareInfo", "firmwareVersion:Q1/M1", "rcx:M1",
          "rcx:M2", "rcx:M3", "info:A"},
         false},
        {"firmware versions fail silently",
         {{"firmwareVersion:Q1/M1",
           mwctest::endsWith(errorOf(FwlServerAccessRequestFirmwareVersion::kErrorDomain, 18))}},
         {"Q1"},
         {"softwareList", "modelList", "rcxList", "firmwareInfo", "firmwareVersion:Q1/M1", "rcx:M1",
          "rcx:M2", "rcx:M3", "rcx:M4", "rcx:M5", "info:A"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer({"A"});
        managers_.addedPrinters = c.added;
        // Q1 is the one queue with a known model, so Q9 leaves nothing to ask.
        managers_.printers = {{"Q1", "M1"}};
        // Five models mean five RCX downloads when nothing stops the loop that queues them. A
        // refusal at the third leaves M4 and M5 unasked.
        managers_.firmwarePrinters = {"M1", "M2", "M3", "M4", "M5"};
        managers_.calls.clear();
        agent_.script = c.script;
        agent_.events.clear();
        presenter_.shown.clear();
        sheetEnds_.clear();
        launch();
        EXPECT_EQ(queued(), c.expected);
        // The comparison depends on the downloads being complete, not on the version requests: it
        // runs after a failed version request but not after a refused download.
        EXPECT_EQ(managers_.calls.contains("compareInstalledRCXFileVersion"), c.compared);
        // No firmware failure raises an alert of its own; the one alert is the question at launch.
        EXPECT_EQ(alertCodes(), (std::vector<int>{1000}));
        EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{4}));
        EXPECT_EQ(view_.guide, "guide:UpDate");
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, FailedSecondOfThreeInformationRequestsIsReportedOnce) {
    offer({"A", "B", "C"});
    managers_.io = false;
    // The middle request is chosen so that one answer is already in and one request is still
    // waiting when the connection fails.
    agent_.script["info:B"] = mwctest::endsWith(
        errorOf(FwlServerAccessRequestSoftwareInformation::kErrorDomain, Code::kNoConnection));
    launch();
    EXPECT_EQ(alertCodes(), (std::vector<int>{1000, 3000}));
    // C was queued with the others but must not start: the first failure cancels what is waiting,
    // and so it is reported once and not again for C.
    EXPECT_EQ(agent_.events.startingWith("start:"),
              (std::vector<std::string>{"start:softwareList", "start:modelList", "start:info:A",
                                        "start:info:B"}));
    EXPECT_TRUE(agent_.events.contains("cancelAll"));
    // The sheet closes in the phase it was in, 1, and not in 4 as at the regular end.
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(view_.guide, "guide:ConnectErr");
    EXPECT_TRUE(catalogue_.calls.contains("removeAll"));
    // The whole catalogue is emptied, including A, whose information had arrived. A half-filled
    // list must not be offered for installing.
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
    EXPECT_FALSE(view_.installEnabled);
    // The fan-out never completes, so it is not dumped as finished.
    EXPECT_FALSE(log_.contains("Request Software Information Did Finished..."));
}

TEST_F(FwlMainWindowControllerTest, ListRequestErrorsEndTheSheetWithTheirOutcome) {
    struct Case {
        const char* what;
        std::string label;
        FwlError error;
        std::vector<int> alerts;
        std::int32_t sheetEnd;
        const char* guide;
    };
    // The kind of error decides, not the request: a lost connection gives alert 3000 and the
    // connection text, while an unusable reply passes without an alert and ends like a list that
    // is absent.
    const std::vector<Case> cases{
        {"software list, no connection",
         "softwareList",
         errorOf(FwlServerAccessRequestSoftwareList::kErrorDomain, Code::kNoConnection),
         {1000, 3000},
         1,
         "guide:ConnectErr"},
        {"software list, unusable reply",
         "softwareList",
         errorOf(FwlServerAccessRequestSoftwareList::kErrorDomain, Code::kBadResponse),
         {1000},
         4,
         "guide:NotUsed"},
        {"model list, no connection",
         "modelList",
         errorOf(FwlServerAccessRequestModelList::kErrorDomain, Code::kNoConnection),
         {1000, 3000},
         1,
         "guide:ConnectErr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a list no information request can follow, so the outcome comes from the scripted
        // error alone.
        catalogue_.setList(std::nullopt);
        agent_.script = {{c.label, mwctest::endsWith(c.error)}};
        presenter_.shown.clear();
        sheetEnds_.clear();
        launch();
        EXPECT_EQ(alertCodes(), c.alerts);
        EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{c.sheetEnd}));
        EXPECT_EQ(view_.guide, c.guide);
        EXPECT_TRUE(agent_.events.startingWith("queue:info:").empty());
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, CancelWhileARequestRunsEmptiesTheCatalogue) {
    struct Case {
        const char* what;
        std::string gated;
        std::int32_t state;
    };
    const std::vector<Case> cases{
        {"while the software list is fetched", "softwareList", 1},
        {"while an RCX file is downloaded", "rcx:M1", 9},
        {"while the software information is fetched", "info:A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer({"A", "B"});
        managers_.addedPrinters = {"Q1"};
        managers_.printers = {{"Q1", "M1"}};
        managers_.firmwarePrinters = {"M1"};
        // The chosen request keeps working until it is cancelled, which holds the chain at a known
        // point for the test.
        agent_.script = {{c.gated, mwctest::gatedUntilCancelled()}};
        agent_.events.clear();
        sheetEnds_.clear();
        make();
        // launch() is not used here, because it waits for an idle loop and the held request would
        // keep the worker busy.
        controller_->applicationDidFinishLaunching();
        // Waits until the worker is inside the request. A cancel sent earlier would test a request
        // that is waiting, not one that is running.
        ASSERT_TRUE(runUntil([&] { return agent_.events.contains("working:" + c.gated); }));
        EXPECT_EQ(controller_->progressDialogController().progressState(), c.state);
        // The user presses Cancel on the sheet.
        ASSERT_TRUE(view_.progress.cancelAction);
        view_.progress.cancelAction();
        // Checked before the loop runs again: the sheet closes within the button press and does
        // not wait for the request to stop.
        EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{c.state}));
        EXPECT_TRUE(controller_->isRequestCancel());
        ASSERT_TRUE(runUntilIdle());
        EXPECT_TRUE(agent_.events.contains("cancel:" + c.gated));
        EXPECT_TRUE(agent_.events.contains("end:" + c.gated));
        const auto all = agent_.events.all();
        const auto cancelAll = std::find(all.begin(), all.end(), "cancelAll");
        // The waiting requests must be dropped before the running one is stopped; in the other
        // order the worker could take up the next request in between.
        EXPECT_LT(cancelAll, std::find(all.begin(), all.end(), "cancelCurrent"));
        // Nothing was asked after the cancel, and the list is gone.
        EXPECT_EQ(queued().back(), c.gated == "info:A" ? "info:B" : c.gated);
        EXPECT_FALSE(agent_.events.contains("start:info:B"));
        EXPECT_EQ(view_.guide, "guide:ConnectErr");
        EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), std::nullopt);
        EXPECT_EQ(controller_->numberOfRowsInTableView(), 0u);
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, StartUpChecksRunInOrderAndStopTheLaunch) {
    struct Case {
        const char* what;
        bool service;
        std::vector<int> answers; // button index per alert
        std::vector<int> alerts;
        bool connects;
    };
    const std::vector<Case> cases{
        {"information service missing", false, {}, {5000}, false},
        {"alert 1000 answered No", true, {1}, {1000}, false},
        {"alert 1000 answered Yes", true, {0}, {1000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catalogue_.setList(std::nullopt);
        // A leftover of an earlier run, which the launch must clear away even if the program then
        // stops at once.
        platform::testing::writeText(downloadFolder() / "Old/left.pkg", "x");
        managers_.service =
            c.service ? std::optional<FwlInformationServiceFacts>(FwlInformationServiceFacts{})
                      : std::nullopt;
        managers_.calls.clear();
        // Each entry is a button index, used up in the order the alerts appear; with no entry the
        // first button answers.
        presenter_.answers = c.answers;
        presenter_.shown.clear();
        agent_.events.clear();
        log_.clear();
        // The termination callback just counts in this fixture, and the count would otherwise
        // carry over from the round before.
        terminations_ = 0;
        view_.shown = false;
        launch();
        EXPECT_EQ(alertCodes(), c.alerts);
        // The download folder goes and the launch is counted before anything else.
        EXPECT_FALSE(std::filesystem::exists(downloadFolder()));
        EXPECT_EQ(managers_.calls.all().front(), "countupLaunchCount");
        EXPECT_EQ(terminations_, c.connects ? 0 : 1);
        // The program does not really end here, so the controller has to remember that it is
        // ending and take no further step. The hidden window and the empty queue below depend on
        // that.
        EXPECT_EQ(controller_->isTerminating(), !c.connects);
        EXPECT_EQ(view_.shown, c.connects);
        EXPECT_EQ(!queued().empty(), c.connects);
        EXPECT_EQ(log_.contains("*** Error: KavroInformationService.framework load faild."),
                  !c.service);
        if (c.connects) {
            // The facts in this test are default ones without a country, and a missing code is
            // logged as (null). It is the second line, after "Fetchwell Start".
            EXPECT_EQ(log_.all()[1], "CountryCode=[(null)]");
        }
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, MissingTermsPageStopsTheProgramAtCreation) {
    noLicenseFile_ = true;
    // The alert and the termination must come from creation alone, before the application reports
    // that it has launched.
    make();
    EXPECT_EQ(alertCodes(), (std::vector<int>{5000}));
    EXPECT_EQ(terminations_, 1);
    // Launching after the termination request must do nothing: the window stays hidden, no request
    // goes out and no second alert appears.
    controller_->applicationDidFinishLaunching();
    EXPECT_FALSE(view_.shown);
    EXPECT_TRUE(queued().empty());
}

TEST_F(FwlMainWindowControllerTest, WindowIsSetUpLocalisedAndCentredWithoutASavedFrame) {
    catalogue_.setList(std::nullopt);
    // A settings file naming another server marks the title.
    EXPECT_TRUE(platform::PropertyList::writeFile(
        root_ / "Users/Shared/com.kavro.Fetchwell.plist",
        platform::Dictionary{{"LogModeKey", true},
                             {"SoftwareListURLPathKey", "http://127.0.0.1:9/list"}}));
    // The fixture's manager was built from the earlier file, so a new one is needed, and it must
    // exist before launch() hands it to the controller.
    settings_ = std::make_unique<FwlSettingModeManager>(platform::SystemLayout(root_.path()));
    launch();
    EXPECT_EQ(view_.title, "Fetchwell - Test Server Access");
    EXPECT_EQ(view_.centred, 1);
    EXPECT_TRUE(view_.shown);
    EXPECT_EQ(view_.install.title(), "Install Software");
    // Fitted: Install grows to the left from its right edge, and Close, which keeps its
    // width, sits right next to it.
    const FwlRect close = view_.close.frame();
    const FwlRect install = view_.install.frame();
    // "Install Software" has 16 characters, so the width is 132. With the right edge kept at 640,
    // Install starts at 508, and Close ends there and starts at 412.
    EXPECT_DOUBLE_EQ(install.width, 7.0 * 16 + 20);
    EXPECT_DOUBLE_EQ(install.x + install.width, 640);
    EXPECT_DOUBLE_EQ(close.width, 96);
    EXPECT_DOUBLE_EQ(close.x + close.width, install.x);
    EXPECT_EQ(view_.columns["size"].title, "Size");
    // The table has no text for this key, so the header shows the key itself.
    EXPECT_EQ(view_.columns["name"].title, "Main.TableHeader.Title.Name");
    ASSERT_TRUE(view_.columns["size"].style);
    EXPECT_EQ(view_.columns["size"].style->lineBreakMode,
              FwlParagraphStyle::LineBreakMode::TruncatingTail);
    std::vector<std::string> titles;
    for (const auto& item : view_.menu) {
        titles.push_back(item.title());
    }
    // Three cases in one list: a text with its placeholder filled in, a key without a text that
    // shows itself, and the last item, whose action has no key and whose title is left alone.
    EXPECT_EQ(titles, (std::vector<std::string>{"About Fetchwell", "Install Log",
                                                "Main.Menue.HideNewApplication", "Quit Fetchwell",
                                                "Bring All to Front"}));
    // Name stands first, which matches the first sort of the catalogue in the launch chain.
    EXPECT_EQ(view_.descriptors,
              (std::vector<FwlSortDescriptor>{
                  {"name", true}, {"install", true}, {"version", true}, {"size", true}}));
}

TEST_F(FwlMainWindowControllerTest, SavedWindowFrameIsNotCentred) {
    catalogue_.setList(std::nullopt);
    platform::testing::TempDir home;
    // The services hold the address of defaults_, and assigning to it keeps that address. The
    // saved frame still has to be there before launch(), where the choice about centring is made.
    defaults_ = platform::UserDefaults(home / "defaults.plist", {});
    // AppKit stores the frame of a window under "NSWindow Frame " followed by the window's saved
    // name. The presence of this entry is what prevents the centring.
    defaults_.setObject("NSWindow Frame MainWindow", platform::Value("10 20 640 460"));
    launch();
    EXPECT_EQ(view_.centred, 0);
    EXPECT_TRUE(view_.shown);
}

TEST_F(FwlMainWindowControllerTest, TableServesItsCellsAndTheEditsGoToTheCatalogue) {
    offer({"A", "B"});
    // The two flags make B ticked but not changeable, so the cell's value and its enabled state
    // can be told apart below.
    catalogue_.setPackage("B", mwctest::pkg("Beta", "3.1", "", "About Beta", true, false));
    make();
    EXPECT_EQ(controller_->numberOfRowsInTableView(), 2u);
    const auto a = controller_->tableViewObjectValue("install", 0);
    EXPECT_EQ(a.value, platform::Value(false));
    EXPECT_TRUE(a.enabled);
    const auto b = controller_->tableViewObjectValue("install", 1);
    EXPECT_EQ(b.value, platform::Value(true));
    EXPECT_FALSE(b.enabled);
    // The catalogue holds the bare "12", and the unit is added for display. Sorting can therefore
    // still work with the number.
    EXPECT_EQ(controller_->tableViewObjectValue("size", 0).value, platform::Value("12 MB"));
    EXPECT_EQ(controller_->tableViewObjectValue("version", 1).value, platform::Value("3.1"));
    // An unknown column and a row past the end both answer with no value, so a table that asks
    // with an old row number does no harm.
    EXPECT_EQ(controller_->tableViewObjectValue("other", 0).value, std::nullopt);
    EXPECT_EQ(controller_->tableViewObjectValue("name", 5).value, std::nullopt);

    const int reloads = view_.reloads;
    controller_->tableViewSetObjectValue(platform::Value(true), "install", 0);
    EXPECT_TRUE(catalogue_.isInstallOptionFlagWithUniqueSoftwareName("A"));
    EXPECT_TRUE(view_.installEnabled);
    // One edit gives one reload, and the Install button follows the tick at once.
    EXPECT_EQ(view_.reloads, reloads + 1);
    // Only the install column can be edited. The count below stays at 1, which shows that this
    // call did not reach the catalogue.
    controller_->tableViewSetObjectValue(platform::Value(false), "name", 0);
    EXPECT_EQ(catalogue_.calls.startingWith("setInstallOptionFlag").size(), 1u);

    view_.selectRow(1);
    controller_->tableViewSelectionDidChange();
    EXPECT_EQ(view_.info, "About Beta");
    // With no row selected the description must be cleared, not left at the last package.
    view_.selected.reset();
    controller_->tableViewSelectionDidChange();
    EXPECT_EQ(view_.info, "");
}

TEST_F(FwlMainWindowControllerTest, SortingKeepsTheSelectedPackageSelected) {
    offer({"A", "B", "C"});
    // The sizes are chosen so that text and number order differ: as text "300" comes before "40"
    // and "5", as numbers the order is 5, 40, 300.
    catalogue_.setPackage("A", mwctest::pkg("Alpha", "1", "300", ""));
    catalogue_.setPackage("B", mwctest::pkg("Beta", "1", "5", ""));
    catalogue_.setPackage("C", mwctest::pkg("Gamma", "1", "40", ""));
    make();
    view_.selectRow(0); // Alpha, the largest
    // The first descriptor decides. The second one adds no sort call, as the record at the end
    // shows.
    controller_->tableViewSortDescriptorsDidChange({{"size", true}, {"name", true}});
    EXPECT_EQ(catalogue_.uniqueSoftwareNameList(), (std::vector<std::string>{"B", "C", "A"}));
    ASSERT_TRUE(view_.selected);
    // Alpha moved from row 0 to row 2, and the selection went with it. Sorting downwards brings
    // both back to row 0.
    EXPECT_EQ(*view_.selected, 2u);
    controller_->tableViewSortDescriptorsDidChange({{"size", false}});
    EXPECT_EQ(*view_.selected, 0u);
    // An unknown key or no descriptor leaves the order alone.
    controller_->tableViewSortDescriptorsDidChange({{"colour", true}});
    controller_->tableViewSortDescriptorsDidChange({});
    // Two entries for four calls: the unknown key and the empty list did not sort at all.
    EXPECT_EQ(catalogue_.calls.startingWith("sort:"),
              (std::vector<std::string>{"sort:3+", "sort:3-"}));
}

// Sorting brings another package to the selected row before the selection follows its
// package: the description ends as that of the package still selected.
TEST_F(FwlMainWindowControllerTest, SortingKeepsTheDescriptionOfTheSelectedPackage) {
    offer({"A", "B", "C"});
    catalogue_.setPackage("A", mwctest::pkg("Alpha", "1", "300", "About Alpha"));
    catalogue_.setPackage("B", mwctest::pkg("Beta", "1", "5", "About Beta"));
    catalogue_.setPackage("C", mwctest::pkg("Gamma", "1", "40", "About Gamma"));
    make();
    view_.selectRow(0);
    // The fake view does not report a selection by itself, so this call is what first puts "About
    // Alpha" on show.
    controller_->tableViewSelectionDidChange();
    controller_->tableViewSortDescriptorsDidChange({{"size", true}});
    EXPECT_EQ(view_.selected, std::optional<std::size_t>(2));
    EXPECT_EQ(view_.info, "About Alpha");
}

TEST_F(FwlMainWindowControllerTest,
       InstallDownloadsThenInstallsAndAPressAgainCountsOnlyNewDownloads) {
    offer({"A", "B"});
    catalogue_.setPackage("A", mwctest::pkg("Alpha", "1", "10", "", true, true, 10));
    catalogue_.setPackage("B", mwctest::pkg("Beta", "1", "10", "", true, true, 10));
    managers_.io = false;
    launch();
    ASSERT_TRUE(view_.installEnabled);
    // A's download leaves a file; B has no address, which is no alert: B is left out.
    const std::string fileA = (downloadFolder() / "A/a.pkg").string();
    // The work runs as part of the download request. Recording the file in the catalogue is what
    // makes A ready to install, and writing it to disk is what the second press finds.
    agent_.script["download:A"].work = [&] {
        platform::testing::writeText(fileA, "pkg");
        catalogue_.setDownloadFile("A", fileA);
    };
    agent_.script["download:B"].endError =
        errorOf(FwlServerAccessRequestDownloadSoftware::kErrorDomain, Code::kNoDownloadAddress);
    // Alert 1001 answered Continue.
    presenter_.answers = {1};
    managers_.calls.clear();
    presenter_.shown.clear();
    sheetEnds_.clear();

    controller_->push_Install();
    // Each package to be downloaded adds 100 to the bar, so two give 200.
    EXPECT_DOUBLE_EQ(controller_->progressDialogController().progressMaxValue(), 200.0);
    ASSERT_TRUE(runUntilIdle());
    // The events were not cleared after launch(), so its four requests come first. B was
    // downloaded without a file and gets no install request.
    EXPECT_EQ(queued(), (std::vector<std::string>{"softwareList", "modelList", "info:A", "info:B",
                                                  "download:A", "download:B", "install:A"}));
    EXPECT_EQ(alertCodes(), (std::vector<int>{1001}));
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{6}));
    EXPECT_EQ(managers_.calls.count("releaseAuthorization"), 2u);
    EXPECT_EQ(terminations_, 0);

    // Pressed again: A's file is there already and adds nothing to the bar.
    controller_->push_Install();
    // Just B is left to download, so the bar ends at 100. A is still in the catalogue because its
    // scripted install removes nothing.
    EXPECT_DOUBLE_EQ(controller_->progressDialogController().progressMaxValue(), 100.0);
    ASSERT_TRUE(runUntilIdle());
}

// The installs take their packages out of the catalogue behind the table; the description shown
// is always that of the package now in the selected row, or none.
TEST_F(FwlMainWindowControllerTest, DescriptionFollowsTheSelectedRowWhenInstallsEmptyIt) {
    struct Case {
        const char* what;
        std::vector<std::string> ticked;
        bool installEmptiesTheCatalogue;
        std::size_t selected;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases{
        {"every package installed: no rows", {"A", "B"}, false, 1, "About B", ""},
        {"the catalogue emptied: no list", {"A"}, true, 0, "About A", ""},
        {"the selected package installed: the next takes its row",
         {"A"},
         false,
         0,
         "About A",
         "About B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer({"A", "B"});
        agent_.script.clear();
        for (const std::string& name : c.ticked) {
            catalogue_.setInstallOptionFlag(true, name);
            // The name is captured by value, since the work runs later on the worker thread, after
            // this loop has moved on.
            agent_.script["download:" + name].work = [this, name] {
                catalogue_.setDownloadFile(name, (root_ / name).string());
            };
            // The case is captured by reference. That holds because the round waits for an idle
            // worker before it goes on, and the script is cleared at the start of the next.
            agent_.script["install:" + name].work = [this, name, &c] {
                if (c.installEmptiesTheCatalogue) {
                    catalogue_.removeAllSoftwareInformation();
                } else {
                    catalogue_.removeSoftwareInformationWithUniqueSoftwareName(name);
                }
            };
        }
        managers_.io = false;
        // Alert 1001 answered Continue.
        presenter_.answers = {0, 1};
        // The view is kept between rounds, so an old selection or description could pass for a
        // result of this one.
        view_.selected.reset();
        view_.info.clear();
        launch();
        view_.selectRow(c.selected);
        controller_->tableViewSelectionDidChange();
        EXPECT_EQ(view_.info, c.before);

        controller_->push_Install();
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(terminations_, 0);
        // In the first case no rows are left and the reload drops the selection; in the last, B
        // moves up to row 0, so the row number is unchanged but its description must be read
        // again.
        EXPECT_EQ(view_.info, c.after);
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, FreeSpaceEqualToTheNeedIsRefused) {
    struct Case {
        const char* what;
        bool ownUpdate;
        double freeSpace;
        bool downloads;
    };
    // The package needs 25, so 25 free is refused and 26 is enough: the free space must be greater
    // than the need. Both ways to a download have to apply the same rule.
    const std::vector<Case> cases{
        {"Install, equal", false, 25.0, false},
        {"Install, one more free", false, 26.0, true},
        {"own update, equal", true, 25.0, false},
        {"own update, one more free", true, 26.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer({"A"});
        catalogue_.setPackage("A", mwctest::pkg("Alpha", "1", "10", "", true, true, 25));
        // The navigator's own package is there in all rounds, but it leads to an update only when
        // the catalogue says so in the next statement.
        catalogue_.setPackage("Fetchwell",
                              mwctest::pkg("Fetchwell", "2", "10", "", false, true, 25));
        catalogue_.setShouldUpdateFetchwell(c.ownUpdate);
        managers_.io = false;
        managers_.freeSpace = c.freeSpace;
        agent_.events.clear();
        presenter_.shown.clear();
        terminations_ = 0;
        sheetEnds_.clear();
        launch();
        if (!c.ownUpdate) {
            controller_->push_Install();
            ASSERT_TRUE(runUntilIdle());
            // In the allowed case the scripted download leaves no file, so nothing is installed
            // and no alert 1001 follows.
            EXPECT_EQ(alertCodes(),
                      c.downloads ? (std::vector<int>{1000}) : (std::vector<int>{1000, 3002}));
            EXPECT_EQ(agent_.events.contains("queue:download:A"), c.downloads);
        } else {
            // The own update starts within launch(), without a press of Install. Alert 1002 is
            // answered with its first button, which accepts, and the space is checked after that.
            EXPECT_EQ(alertCodes(), c.downloads ? (std::vector<int>{1000, 1002})
                                                : (std::vector<int>{1000, 1002, 3002}));
            EXPECT_EQ(agent_.events.contains("queue:download:Fetchwell"), c.downloads);
            // Refused: the navigator quits. Allowed: it installs itself and quits.
            EXPECT_EQ(terminations_, 1);
            EXPECT_EQ(agent_.events.contains("queue:install:Fetchwell"), c.downloads);
            // The chain stops after the software list when an own update is due.
            EXPECT_FALSE(agent_.events.contains("queue:modelList"));
        }
        catalogue_.setShouldUpdateFetchwell(false);
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, NothingTickedAndDeclinedTermsInstallNothing) {
    offer({"A"});
    managers_.io = false;
    launch();
    // The package is unticked, so this press ends in alert 3001 before any question about the
    // terms.
    controller_->push_Install();
    EXPECT_EQ(alertCodes(), (std::vector<int>{1000, 3001}));
    catalogue_.setInstallOptionFlag(true, "A");
    catalogue_.setNeedsLicense(true);
    controller_->push_Install();
    EXPECT_TRUE(view_.license.shown);
    // Quitting is held back while the terms sheet is open, as with the progress sheet.
    EXPECT_FALSE(controller_->validateMenuItem("terminate_Application:"));
    ASSERT_TRUE(view_.license.actions.disagree);
    view_.license.actions.disagree();
    EXPECT_FALSE(view_.license.shown);
    // Declining stops before the download step, and the tick stays, so the next press asks about
    // the terms again.
    EXPECT_TRUE(agent_.events.startingWith("queue:download").empty());
    // Agreed, the downloads start.
    controller_->push_Install();
    view_.license.actions.agree();
    // Checked before the loop runs: the request is queued within the Agree press itself.
    EXPECT_TRUE(agent_.events.contains("queue:download:A"));
    ASSERT_TRUE(runUntilIdle());
}

TEST_F(FwlMainWindowControllerTest, FailedDownloadIsReportedOnceAndInstallsNothing) {
    offer({"A", "B", "C"});
    for (const char* name : {"A", "B", "C"}) {
        catalogue_.setPackage(name, mwctest::pkg(name, "1", "1", "", true, true, 1));
    }
    managers_.io = false;
    launch();
    // The first of three downloads fails, so that two are still waiting and could each raise an
    // alert of their own.
    agent_.script["download:A"].endError =
        errorOf(FwlServerAccessRequestDownloadSoftware::kErrorDomain, Code::kDownloadFailed);
    presenter_.shown.clear();
    sheetEnds_.clear();
    controller_->push_Install();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(alertCodes(), (std::vector<int>{3001}));
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{2}));
    EXPECT_FALSE(agent_.events.contains("start:download:B"));
    EXPECT_TRUE(agent_.events.startingWith("queue:install").empty());
    // The guide text stays, unlike after a failed information request: the catalogue is kept and
    // the user can press Install again.
    EXPECT_EQ(view_.guide, "guide:UpDate");
}

TEST_F(FwlMainWindowControllerTest, DownloadsThatLeaveNoFileEndTheSheet) {
    offer({"A"});
    catalogue_.setPackage("A", mwctest::pkg("A", "1", "1", "", true, true, 1));
    managers_.io = false;
    launch();
    sheetEnds_.clear();
    // The agent has no script for this download, so it ends without an error and without a file in
    // the catalogue. There is then no install request whose end could close the sheet, and the
    // controller has to close it itself.
    controller_->push_Install();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{2}));
    EXPECT_FALSE(view_.progress.shown);
    // The menu item is valid again, so the controller no longer counts a sheet as open.
    EXPECT_TRUE(controller_->validateMenuItem("open_InstallLog:"));
}

TEST_F(FwlMainWindowControllerTest, InstallErrorIsShownAndQuitAfterInstallKeepsNothing) {
    offer({"A", "B"});
    for (const char* name : {"A", "B"}) {
        catalogue_.setPackage(name, mwctest::pkg(name, "1", "1", "", true, true, 1));
    }
    managers_.io = false;
    launch();
    for (const std::string name : {"A", "B"}) {
        // The paths are recorded without creating files. Nothing in this test opens them, since
        // the installs are scripted as well.
        agent_.script["download:" + name].work = [this, name] {
            catalogue_.setDownloadFile(name, (root_ / name).string());
        };
    }
    agent_.script["install:A"].endError =
        errorOf(FwlServerAccessRequestInstallSoftware::kErrorDomain, Code::kPackageInstallFailed);
    presenter_.shown.clear();
    sheetEnds_.clear();
    controller_->push_Install();
    ASSERT_TRUE(runUntilIdle());
    // Alert 5001 appears in place of the closing question 1001, and B, which was waiting behind A,
    // does not start.
    EXPECT_EQ(alertCodes(), (std::vector<int>{5001}));
    EXPECT_EQ(sheetEnds_, (std::vector<std::int32_t>{3}));
    EXPECT_FALSE(agent_.events.contains("start:install:B"));

    // The next Install succeeds; alert 1001 answered Quit ends the program.
    agent_.script.erase("install:A");
    presenter_.shown.clear();
    controller_->push_Install();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(alertCodes(), (std::vector<int>{1001}));
    // No answer is scripted, so alert 1001 gets its first button, which is Quit.
    EXPECT_EQ(terminations_, 1);
}

TEST_F(FwlMainWindowControllerTest, QuittingRemovesTheDownloadFolderExceptDuringTheOwnUpdate) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own update" : "plain quit");
        offer({"A"});
        catalogue_.setShouldUpdateFetchwell(own);
        catalogue_.setPackage("Fetchwell", mwctest::pkg("Fetchwell", "2", "1", "", false, true, 1));
        managers_.io = false;
        managers_.calls.clear();
        agent_.events.clear();
        terminations_ = 0;
        launch();
        // The own update has already asked for termination inside launch(), so a press of Close
        // here would count a second one.
        if (!own) {
            controller_->push_Close();
        }
        EXPECT_EQ(terminations_, 1);
        // Written after the termination request, so the folder surely exists when the application
        // ends and its fate depends on applicationWillTerminate() alone.
        platform::testing::writeText(downloadFolder() / "Fetchwell/installer.pkg", "x");
        controller_->applicationWillTerminate();
        // A second call must change nothing: the log information is written once.
        controller_->applicationWillTerminate();
        EXPECT_EQ(managers_.calls.count("writeLogInformation"), 1u);
        // During the own update the folder holds the navigator's installer package, so it must
        // outlast the program. The launch check shows that the next start clears the folder.
        EXPECT_EQ(std::filesystem::exists(downloadFolder()), own);
        if (own) {
            EXPECT_EQ(queued(), (std::vector<std::string>{"softwareList", "download:Fetchwell",
                                                          "install:Fetchwell"}));
        }
        catalogue_.setShouldUpdateFetchwell(false);
        // The own update keeps the folder, so the test removes it itself.
        std::filesystem::remove_all(downloadFolder());
        controller_.reset();
    }
}

TEST_F(FwlMainWindowControllerTest, OwnUpdateDeclinedOrCancelledQuits) {
    offer({"A"});
    catalogue_.setShouldUpdateFetchwell(true);
    catalogue_.setPackage("Fetchwell", mwctest::pkg("Fetchwell", "2", "1", "", false, true, 1));
    presenter_.answers = {0, 1}; // 1000 Yes, 1002 Quit
    launch();
    EXPECT_EQ(alertCodes(), (std::vector<int>{1000, 1002}));
    EXPECT_EQ(terminations_, 1);
    // Declining ends the program with no further request: neither the download nor the model list
    // is asked for.
    EXPECT_EQ(queued(), (std::vector<std::string>{"softwareList"}));
    controller_.reset();

    // Cancel during the own download: error 1 counts as an error and the navigator quits.
    agent_.events.clear();
    terminations_ = 0;
    presenter_.answers.clear();
    // The catalogue still reports an own update, and with the answers cleared both alerts take
    // their first button, so this second launch goes on to the download.
    agent_.script["download:Fetchwell"] = mwctest::gatedUntilCancelled();
    make();
    controller_->applicationDidFinishLaunching();
    ASSERT_TRUE(runUntil([&] { return agent_.events.contains("working:download:Fetchwell"); }));
    view_.progress.cancelAction();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(terminations_, 1);
    EXPECT_FALSE(agent_.events.contains("queue:install:Fetchwell"));
}

TEST_F(FwlMainWindowControllerTest, MenuItemsAreValidatedByTheSheets) {
    catalogue_.setList(std::nullopt);
    // Holds the first request, so that the progress sheet stays open for the checks.
    agent_.script["softwareList"] = mwctest::gatedUntilCancelled();
    make();
    EXPECT_TRUE(controller_->validateMenuItem("open_InstallLog:"));
    EXPECT_TRUE(controller_->validateMenuItem("terminate_Application:"));
    // This action is refused even with no sheet open, so an action the controller does not handle
    // is not enabled by default.
    EXPECT_FALSE(controller_->validateMenuItem("arrangeInFront:"));
    controller_->applicationDidFinishLaunching();
    // The sheet is already up when the launch call returns, before the loop has run, so there is
    // no moment in which the user could quit between the two.
    EXPECT_FALSE(controller_->validateMenuItem("open_InstallLog:"));
    EXPECT_FALSE(controller_->validateMenuItem("terminate_Application:"));
    view_.progress.cancelAction();
    // The items come back as soon as the sheet closes, although the cancelled request may still be
    // ending on the worker.
    EXPECT_TRUE(controller_->validateMenuItem("open_InstallLog:"));
    EXPECT_TRUE(controller_->validateMenuItem("terminate_Application:"));
    // Lets the cancelled request finish and its notifications arrive while the controller still
    // exists.
    ASSERT_TRUE(runUntilIdle());
}

TEST(FwlSystemVersionGateTest, RunsFrom10_4_11On) {
    struct Case {
        const char* version;
        bool runs;
    };
    // The parts are compared from the left as numbers: 10.6.8 runs although 8 is below 11, and
    // 9.9.99 does not although 99 is above it. A missing part counts as 0, so 10.4 falls short of
    // 10.4.11.
    const Case cases[] = {
        {"10.4.10", false}, {"10.4.11", true}, {"10.4.12", true}, {"10.5.0", true},
        {"10.6.8", true},   {"10.3.9", false}, {"10.4", false},   {"", false},
        {"9.9.99", false},  {"11.0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            FwlSystemVersionGate::isSupported(FwlSystemVersionGate::partsOfVersion(c.version)),
            c.runs)
            << c.version;
    }
    // Failed queries leave zeros, which never run.
    EXPECT_FALSE(FwlSystemVersionGate::isSupported({}));
    // The first part is enough by itself: read digit by digit, 0x1050 is 10.5.0. The next check
    // leaves it at zero and passes on the three separate numbers, so either form may be the one
    // that is filled in.
    EXPECT_TRUE(FwlSystemVersionGate::isSupported({0x1050, 0, 0, 0}));
    EXPECT_TRUE(FwlSystemVersionGate::isSupported({0, 10, 4, 11}));
}

TEST(FwlSystemVersionGateTest, ReadsTheSystemVersionUnderTheRoot) {
    platform::testing::TempDir root;
    // Removed for the length of the test, so that a setting on the machine that runs it cannot
    // stand in for the file.
    const platform::testing::ScopedEnv unset("SUITE_SYSTEM_VERSION", std::nullopt);
    std::filesystem::create_directories(root / "System/Library/CoreServices");
    for (const auto& [version, runs] :
         std::vector<std::pair<std::string, bool>>{{"10.4.10", false}, {"10.4.11", true}}) {
        // The same file is overwritten in the second round, so the version has to be read again on
        // each call and not kept from the first.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            root / "System/Library/CoreServices/SystemVersion.plist",
            platform::Dictionary{{"ProductVersion", version}}));
        EXPECT_EQ(FwlSystemVersionGate::isSupported(FwlSystemVersionGate::systemVersionParts(
                      platform::SystemLayout(root.path()))),
                  runs)
            << version;
    }
}

} // namespace
