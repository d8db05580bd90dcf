// The staging of a root update against the tool stand-ins and fixture images: every check of the
// staged bundle, the leftovers, the installed property lists, the session and GUI-set re-checks
// and the detached start of the script (recorded, not run: the script has tests of its own).

#include "silent_root_update.h"

#include "config/app_names.h"
#include "fake_session_gate.h"
#include "files.h"
#include "fixture_bundle.h"
#include "isolated_test.h"
#include "session_gate.h"
#include "tool_runner.h"
#include "tool_text.h"
#include "update_script.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using qel_common::testing::read_file;
using qel_common::testing::write_file;

// The installed bundle is signed for team A, so an image sealed for team B is the mismatch case.
constexpr std::string_view kTeamA = "TEAMA00001";
constexpr std::string_view kTeamB = "TEAMB00002";
constexpr std::string_view kNewVersion = "2.0.0";

// Real tools (mktemp, chmod, the stand-ins) run for real; who, id and launchctl answer from the
// test's GUI sessions; a detached start is recorded only.
class StagingToolRunner final : public ToolRunner
{
public:
    explicit StagingToolRunner(ToolPaths paths)
        : paths_(std::move(paths))
    {}

    // Calls are recorded before they are dispatched, so a test can also show that no tool was
    // asked at all. Programs are matched by the full paths given to the constructor, not by name.
    qel_common::Result<ToolOutput> run(const fs::path& program, const std::vector<std::string>& args,
                                       std::chrono::seconds limit) override
    {
        calls.push_back({program.string(), args});
        if (program == paths_.who) {
            const auto answer = who.empty() ? std::string() : who.front();
            // Answers are used up in order, but the last one stays and repeats. With two entries
            // the first call gets the first and later calls get the second; an empty queue means
            // nobody is logged in.
            if (who.size() > 1) {
                who.pop_front();
            }
            return ToolOutput{answer, "", 0};
        }
        if (program == paths_.id) {
            const auto it = ids.find(args.back());
            // The third value is a raw wait status, with the exit code in the high byte: 1 << 8 is
            // 256, which is exit code 1.
            return it == ids.end() ? ToolOutput{"", "no such user\n", 1 << 8}
                                   : ToolOutput{std::to_string(it->second) + "\n", "", 0};
        }
        if (program == paths_.launchctl) {
            // The tests run left to right, so the number is parsed only from an argument that
            // starts with "gui/": "gui/501" without its first 4 characters is "501".
            const bool listed = args.size() == 2 && args[0] == "print" && args[1].rfind("gui/", 0) == 0 &&
                                gui_domains.contains(static_cast<std::uint32_t>(std::stoul(args[1].substr(4))));
            // The shift binds tighter than the conditional, so this is either 0 or 113 << 8, a
            // wait status for exit code 113.
            return ToolOutput{"", "", listed ? 0 : 113 << 8};
        }
        auto output = real_.run(program, args, limit);
        // Keeps the first directory made and ignores later mktemp calls. Tests that stage more
        // than once clear staging_dir before each run, or the old path would stay. The output ends
        // in a line break, hence the trimming.
        if (output && program == paths_.mktemp && staging_dir.empty()) {
            staging_dir = std::string(trim_whitespace(output->out));
        }
        return output;
    }

    // Reports success without starting anything, so a staging run ends as it would after a real
    // launch.
    qel_common::Result<void> spawn_detached(const fs::path& program, const std::vector<std::string>& args) override
    {
        detached.push_back({program.string(), args});
        return {};
    }

    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    std::vector<std::pair<std::string, std::vector<std::string>>> detached;
    // Successive outputs of who; the last one is repeated.
    std::deque<std::string> who;
    // User name to uid; a name not listed makes id fail with exit code 1.
    std::map<std::string, std::uint32_t> ids;
    // The uids for which launchctl print finds a gui domain.
    std::set<std::uint32_t> gui_domains;
    fs::path staging_dir;

private:
    ToolPaths paths_;
    SystemToolRunner real_;
};

// Returns at once and notes each duration, so the pause can be checked without being waited for.
class NoWaitSleeper final : public Sleeper
{
public:
    bool sleep(std::chrono::nanoseconds duration) override
    {
        waits.push_back(duration);
        return true;
    }
    std::vector<std::chrono::nanoseconds> waits;
};

// How the image's bundle is signed. Tampered means signed for team A and then changed, so the team
// is right but the seal is broken.
enum class Seal
{
    TeamA,
    TeamB,
    Unsigned,
    Tampered,
};

// Gives each test an installed, signed version 1.0.0 with both plists below an isolated system
// root. The tool paths, tool runner and session gate are process-wide, so SetUp replaces them and
// TearDown puts them back.
class BundleStaging : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        qel_common::config::set_app_name("Tarnwick");
        standins_ = install_tool_standins(system_root());
        paths_.hdiutil = standins_.hdiutil;
        paths_.ditto = standins_.ditto;
        paths_.plist_buddy = standins_.plist_buddy;
        paths_.codesign = standins_.codesign;
        // These three paths are keys for StagingToolRunner, which answers them itself, so no
        // program has to exist there.
        paths_.who = system_root() / "usr/bin/who";
        paths_.id = system_root() / "usr/bin/id";
        paths_.launchctl = system_root() / "bin/launchctl";
        set_tool_paths(paths_);
        // The runner gets its own copy of the paths, so paths_ has to be filled in before this. A
        // later set_tool_paths does not change what the runner matches.
        runner_ = std::make_shared<StagingToolRunner>(paths_);
        set_tool_runner(runner_);
        gate_ = std::make_shared<FakeSessionGate>();
        set_session_gate(gate_);

        FixtureBundleSpec installed;
        installed.app_name = "Tarnwick";
        installed.version = "1.0.0";
        installed_ = make_bundle(system_root() / "Applications", installed);
        sign_bundle(standins_, installed_, signing_key(system_root(), std::string(kTeamA)));
        write_file(daemon_plist(), "<plist>daemon</plist>\n");
        write_file(agent_plist(), "<plist>agent</plist>\n");
        ::chmod(daemon_plist().c_str(), 0644);
        write_file(system_root() / "dev/console", "");
    }

    void TearDown() override
    {
        set_tool_runner(nullptr);
        set_session_gate(nullptr);
        set_tool_paths({});
        IsolatedTest::TearDown();
    }

    fs::path daemon_plist() const { return system_root() / "Library/LaunchDaemons/com.varn.Tarnwick_service.plist"; }
    fs::path agent_plist() const { return system_root() / "Library/LaunchAgents/com.varn.Tarnwick_server.plist"; }

    // The image of a new bundle; `change` edits its spec, `after` the built bundle before sealing.
    fs::path image(Seal seal = Seal::TeamA, const std::function<void(FixtureBundleSpec&)>& change = {},
                   const std::function<void(const fs::path&)>& after = {})
    {
        // The counter goes up on the next line, so the volume and image of one call share a
        // number: volume-0 with image-0.dmg, then volume-1 with image-1.dmg.
        const auto volume = scratch() / ("volume-" + std::to_string(images_));
        const auto file = scratch() / ("image-" + std::to_string(images_++) + ".dmg");
        FixtureBundleSpec spec;
        spec.app_name = "Tarnwick";
        spec.version = std::string(kNewVersion);
        if (change) {
            change(spec);
        }
        const auto bundle = make_bundle(volume, spec);
        if (after) {
            after(bundle);
        }
        // Tampered takes this branch too and is signed for team A; it must have a valid seal
        // before it can break one.
        if (seal != Seal::Unsigned) {
            sign_bundle(standins_, bundle,
                        signing_key(system_root(), std::string(seal == Seal::TeamB ? kTeamB : kTeamA)));
        }
        // Written after signing, so the file no longer matches the seal. Before signing, the
        // change would simply be sealed in.
        if (seal == Seal::Tampered) {
            write_file(bundle / "Contents/Resources/fixture.conf", "daemon=exit\n");
        }
        pack_image(volume, file);
        return file;
    }

    qel_common::Result<void> stage(const fs::path& image_file, std::string_view expected = kNewVersion)
    {
        return silent_root_update(image_file, expected, sleeper_);
    }

    // Gives "(succeeded)" for success, so an update that should have failed shows up as a plain
    // text mismatch.
    std::string failure(const fs::path& image_file, std::string_view expected = kNewVersion)
    {
        const auto result = stage(image_file, expected);
        return result ? "(succeeded)" : result.error().text;
    }

    // Empty until mktemp has run, so it is useful only after a stage() or failure() call.
    fs::path staging() const { return runner_->staging_dir; }
    fs::path staged_bundle() const { return staging() / "Tarnwick.app"; }

    ToolStandins standins_;
    ToolPaths paths_;
    std::shared_ptr<StagingToolRunner> runner_;
    std::shared_ptr<FakeSessionGate> gate_;
    NoWaitSleeper sleeper_;
    fs::path installed_;
    int images_ = 0;
};

// Follows one successful update and checks what it leaves behind: the private directory, the
// bundle, the plist copies with their mode, the script and the recorded launch.
TEST_F(BundleStaging, StagesTheBundleWritesTheScriptAndStartsItDetached)
{
    const auto result = stage(image());
    ASSERT_TRUE(result) << result.error().text;

    EXPECT_EQ(staging().parent_path(), system_root() / "tmp");
    // rfind with position 0 looks at the start alone: 0 means that the name begins with the
    // prefix, npos that it does not.
    EXPECT_EQ(staging().filename().string().rfind(".tarnwickupdate-root-", 0), 0u);
    struct stat info
    {};
    ASSERT_EQ(::stat(staging().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(staged_bundle() / "Contents/MacOS/service"));
    EXPECT_EQ(read_file(staging() / "daemon_plist.bak"), "<plist>daemon</plist>\n");
    EXPECT_EQ(read_file(staging() / "agent_plist.bak"), "<plist>agent</plist>\n");
    ASSERT_EQ(::stat((staging() / "daemon_plist.bak").c_str(), &info), 0);
    // SetUp gave the daemon plist 0644, while the backup is created as 0600, so this shows that
    // the mode was carried over.
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    const auto script = staging() / "tarnwick_update.sh";
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(read_file(script).rfind("#!/bin/sh\n", 0), 0u);
    // bash -n parses the script without running its commands, so this checks the syntax of the
    // rendered text.
    EXPECT_EQ(run_program({"/bin/bash", "-n", script.string()}).exit_code, 0);

    ASSERT_EQ(runner_->detached.size(), 1u);
    EXPECT_EQ(runner_->detached[0].first, "/bin/bash");
    EXPECT_EQ(runner_->detached[0].second, std::vector<std::string>{script.string()});
    EXPECT_EQ(sleeper_.waits, std::vector<std::chrono::nanoseconds>{std::chrono::seconds{3}});
    // One question each before extraction, after it, after the pause and just before the launch. A
    // check added or dropped in silent_root_update changes this number.
    EXPECT_EQ(gate_->calls(), 4);
    EXPECT_EQ(logs.count(qel_common::log::Level::Info, "[root-update] Update script launched."), 1u);
    EXPECT_EQ(logs.count("[root-update] DMG extracted to " + staging().string()), 1u);

    // The image is detached and its private mount point gone.
    for (const auto& entry : fs::directory_iterator(system_root() / "tmp")) {
        EXPECT_EQ(entry.path().filename().string().rfind(".tarnwickmount-", 0), std::string::npos) << entry.path();
    }
    const auto hdiutil_calls = read_file(system_root() / "var/log/hdiutil.jsonl");
    EXPECT_NE(hdiutil_calls.find("\"detach\""), std::string::npos);
}

// Runs a table of changed bundles through the whole update. Each case gives the expected error and
// whether the staging directory is gone afterwards, which differs between the bundle file checks
// and the signature and version checks.
TEST_F(BundleStaging, StagedBundleChecks)
{
    struct Case
    {
        const char* name;
        fs::path image;
        // The expected text, given the staging directory; "" means success.
        std::function<std::string(const fs::path&)> want;
        bool staging_removed;
    };
    // For messages that do not contain the staging path; the directory is ignored.
    auto text = [](std::string t) { return [t](const fs::path&) { return t; }; };
    // Puts the staged bundle's path between head and tail. The random part of that path is not
    // known when the table is built, so the text is made after the run.
    auto at_staged = [](std::string head, std::string tail) {
        return [head, tail](const fs::path& s) { return head + (s / "Tarnwick.app").string() + tail; };
    };
    // Adds one link to a bundle that also has the framework, since most of these links lie inside
    // it.
    auto add_link = [](std::string path, std::string target) {
        return [path, target](FixtureBundleSpec& spec) {
            spec.with_framework = true;
            spec.extra.push_back({BundleEntry::Kind::Link, path, target, 0644});
        };
    };
    const std::string fw = "Contents/Frameworks/Fixture.framework/";
    // The images are built while this table is initialized, before the first case runs. For the
    // link three levels up, the start is Versions/A: one step up is Versions, two is
    // Fixture.framework, three is Frameworks, which is outside the framework. A trailing space or
    // line break in the version still matches 2.0.0.
    const Case cases[] = {
        {"framework with its Current link", image(Seal::TeamA, [](auto& s) { s.with_framework = true; }), text(""),
         false},
        {"link in Resources", image(Seal::TeamA, add_link("Contents/Resources/link", "../Info.plist")),
         at_staged("[root-update] symlink outside framework: ", "/Contents/Resources/link"), false},
        {"framework link to /etc", image(Seal::TeamA, add_link(fw + "Versions/A/etc", "/etc")),
         at_staged("[root-update] symlink in update bundle: ", "/" + fw + "Versions/A/etc"), false},
        {"framework link three levels up", image(Seal::TeamA, add_link(fw + "Versions/A/up", "../../..")),
         at_staged("[root-update] symlink in update bundle: ", "/" + fw + "Versions/A/up"), false},
        {"dangling framework link", image(Seal::TeamA, add_link(fw + "Versions/A/gone", "missing")),
         text("No such file or directory"), false},
        {"version with a trailing space", image(Seal::TeamA, [](auto& s) { s.version = "2.0.0 "; }), text(""), false},
        {"version with a trailing newline", image(Seal::TeamA, [](auto& s) { s.version = "2.0.0\n"; }), text(""),
         false},
        {"other version", image(Seal::TeamA, [](auto& s) { s.version = "2.0.1"; }),
         text("[root-update] staged bundle version mismatch: expected 2.0.0, found 2.0.1"), true},
        {"no version", image(Seal::TeamA, [](auto& s) { s.with_version_key = false; }),
         text("[root-update] failed to read staged bundle version: Print: Entry, \":CFBundleShortVersionString\", "
              "Does Not Exist"),
         true},
        {"empty version", image(Seal::TeamA, [](auto& s) { s.version = " "; }),
         text("[root-update] staged bundle version is empty"), true},
        {"unsigned", image(Seal::Unsigned),
         at_staged("[root-update] staged bundle signature check failed: ",
                   ": code object is not signed at all\nIn architecture: x86_64"),
         true},
        {"tampered", image(Seal::Tampered),
         [](const fs::path& s) {
             const auto bundle = (s / "Tarnwick.app").string();
             return "[root-update] staged bundle signature check failed: " + bundle +
                    ": a sealed resource is missing or invalid\nfile modified: " + bundle +
                    "/Contents/Resources/fixture.conf";
         },
         true},
        {"other team", image(Seal::TeamB),
         text("[root-update] staged bundle team identifier mismatch: expected TEAMA00001, found TEAMB00002"), true},
        {"missing service", image(Seal::TeamA, [](auto& s) { s.with_service = false; }),
         at_staged("[root-update] staged service binary is missing: ", "/Contents/MacOS/service"), false},
        {"service is a folder",
         image(
             Seal::TeamA, [](auto& s) { s.with_service = false; },
             [](const fs::path& b) { fs::create_directories(b / "Contents/MacOS/service"); }),
         at_staged("[root-update] staged service binary is missing: ", "/Contents/MacOS/service"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the runner note the new directory; otherwise staging() would still name the
        // previous case's.
        runner_->staging_dir.clear();
        runner_->detached.clear();
        const auto got = failure(c.image);
        // Must follow failure(), which is what sets the staging directory.
        const auto want = c.want(staging());
        EXPECT_EQ(got, want.empty() ? "(succeeded)" : want);
        EXPECT_EQ(!fs::exists(staging()), c.staging_removed);
        // An empty expected text means success, and then exactly one launch is recorded; a failed
        // check must record none.
        EXPECT_EQ(runner_->detached.size(), want.empty() ? 1u : 0u);
        std::error_code ignored;
        // Clears what the case left in place, whether or not the update removed it.
        fs::remove_all(staging(), ignored);
    }
}

// An ad hoc signature carries no team identifier, so there is nothing to compare the staged bundle
// with. The update must stop there rather than accept any team.
TEST_F(BundleStaging, InstalledBundleWithoutTeamStopsTheUpdate)
{
    const auto new_image = image();
    sign_bundle_ad_hoc(standins_, installed_);
    EXPECT_EQ(failure(new_image), "[root-update] installed bundle team identifier unavailable");
    EXPECT_FALSE(fs::exists(staging()));
}

// Each leftover alone must stop the update, whatever its type. The dangling link matters because a
// check that followed links would take the path as free.
TEST_F(BundleStaging, LeftoversOfAnEarlierSwapNeedAPerson)
{
    const auto new_image = image();
    const std::string app = installed_.string();
    struct Case
    {
        const char* name;
        fs::path path;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"backup folder", app + ".bak", [](const fs::path& p) { fs::create_directories(p); }},
        {"backup file", app + ".bak", [](const fs::path& p) { write_file(p, ""); }},
        {"dangling backup link", app + ".bak", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
        {"failed-update folder", app + ".failed-update", [](const fs::path& p) { fs::create_directories(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_->staging_dir.clear();
        c.make(c.path);
        EXPECT_EQ(failure(new_image),
                  "[root-update] stale application recovery path requires inspection: " + c.path.string());
        EXPECT_FALSE(fs::exists(staging()));
        // Removed before the next case, as the .bak path is looked at first and would hide a
        // .failed-update case.
        fs::remove_all(c.path);
    }
}

// Each case moves the real plist aside as kept.plist and leaves a link or nothing in its place.
// The daemon plist is checked first, so the agent case needs it to be whole again.
TEST_F(BundleStaging, InstalledPlistsMustBeRegularFiles)
{
    const auto new_image = image();
    struct Case
    {
        const char* name;
        fs::path plist;
        std::function<void()> make;
        std::string want;
    };
    const Case cases[] = {
        {"daemon plist is a link", daemon_plist(),
         [&] {
             fs::rename(daemon_plist(), scratch() / "kept.plist");
             fs::create_symlink(scratch() / "kept.plist", daemon_plist());
         },
         "[root-update] plist is not a regular file: " + daemon_plist().string()},
        {"agent plist missing", agent_plist(), [&] { fs::rename(agent_plist(), scratch() / "kept.plist"); },
         "[root-update] required installed plist is missing: " + agent_plist().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_->staging_dir.clear();
        c.make();
        EXPECT_EQ(failure(new_image), c.want);
        // Left for the stale-directory sweep.
        EXPECT_TRUE(fs::exists(staging()));
        // Takes away the link if there is one; for the missing plist it does nothing. The rename
        // then restores the original and frees the name kept.plist for the next case.
        fs::remove(c.plist);
        fs::rename(scratch() / "kept.plist", c.plist);
    }
}

// Covers a space, a shell separator, an empty name, a path separator and a non-ASCII letter.
TEST_F(BundleStaging, UnsafeApplicationNameFailsBeforeAnyDirectoryIsMade)
{
    const auto new_image = image();
    for (const char* name : {"Tarn wick", "Tarn;wick", "", "Tarn/wick", "T\xc3\xa4rnwick"}) {
        SCOPED_TRACE(name);
        qel_common::config::set_app_name(name);
        EXPECT_EQ(failure(new_image), "[root-update] unsafe application name");
    }
    // No recorded call means that not even mktemp was reached; the empty tmp folder shows the same
    // on disk.
    EXPECT_TRUE(runner_->calls.empty());
    EXPECT_TRUE(fs::is_empty(system_root() / "tmp"));
    for (const char* name : {"Tarnwick", "My-App_2.0"}) {
        EXPECT_TRUE(is_safe_app_name(name)) << name;
    }
}

// The position of the false answer picks the question that stops the update: {true, false} passes
// the first and fails the second.
TEST_F(BundleStaging, SessionRechecksDeferTheUpdate)
{
    const auto new_image = image();
    struct Case
    {
        const char* name;
        std::deque<bool> answers;
        std::string want;
        bool staging_removed;
    };
    // The last two cases give the same text and are told apart by the number of answers alone. The
    // staging directory is removed just in the case after extraction.
    const Case cases[] = {
        {"before extraction", {false}, "[root-update] Active session detected, deferring update.", false},
        {"after extraction",
         {true, false},
         "[root-update] Active session detected after extraction, deferring update.",
         true},
        {"after the pause", {true, true, false}, "[root-update] active session started before update launch", false},
        {"before the start",
         {true, true, true, false},
         "[root-update] active session started before update launch",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner_->staging_dir.clear();
        // A fresh gate for each case, so its answers start from the beginning.
        set_session_gate(std::make_shared<FakeSessionGate>(c.answers));
        EXPECT_EQ(failure(new_image), c.want);
        EXPECT_EQ(!fs::exists(staging()), c.staging_removed);
        EXPECT_TRUE(runner_->detached.empty());
    }
}

// Here the session gate keeps agreeing, so the changed set of users is what stops the launch.
TEST_F(BundleStaging, GuiSessionSetChangingBeforeTheStartStopsIt)
{
    // The first look sees alice, giving 501; the second, just before the launch, sees bob as well,
    // giving 501 and 502. The sets differ, so nothing is started.
    runner_->who = {"alice console  Dec 21 09:00\n", "alice console  Dec 21 09:00\nbob ttys001  Dec 21 10:00\n"};
    runner_->ids = {{"alice", 501}, {"bob", 502}};
    runner_->gui_domains = {501, 502};
    EXPECT_EQ(failure(image()), "[root-update] GUI session set changed before update launch");
    EXPECT_TRUE(runner_->detached.empty());
    // The script was written for the set of the first look.
    EXPECT_NE(read_file(staging() / "tarnwick_update.sh").find("501"), std::string::npos);
}

// Checks two ways of showing a failed tool: the image steps print the raw wait status, 256 for
// exit code 1, while the chmod step prints the exit code itself.
TEST_F(BundleStaging, ToolStatusesAreShownInTheirForms)
{
    write_file(scratch() / "not-an-image.dmg", std::string(4096, 'x'));
    EXPECT_EQ(failure(scratch() / "not-an-image.dmg"), "Failed to attach DMG image at " +
                                                           (scratch() / "not-an-image.dmg").string() +
                                                           ": ExitStatus(unix_wait_status(256))");

    // The image holds Other.app while the update copies Tarnwick.app, so attaching works and the
    // copy fails.
    const auto wrong_name = image(Seal::TeamA, [](auto& s) { s.app_name = "Other"; });
    runner_->staging_dir.clear();
    const auto copy_failure = failure(wrong_name);
    // The mount point between the two checked parts has a name made at run time, so the start and
    // the rest of the message are matched separately.
    EXPECT_EQ(copy_failure.rfind("Failed to copy application from ", 0), 0u) << copy_failure;
    EXPECT_NE(copy_failure.find("/Tarnwick.app to " + staged_bundle().string() + ": ExitStatus(unix_wait_status(256))"),
              std::string::npos)
        << copy_failure;

    auto paths = paths_;
    // A program that does nothing but exit with 1. silent_root_update reads the tool paths on each
    // call, so the change takes effect in the next run, and the runner passes it on to the real
    // one.
    paths.chmod = "/bin/false";
    set_tool_paths(paths);
    runner_->staging_dir.clear();
    EXPECT_EQ(failure(image()), "[root-update] failed to make update script executable: exit status: 1");
}

// "/" gives the production path alone, without doubled entries. The trailing slash of "/tmp/r/"
// must not lead to "/tmp/r//usr/bin".
TEST(BundleStagingScriptPath, ToolsBelowTheSystemRootComeFirst)
{
    EXPECT_EQ(update_script_tool_path("/"), "/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(update_script_tool_path("/tmp/r/"),
              "/tmp/r/usr/bin:/tmp/r/bin:/tmp/r/usr/sbin:/tmp/r/sbin:/usr/bin:/bin:/usr/sbin:/sbin");
}

// New files belong to the effective user, so the owner can be checked just when the tests run as
// root; otherwise the test is skipped.
TEST_F(BundleStaging, StagingDirectoryBelongsToRoot)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    ASSERT_TRUE(stage(image()));
    struct stat info
    {};
    ASSERT_EQ(::stat(staging().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((staging() / "tarnwick_update.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

} // namespace
} // namespace libtarnwick::updater
