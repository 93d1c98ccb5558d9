/*
 * Tests a command that turns launch-agent property lists into systemd user units, a service and a
 * timer named after the agent's label. The fixture builds an agent in memory, writes it to a file
 * and passes it to "load", which writes units below a temporary folder and calls a recorder in
 * place of systemctl. Tests then compare unit text, recorded command lines, messages and exit
 * statuses, and check that "remove" takes the files away again. Quoting of command lines is also
 * tested directly, and one test gives the units to the real systemd-analyze where it is installed.
 */
#include "platform/ChildProcess.h"
#include "platform/PropertyList.h"
#include "tests/support/RecordingProcessLauncher.h"
#include "tests/support/TestSupport.h"
#include "tools/vantle-launchctl/LaunchctlCommand.h"
#include "tools/vantle-launchctl/SystemdUnits.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::testing::readText;
using platform::testing::RecordingProcessLauncher;
using platform::testing::TempDir;

namespace {

constexpr const char* kLabel = "com.halvane.VantleLauncher";
constexpr const char* kLauncher = "/opt/vantle-suite/Vantle.app/Contents/Resources/"
                                  "VantleLauncher.app/Contents/MacOS/vantle-launcher";
// Handed to the command and compared in the recorded calls, but not started, since the fixture's
// launcher is the recorder.
constexpr const char* kSystemctl = "/usr/bin/systemctl";

// Builds a valid agent and lays the schedule entries over it, replacing a base entry of the same
// name. The schedule is taken by value so that its values can be moved out. An empty one gives an
// agent with no schedule at all, which the refusal test uses.
Dictionary agent(Dictionary schedule, std::string program = kLauncher, std::string label = kLabel) {
    Dictionary dict{
        {"Label", Value(std::move(label))},
        {"OnDemand", Value(true)},
        {"ProgramArguments", Value(Array{Value(std::move(program)), Value("-s"), Value("-a")})},
    };
    for (auto& [key, value] : schedule) {
        dict.insert_or_assign(key, std::move(value));
    }
    return dict;
}

Dictionary calendar(Dictionary fields) {
    return Dictionary{{"StartCalendarInterval", Value(std::move(fields))}};
}

// The lines between "[Timer]" and the blank line that ends the section.
std::string timerSection(const std::string& unit) {
    const std::size_t start = unit.find("[Timer]\n");
    if (start == std::string::npos) {
        // Without the section the result is empty, so a comparison fails with a readable
        // difference.
        return {};
    }
    // 8 is the length of "[Timer]" and its newline. The search below finds the first of the two
    // newlines that end the section, and the added 1 keeps it: with the body at 100 and the pair
    // at 150, 51 characters are returned, the last one a newline.
    const std::size_t body = start + 8;
    return unit.substr(body, unit.find("\n\n", body) - body + 1);
}

// A unit folder, a runtime folder with (or without) a user manager's socket, and a recorder in
// place of systemctl.
class Launchctl : public ::testing::Test {
protected:
    // Makes it look as if a user manager were running. An ordinary empty file in place of the
    // socket is enough for the command to go on to systemctl. The unit folder is not made here;
    // "load" has to create it.
    void SetUp() override {
        fs::create_directories(root_ / "run" / "systemd");
        platform::testing::writeText(root_ / "run" / "systemd" / "private", "");
    }

    LaunchctlCommand::Environment environment() const {
        return {root_ / "units", fs::path(kSystemctl), root_ / "run"};
    }
    // Clears both streams first, so the messages a test looks at come from the latest run. The
    // command object is new each time, which means that "remove" can know of an earlier "load"
    // only through the files on disk. The recorder, however, is shared and keeps adding up calls
    // until a test replaces it.
    int run(std::vector<std::string> arguments,
            std::optional<LaunchctlCommand::Environment> env = std::nullopt) {
        out_.str("");
        err_.str("");
        LaunchctlCommand command(env.value_or(environment()), systemctl_, out_, err_);
        return command.run(arguments);
    }
    // The default name is the same for each call, so a later agent overwrites the earlier file.
    fs::path writeAgent(const Value& value, const char* name = "vantle.plist") {
        const fs::path file = root_ / name;
        EXPECT_TRUE(platform::PropertyList::writeFile(file, value));
        return file;
    }
    int load(const Dictionary& dict) { return run({"load", writeAgent(Value(dict)).string()}); }
    fs::path unit(const std::string& name) const { return root_ / "units" / name; }
    std::string timer() const { return readText(unit(std::string(kLabel) + ".timer")); }
    std::string service() const { return readText(unit(std::string(kLabel) + ".service")); }
    // A unit folder that does not exist counts as empty, so "nothing was written" holds whether or
    // not the command got as far as creating the folder.
    std::vector<std::string> unitFiles() const {
        return fs::exists(root_ / "units") ? TempDir::entriesOf(root_ / "units")
                                           : std::vector<std::string>{};
    }

    TempDir root_;
    // Records the calls and gives back the replies queued for them, in order. A call with no reply
    // queued counts as a success, which is why most tests queue none.
    RecordingProcessLauncher systemctl_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(Launchctl, DailyScheduleGivesTheseUnits) {
    ASSERT_EQ(load(agent(calendar({{"Hour", Value(21)}, {"Minute", Value(7)}}))), 0) << err_.str();
    // The whole file is compared, so a changed or added line shows up here. KillMode=process makes
    // systemd kill just the main process when the service stops, so programs the launcher has
    // started may outlive it. There is no [Install] section, since the timer is what gets enabled.
    EXPECT_EQ(service(),
              "# Made by vantle-launchctl from a launch-agent file; \"vantle-launchctl remove "
              "com.halvane.VantleLauncher\" removes it.\n"
              "[Unit]\n"
              "Description=Launch agent com.halvane.VantleLauncher\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "ExecStart=\"/opt/vantle-suite/Vantle.app/Contents/Resources/VantleLauncher.app/"
              "Contents/MacOS/vantle-launcher\" \"-s\" \"-a\"\n"
              "KillMode=process\n");
    // Hour 21 and minute 7 become 21:07:00, padded to two digits with the seconds set to 00.
    // Persistent=true lets systemd make up for a run that was missed while the timer was not
    // active.
    EXPECT_EQ(timer(), "# Made by vantle-launchctl from a launch-agent file; \"vantle-launchctl "
                       "remove com.halvane.VantleLauncher\" removes it.\n"
                       "[Unit]\n"
                       "Description=Schedule of launch agent com.halvane.VantleLauncher\n"
                       "\n"
                       "[Timer]\n"
                       "OnCalendar=*-*-* 21:07:00\n"
                       "Persistent=true\n"
                       "Unit=com.halvane.VantleLauncher.service\n"
                       "\n"
                       "[Install]\n"
                       "WantedBy=timers.target\n");
    EXPECT_EQ(unitFiles(), (std::vector<std::string>{"com.halvane.VantleLauncher.service",
                                                     "com.halvane.VantleLauncher.timer"}));
}

TEST_F(Launchctl, TimerForEachScheduleKind) {
    struct Case {
        const char* what;
        Dictionary schedule;
        std::string section;
    };
    // An interval needs two lines: OnActiveSec times the first run from the start of the timer,
    // OnUnitActiveSec the runs after it. AccuracySec=1s replaces systemd's default of one minute,
    // which is coarse for short intervals. Persistent is absent there because it applies to
    // OnCalendar alone. In one OnCalendar expression systemd wants weekday and date to match
    // together, so "either one" takes two lines: day 1, weekday 1 and month 3 give *-03-01 and Mon
    // *-03-*.
    const Case cases[] = {
        {"interval",
         {{"StartInterval", Value(3600)}},
         "OnActiveSec=3600s\nOnUnitActiveSec=3600s\nAccuracySec=1s\n"
         "Unit=com.halvane.VantleLauncher.service\n"},
        {"weekly on Sunday",
         calendar({{"Hour", Value(9)}, {"Minute", Value(0)}, {"Weekday", Value(0)}}),
         "OnCalendar=Sun *-*-* "
         "09:00:00\nPersistent=true\nUnit=com.halvane.VantleLauncher.service\n"},
        {"weekday 7 is Sunday too",
         calendar({{"Hour", Value(9)}, {"Minute", Value(0)}, {"Weekday", Value(7)}}),
         "OnCalendar=Sun *-*-* "
         "09:00:00\nPersistent=true\nUnit=com.halvane.VantleLauncher.service\n"},
        {"weekly on Saturday",
         calendar({{"Hour", Value(23)}, {"Minute", Value(59)}, {"Weekday", Value(6)}}),
         "OnCalendar=Sat *-*-* "
         "23:59:00\nPersistent=true\nUnit=com.halvane.VantleLauncher.service\n"},
        {"monthly", calendar({{"Hour", Value(0)}, {"Minute", Value(5)}, {"Day", Value(28)}}),
         "OnCalendar=*-*-28 00:05:00\nPersistent=true\nUnit=com.halvane.VantleLauncher.service\n"},
        {"absent fields match every value", calendar({{"Hour", Value(21)}}),
         "OnCalendar=*-*-* 21:*:00\nPersistent=true\nUnit=com.halvane.VantleLauncher.service\n"},
        {"day and weekday: either one",
         calendar({{"Day", Value(1)}, {"Weekday", Value(1)}, {"Month", Value(3)}}),
         "OnCalendar=*-03-01 *:*:00\nOnCalendar=Mon *-03-* *:*:00\nPersistent=true\n"
         "Unit=com.halvane.VantleLauncher.service\n"},
        {"an array of entries",
         {{"StartCalendarInterval",
           Value(Array{Value(Dictionary{{"Hour", Value(8)}, {"Minute", Value(0)}}),
                       Value(Dictionary{{"Hour", Value(20)}, {"Minute", Value(30)}})})}},
         "OnCalendar=*-*-* 08:00:00\nOnCalendar=*-*-* 20:30:00\nPersistent=true\n"
         "Unit=com.halvane.VantleLauncher.service\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label stays the same through the loop, so each load must replace the timer of the
        // row before, or the comparison below sees old lines.
        ASSERT_EQ(load(agent(c.schedule)), 0) << err_.str();
        EXPECT_EQ(timerSection(timer()), c.section) << timer();
    }
}

TEST_F(Launchctl, LoadReloadsAndEnablesTheTimer) {
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}})), 0);
    // The reload has to come first, or systemd might enable the timer from an older reading of the
    // unit files. The "--" ends the options, so the unit name cannot be taken for one. The service
    // is not enabled; the timer starts it.
    EXPECT_EQ(systemctl_.commandLines(),
              (std::vector<std::vector<std::string>>{{kSystemctl, "--user", "daemon-reload"},
                                                     {kSystemctl, "--user", "enable", "--now", "--",
                                                      std::string(kLabel) + ".timer"}}));
    // systemctl's own messages reach the loader's caller.
    for (const auto& call : systemctl_.calls()) {
        EXPECT_EQ(call.options.standardError, platform::ChildStream::Inherit);
    }
}

TEST_F(Launchctl, SystemctlFailures) {
    struct Case {
        const char* what;
        std::vector<platform::ProcessResult> replies;
        int status;
        std::size_t calls;
    };
    // The replies answer the calls in order. When the reload fails, "load" stops after one call
    // with 69; when the reload works and enabling fails, there are two calls and the status is 1.
    const Case cases[] = {
        // No user manager answered: nothing to enable.
        {"reload fails", {RecordingProcessLauncher::exited(1)}, 69, 1},
        {"reload cannot start",
         {RecordingProcessLauncher::failedToStart("ProcessStartError", "gone")},
         69,
         1},
        {"enable fails",
         {RecordingProcessLauncher::exited(0), RecordingProcessLauncher::exited(4)},
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder forgets the calls and any replies left from the previous row, which would
        // spoil the count below.
        systemctl_ = RecordingProcessLauncher();
        for (const auto& reply : c.replies) {
            systemctl_.reply(reply);
        }
        EXPECT_EQ(load(agent({{"StartInterval", Value(60)}})), c.status);
        EXPECT_EQ(systemctl_.calls().size(), c.calls);
        EXPECT_NE(err_.str().find("systemctl"), std::string::npos);
        // The units stay written for a later attempt.
        EXPECT_EQ(unitFiles().size(), 2u);
    }
}

TEST_F(Launchctl, WithoutAUserSystemdTheUnitsAreWrittenAndTheLoaderSaysSo) {
    struct Case {
        const char* what;
        LaunchctlCommand::Environment env;
        const char* reason;
    };
    // Each row takes away one thing that "load" needs to reach systemd and leaves the others in
    // place. The folder "elsewhere" is not created, so no socket is found below it.
    const Case cases[] = {
        {"no systemctl", {root_ / "units", std::nullopt, root_ / "run"}, "systemctl was not found"},
        {"no runtime folder",
         {root_ / "units", fs::path(kSystemctl), std::nullopt},
         "XDG_RUNTIME_DIR is not set"},
        {"no manager socket",
         {root_ / "units", fs::path(kSystemctl), root_ / "elsewhere"},
         "no user systemd manager is running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "units");
        const fs::path file = writeAgent(Value(agent({{"StartInterval", Value(60)}})));
        // The status reports that nothing was scheduled, yet both units are on disk and the
        // message names their paths. Callers must not read this status as "nothing was written".
        EXPECT_EQ(run({"load", file.string()}, c.env), LaunchctlCommand::kExitNoUserSystemd);
        EXPECT_TRUE(systemctl_.calls().empty());
        EXPECT_EQ(unitFiles().size(), 2u);
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        EXPECT_NE(err_.str().find("Wrote " + unit(std::string(kLabel) + ".service").string() +
                                  " and " + unit(std::string(kLabel) + ".timer").string()),
                  std::string::npos)
            << err_.str();

        // Removing works without systemd as well: the files go, no command is run, and the status
        // is again the one for a missing user manager.
        EXPECT_EQ(run({"remove", kLabel}, c.env), LaunchctlCommand::kExitNoUserSystemd);
        EXPECT_TRUE(systemctl_.calls().empty());
        EXPECT_TRUE(unitFiles().empty());
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
    }
}

TEST_F(Launchctl, RemoveStopsAndDeletesTheUnits) {
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}})), 0);
    // As "systemctl enable" leaves it.
    fs::create_directories(root_ / "units" / "timers.target.wants");
    // The recorder does not create the link a real "enable" would make, so the test makes it. The
    // target is relative to the folder holding the link and leads to the timer one level up.
    fs::create_symlink("../com.halvane.VantleLauncher.timer",
                       root_ / "units" / "timers.target.wants" /
                           "com.halvane.VantleLauncher.timer");
    // Drops the two calls made by "load", so that the list below holds those of "remove" alone.
    systemctl_ = RecordingProcessLauncher();

    EXPECT_EQ(run({"remove", kLabel}), 0) << err_.str();
    // The timer is disabled before the service is stopped, or it could start the service again in
    // between. The reload comes last.
    EXPECT_EQ(systemctl_.commandLines(),
              (std::vector<std::vector<std::string>>{
                  {kSystemctl, "--user", "disable", "--now", "--", std::string(kLabel) + ".timer"},
                  {kSystemctl, "--user", "stop", "--", std::string(kLabel) + ".service"},
                  {kSystemctl, "--user", "daemon-reload"}}));
    // The recorded "disable" changed nothing on disk, so the missing link shows that the command
    // deletes it itself. The folder it was in stays, empty.
    EXPECT_EQ(unitFiles(), std::vector<std::string>{"timers.target.wants"});
    EXPECT_TRUE(TempDir::entriesOf(root_ / "units" / "timers.target.wants").empty());

    // Nothing left to remove: nothing to do.
    systemctl_ = RecordingProcessLauncher();
    EXPECT_EQ(run({"remove", kLabel}), 0);
    EXPECT_TRUE(systemctl_.calls().empty());
}

// The single queued reply fails the first call, disabling the timer. The failure shows in the exit
// status but does not keep the files from being deleted.
TEST_F(Launchctl, RemoveDeletesTheFilesEvenWhenSystemctlFails) {
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}})), 0);
    systemctl_ = RecordingProcessLauncher();
    systemctl_.reply(RecordingProcessLauncher::exited(5));
    EXPECT_EQ(run({"remove", kLabel}), LaunchctlCommand::kExitSystemctlFailed);
    EXPECT_TRUE(unitFiles().empty());
}

TEST_F(Launchctl, BadLabelsAreRefusedBeforeAnyFileOrCommand) {
    // Files a label must not reach.
    platform::testing::writeText(root_ / "victim.timer", "keep");
    platform::testing::writeText(root_ / "victim.service", "keep");
    // The label becomes part of a file name and of a systemctl argument, so path parts, a leading
    // dash or dot, and blanks are refused, as are characters with a meaning in unit names or
    // files, such as "@" and "%". The last entry, 201 characters long, is one over the limit.
    const std::string labels[] = {
        "",    "../victim", "a/b", "..",   "a..b", ".hidden", "-x",        "--global",
        "a b", "a%i",       "a$b", "a\nb", "x@y",  "a\\x2db", "l\xc3\xa4", std::string(201, 'a'),
    };
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        // The same rule is asked for in three places: the check itself, "load" with the label
        // inside the file, and "remove" with the label as an argument.
        EXPECT_FALSE(SystemdUnits::isValidLabel(label));
        EXPECT_EQ(load(agent({{"StartInterval", Value(60)}}, kLauncher, label)),
                  LaunchctlCommand::kExitBadAgent);
        EXPECT_NE(err_.str().find("Label"), std::string::npos) << err_.str();
        EXPECT_EQ(run({"remove", label}), LaunchctlCommand::kExitBadAgent);
        EXPECT_TRUE(systemctl_.calls().empty());
        EXPECT_TRUE(unitFiles().empty());
    }
    // With the suffix added, the label "../victim" would lead from the unit folder to exactly
    // these two files. Unchanged text shows that neither "load" nor "remove" followed it.
    EXPECT_EQ(readText(root_ / "victim.timer"), "keep");
    EXPECT_EQ(readText(root_ / "victim.service"), "keep");
    for (const char* label : {kLabel, "a", "A-b_c.9", "x.y-z"}) {
        EXPECT_TRUE(SystemdUnits::isValidLabel(label)) << label;
    }
    // The longest label that is accepted, one character shorter than the refused one above.
    EXPECT_TRUE(SystemdUnits::isValidLabel(std::string(200, 'a')));
}

TEST_F(Launchctl, AgentFilesThatCannotBecomeUnitsAreRefused) {
    // A valid schedule shared by the variants below, so that what gets them refused is the one
    // part each of them changes.
    const Dictionary daily = calendar({{"Hour", Value(1)}, {"Minute", Value(2)}});
    Dictionary noArguments = agent(daily);
    noArguments.erase("ProgramArguments");
    Dictionary emptyArguments = agent(daily);
    emptyArguments["ProgramArguments"] = Value(Array{});
    Dictionary numberArgument = agent(daily);
    numberArgument["ProgramArguments"] = Value(Array{Value(kLauncher), Value(1)});
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so this argument has no valid text form for a
    // unit file.
    Dictionary badUtf8 = agent(daily);
    badUtf8["ProgramArguments"] = Value(Array{Value(kLauncher), Value("\xff\xfe")});
    Dictionary noLabel = agent(daily);
    noLabel.erase("Label");
    struct Case {
        const char* what;
        Value file;
        const char* reason;
    };
    // The reason is a fragment that must appear in the message, mostly the key at fault. Several
    // values lie just outside their range: minute 60, hour 24, day 0, and weekday 8, while 7 is
    // still accepted as Sunday. A misspelt key must be refused rather than skipped, because an
    // absent field matches every value and the agent would run far too often. A program path with
    // a newline could otherwise begin a unit line of its own.
    const Case cases[] = {
        {"not a dictionary", Value(Array{Value("x")}), "dictionary"},
        {"no label", Value(noLabel), "Label"},
        {"no program arguments", Value(noArguments), "ProgramArguments"},
        {"empty program arguments", Value(emptyArguments), "ProgramArguments"},
        {"an argument that is no string", Value(numberArgument), "ProgramArguments"},
        {"an argument that is no UTF-8", Value(badUtf8), "UTF-8"},
        {"relative program", Value(agent(daily, "vantle-launcher")), "absolute"},
        {"program with ..", Value(agent(daily, "/opt/../bin/sh")), "absolute"},
        {"program with //", Value(agent(daily, "/opt//launcher")), "absolute"},
        {"program that is a folder", Value(agent(daily, "/opt/launcher/")), "absolute"},
        {"program with a newline", Value(agent(daily, "/opt/a\nExecStartPre=/bin/sh")), "control"},
        {"no schedule", Value(agent({})), "neither"},
        {"interval 0", Value(agent({{"StartInterval", Value(0)}})), "StartInterval"},
        {"negative interval", Value(agent({{"StartInterval", Value(-60)}})), "StartInterval"},
        {"interval as text", Value(agent({{"StartInterval", Value("60")}})), "StartInterval"},
        {"minute 60", Value(agent(calendar({{"Minute", Value(60)}}))), "Minute"},
        {"hour 24", Value(agent(calendar({{"Hour", Value(24)}}))), "Hour"},
        {"day 0", Value(agent(calendar({{"Day", Value(0)}}))), "Day"},
        {"weekday 8", Value(agent(calendar({{"Weekday", Value(8)}}))), "Weekday"},
        {"misspelt key", Value(agent(calendar({{"Minutes", Value(5)}}))), "Minutes"},
        {"empty array", Value(agent({{"StartCalendarInterval", Value(Array{})}})), "empty"},
        {"calendar as text", Value(agent({{"StartCalendarInterval", Value("daily")}})),
         "StartCalendarInterval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run({"load", writeAgent(c.file).string()}), LaunchctlCommand::kExitBadAgent);
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        // A refused agent leaves no trace: the file is judged as a whole before a unit is written
        // or systemctl is called.
        EXPECT_TRUE(unitFiles().empty());
        EXPECT_TRUE(systemctl_.calls().empty());
    }

    platform::testing::writeText(root_ / "garbage.plist", "<plist><dict><key>");
    // A file that is there but cannot be parsed counts as a bad agent; one that is not there has a
    // status of its own.
    EXPECT_EQ(run({"load", (root_ / "garbage.plist").string()}), LaunchctlCommand::kExitBadAgent);
    EXPECT_EQ(run({"load", (root_ / "missing.plist").string()}), LaunchctlCommand::kExitUnreadable);
    EXPECT_TRUE(unitFiles().empty());
}

TEST(SystemdUnitsExec, WordsAreQuotedSoNothingInThemIsInterpreted) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
        // Stays empty in the rows where the first argument is itself the program to start. When
        // set, it is the path systemd is to run, and the first argument is passed on as argv[0]
        // only.
        std::optional<std::string> executable = std::nullopt;
    };
    // The expected lines are raw strings and show the text as it stands in the unit: a real
    // newline in an argument comes out as a backslash and an "n". A percent sign is doubled
    // everywhere, as in "%h" to "%%h", to stop specifiers. A dollar sign is doubled in arguments
    // but not in the program path. The empty argument must survive as a pair of quotes.
    const Case cases[] = {
        {{"/opt/My Apps/launcher", "-s", "-a"}, R"("/opt/My Apps/launcher" "-s" "-a")"},
        {{"/opt/100%/launcher"}, R"("/opt/100%%/launcher")"},
        // The path is not expanded but argv[0] is: the "@" form gives argv[0] separately.
        {{"/opt/$HOME/launcher", "-s"}, R"(@"/opt/$HOME/launcher" "/opt/$$HOME/launcher" "-s")"},
        {{"/bin/x", "$HOME", "${HOME}", "%h", ";", "a b"},
         R"("/bin/x" "$$HOME" "$${HOME}" "%%h" ";" "a b")"},
        {{"/bin/x", "q\"uote", "it's", "back\\slash", "trailing\\", ""},
         R"("/bin/x" "q\"uote" "it's" "back\\slash" "trailing\\" "")"},
        {{"/bin/x", "line\nnext", "tab\there", std::string("bell\x07", 5), "del\x7f"},
         R"("/bin/x" "line\nnext" "tab\there" "bell\x07" "del\x7f")"},
        // A program systemd cannot name runs through a link; it still gets its path as argv[0].
        {{"/opt/John's \"Apps\"\\/launcher", "-s"},
         R"(@"/u/l.program" "/opt/John's \"Apps\"\\/launcher" "-s")",
         "/u/l.program"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemdUnits::execCommandLine(c.arguments, c.executable), c.line);
    }
    // Blanks, percent and dollar signs, shell characters and non-ASCII letters can all be written
    // in a quoted program path.
    for (const char* path : {"/a b/100%/$x;*?[]#<|&~{}!=,/l", "/opt/caf\xc3\xa9/l"}) {
        EXPECT_TRUE(SystemdUnits::isNameableExecutable(path)) << path;
    }
    // Quotes of either kind, backslashes and control characters, DEL among them, cannot be used in
    // the program path, although they are fine in arguments. Paths like these need the link.
    for (const char* path : {"/a\"b/l", "/a'b/l", "/a\\b/l", "/a\tb/l", "/a\x7f/l"}) {
        EXPECT_FALSE(SystemdUnits::isNameableExecutable(path)) << path;
    }
}

TEST_F(Launchctl, AProgramSystemdCannotNameRunsThroughALinkBesideTheUnits) {
    const std::string quoted = "/opt/John's \"Apps\"\\/Vantle.app/launcher";
    const fs::path link = unit(std::string(kLabel) + ".program");
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}}, quoted)), 0) << err_.str();
    // The link holds the path exactly as the agent gives it, without any of the quoting used in
    // the service file.
    EXPECT_EQ(fs::read_symlink(link), quoted);
    // The service starts the link, but the program still sees its own path as argv[0], followed by
    // its usual arguments.
    EXPECT_NE(service().find("\nExecStart=@\"" + link.string() +
                             R"(" "/opt/John's \"Apps\"\\/Vantle.app/launcher" "-s" "-a")" + "\n"),
              std::string::npos)
        << service();

    // Moved to a plain path: the link goes.
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}})), 0);
    // symlink_status looks at the link itself. A plain exists would follow it to a target that is
    // not there and report false even if the link had been left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    ASSERT_EQ(load(agent({{"StartInterval", Value(60)}}, quoted)), 0);
    // Removal has to cover the third file too: the list of units below counts the link as well.
    EXPECT_EQ(run({"remove", kLabel}), 0);
    EXPECT_TRUE(unitFiles().empty());
}

// Runs "systemd-analyze --user verify" on the units of each schedule kind, for a launcher at a
// path full of characters that mean something in unit files. verify resolves the program, so
// a path that unquotes to anything else fails.
TEST_F(Launchctl, SystemdAnalyzeAcceptsTheUnits) {
    const auto analyze = platform::findExecutable("systemd-analyze");
    if (!analyze) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    // One path systemd can name directly (with '$': the "@" form), one it cannot (a link).
    std::vector<fs::path> launchers;
    // Neither folder name can be written into a unit unchanged. The first needs its percent and
    // dollar signs handled, the second has quotes and a backslash and goes through the link.
    for (const char* name : {"Vantle Suite 100% $HOME ;", "John's \"Apps\" \\"}) {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        launchers.push_back(folder / "vantle-launcher");
        // The program has to exist and be executable, since verify also looks at the file that the
        // service names.
        platform::testing::writeText(launchers.back(), "#!/bin/true\n");
        ::chmod(launchers.back().c_str(), 0755);
    }
    // A runtime folder of our own: verify needs one, and no user manager is involved.
    const fs::path runtime = root_ / "xdg-runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    platform::testing::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.string());

    const std::pair<const char*, Dictionary> kinds[] = {
        {"interval", {{"StartInterval", Value(900)}}},
        {"daily", calendar({{"Hour", Value(21)}, {"Minute", Value(7)}})},
        {"weekly", calendar({{"Hour", Value(21)}, {"Minute", Value(7)}, {"Weekday", Value(3)}})},
        {"monthly", calendar({{"Hour", Value(21)}, {"Minute", Value(7)}, {"Day", Value(28)}})},
    };
    platform::ChildProcessLauncher processes;
    int n = 0;
    for (const fs::path& launcher : launchers) {
        for (const auto& [kind, schedule] : kinds) {
            SCOPED_TRACE(std::string(kind) + " " + launcher.string());
            // A new label for each combination, from test.1.interval to test.8.monthly, so each
            // pair of units has its own files and none is overwritten.
            const std::string label = "test." + std::to_string(++n) + "." + kind;
            Dictionary dict = agent(schedule, launcher.string(), label);
            // The extra argument puts a variable, a specifier, quotes, a newline and a semicolon
            // through the quoting at once.
            dict["ProgramArguments"] = Value(Array{Value(launcher.string()), Value("-s"),
                                                   Value("-a"), Value("$HOME %h \"x\"\n;")});
            // Loading still talks to the recorder; it is the separate launcher below that starts a
            // real program.
            ASSERT_EQ(load(dict), 0) << err_.str();
            const platform::ProcessResult result =
                processes.run(*analyze,
                              {"--user", "verify", unit(label + ".service").string(),
                               unit(label + ".timer").string()},
                              {platform::ChildStream::Capture, platform::ChildStream::Capture});
            ASSERT_TRUE(result.started());
            EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
            // Silence is required in addition to status 0, because a complaint that does not
            // change the status would otherwise pass unnoticed.
            EXPECT_EQ(result.standardOutput + result.standardError, "")
                << readText(unit(label + ".service"));
        }
    }
}

TEST_F(Launchctl, UsageAndExitStatuses) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("Exit status"), std::string::npos);
    // The two spaces before and the one after make each number match as an entry of its own: 1 or
    // 6 is not found inside 64 or 66.
    for (const int status : {0, 1, 64, 65, 66, 69, 73}) {
        EXPECT_NE(out_.str().find("  " + std::to_string(status) + " "), std::string::npos)
            << status;
    }
    // Covers a missing operand, one too many, and the words "unload" and "list", which launchctl
    // knows but this command does not.
    const std::vector<std::string> wrong[] = {
        {}, {"load"}, {"remove"}, {"load", "a", "b"}, {"unload", "x"}, {"list"},
    };
    for (const auto& arguments : wrong) {
        EXPECT_EQ(run(arguments), LaunchctlCommand::kExitUsage);
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
    }
    // Neither the help nor a wrong call may reach systemctl. The recorder has been the same since
    // the start of the test, so this covers the runs above together.
    EXPECT_TRUE(systemctl_.calls().empty());
}

} // namespace
