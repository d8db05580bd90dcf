// The tool stand-ins and the fixture builder together: what the updater's tests and the
// script's bats tests rely on.

#include "fixture_bundle.h"

#include "files.h"
#include "isolated_test.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libtarnwick::updater::testing {
namespace {

namespace fs = std::filesystem;
using qel_common::testing::read_file;
using qel_common::testing::write_file;

// Gives each test its own set of tools below system_root() and an empty folder to mount on. mount_
// lies directly in scratch(), which the tests for escaping members depend on.
class ToolStandinsTest : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        tools_ = install_tool_standins(system_root());
        mount_ = scratch() / "mount";
        fs::create_directories(mount_);
    }

    // Returns the result unchecked, since some tests need the attach to work and others need its
    // exit code and message when it is refused.
    ProgramOutput attach(const fs::path& image)
    {
        return run_program(
            {tools_.hdiutil.string(), "attach", "-nobrowse", "-mountpoint", mount_.string(), image.string()});
    }

    ToolStandins tools_;
    fs::path mount_;
};

TEST_F(ToolStandinsTest, ImageAttachGivesBackTheBundleWithModesAndLinksAndDetachEmptiesTheMountPoint)
{
    FixtureBundleSpec spec;
    spec.with_framework = true;
    // With "Varno.app/Contents/Resources/" in front, the 120 letters make a name of 149
    // characters, over the 99 that fit into the tar header, so this file goes through the pax
    // record. Mode 0600 differs from the usual 0644, so a lost mode would show.
    spec.extra.push_back({BundleEntry::Kind::File, "Contents/Resources/" + std::string(120, 'n'), "long name", 0600});
    const auto bundle = make_bundle(scratch() / "volume", spec);
    // Signed before packing, so the image holds the seal as well. The folder packed is the
    // bundle's parent, which is why the bundle appears as Varno.app below the mount point.
    sign_bundle(tools_, bundle, signing_key(system_root(), "TEAMA00001"));
    pack_image(scratch() / "volume", scratch() / "image.dmg");

    ASSERT_EQ(attach(scratch() / "image.dmg").exit_code, 0);
    EXPECT_EQ(tree_manifest(mount_ / "Varno.app"), tree_manifest(bundle));
    // Compares the stored text of the link: a link rewritten to an absolute path would still lead
    // to the right folder but would fail here.
    EXPECT_EQ(fs::read_symlink(mount_ / "Varno.app/Contents/Frameworks/Fixture.framework/Versions/Current"), "A");

    const auto listed = run_program({"/bin/tar", "-tf", (scratch() / "image.dmg").string()});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("Varno.app/Contents/Info.plist"), std::string::npos);

    ASSERT_EQ(run_program({tools_.hdiutil.string(), "detach", mount_.string(), "-force"}).exit_code, 0);
    // Detaching has to take away the content but leave the folder, as the mount point was there
    // before the attach.
    EXPECT_TRUE(fs::is_directory(mount_));
    EXPECT_TRUE(fs::is_empty(mount_));
    EXPECT_NE(read_file(system_root() / "var/log/hdiutil.jsonl").find("\"attach\""), std::string::npos);
}

// Each image tries to write a file outside the mount point. As that is scratch()/mount,
// "../escaped" would land at scratch()/escaped, and so would "a/../../escaped", where the first
// dot-dot only undoes "a". In the link case "a" points to "..", so "a/escaped" has no dot-dot of
// its own and would still end up there.
TEST_F(ToolStandinsTest, AttachRefusesMembersThatLeaveTheVolume)
{
    struct Case
    {
        const char* name;
        std::vector<ImageMember> members;
    };
    const Case cases[] = {
        {"absolute name", {{'0', "/etc/escaped", "x", 0644}}},
        {"dot-dot name", {{'0', "../escaped", "x", 0644}}},
        {"dot-dot inside", {{'5', "a/", "", 0755}, {'0', "a/../../escaped", "x", 0644}}},
        {"through a link", {{'2', "a", "..", 0777}, {'0', "a/escaped", "x", 0644}}},
        {"hard link out", {{'1', "b", "../escaped", 0644}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file serves for each case, as pack_members truncates what was there.
        pack_members(c.members, scratch() / "bad.dmg");
        const auto result = attach(scratch() / "bad.dmg");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find("hdiutil: attach failed - "), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(scratch() / "escaped"));
        EXPECT_FALSE(fs::exists("/etc/escaped"));
    }
}

TEST_F(ToolStandinsTest, AttachRefusesWhatIsNoImage)
{
    // 2048 bytes are four whole tar blocks, so the length alone gives no reason to refuse the
    // file; its content has to.
    write_file(scratch() / "text.dmg", std::string(2048, 'z'));
    EXPECT_EQ(attach(scratch() / "text.dmg").exit_code, 1);
    EXPECT_EQ(attach(scratch() / "missing.dmg").exit_code, 1);
}

TEST_F(ToolStandinsTest, DittoKeepsModesTimesAndLinks)
{
    FixtureBundleSpec spec;
    spec.with_framework = true;
    spec.extra.push_back({BundleEntry::Kind::File, "Contents/Resources/secret", "s", 0600});
    const auto bundle = make_bundle(scratch() / "from", spec);
    // Neither "to" nor "deeper" exists yet, so ditto has to create the parents of its target.
    const auto copy = scratch() / "to/deeper/Varno.app";
    const auto result = run_program({tools_.ditto.string(), bundle.string(), copy.string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(tree_manifest(copy), tree_manifest(bundle));
    // The manifest holds no times, so the time of one file is compared separately.
    EXPECT_EQ(fs::last_write_time(copy / "Contents/Info.plist"), fs::last_write_time(bundle / "Contents/Info.plist"));
    // The target is there from the first copy, so the exit code has to come from the missing
    // source.
    EXPECT_EQ(run_program({tools_.ditto.string(), (scratch() / "none").string(), copy.string()}).exit_code, 1);
}

TEST_F(ToolStandinsTest, PlistBuddyPrintsValuesAndNamesMissingEntries)
{
    const auto plist = scratch() / "Info.plist";
    // One entry for each form the cases need: entities with a space at the end, an empty element,
    // a number and a nested dictionary.
    write_file(plist, "<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><dict>"
                      "<key>Text</key><string>1.2 &amp; &lt;3&gt; </string>"
                      "<key>Empty</key><string/>"
                      "<key>Number</key><integer>7</integer>"
                      "<key>Nested</key><dict><key>Inner</key><true/></dict>"
                      "</dict></plist>\n");
    struct Case
    {
        const char* command;
        int exit_code;
        std::string out;
        std::string err;
    };
    // Print puts one line break after the value and changes nothing else, so the space at the end
    // of Text has to survive: "1.2 & <3> " and then the break. A missing entry leaves the output
    // empty and names its full path on the error stream.
    const Case cases[] = {
        {"Print :Text", 0, "1.2 & <3> \n", ""},
        {"Print :Empty", 0, "\n", ""},
        {"Print :Number", 0, "7\n", ""},
        {"Print :Nested:Inner", 0, "true\n", ""},
        {"Print :Missing", 1, "", "Print: Entry, \":Missing\", Does Not Exist\n"},
        {"Print :Nested:Missing", 1, "", "Print: Entry, \":Nested:Missing\", Does Not Exist\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto result = run_program({tools_.plist_buddy.string(), "-c", c.command, plist.string()});
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    const auto unreadable =
        run_program({tools_.plist_buddy.string(), "-c", "Print :Text", (scratch() / "none.plist").string()});
    EXPECT_EQ(unreadable.exit_code, 1);
}

TEST_F(ToolStandinsTest, CodesignVerifiesTheSealAndShowsTheTeam)
{
    const auto bundle = make_bundle(scratch() / "a", {});
    // Both lambdas run the tool anew at each call, because the bundle changes between the calls.
    auto verify = [&] {
        return run_program({tools_.codesign.string(), "--verify", "--deep", "--strict", bundle.string()});
    };
    auto display = [&] { return run_program({tools_.codesign.string(), "-d", "--verbose=2", bundle.string()}); };

    // Before signing, both commands have to notice the missing signature, so the successes below
    // are due to sign_bundle.
    EXPECT_NE(verify().err.find("code object is not signed at all"), std::string::npos);
    EXPECT_EQ(display().exit_code, 1);

    sign_bundle(tools_, bundle, signing_key(system_root(), "TEAMA00001"));
    EXPECT_EQ(verify().exit_code, 0) << verify().err;
    const auto shown = display();
    EXPECT_EQ(shown.exit_code, 0);
    // The details come on the error stream, as with the real codesign. The line breaks on both
    // sides make sure that the whole line matches and not a part of a longer one.
    EXPECT_NE(shown.err.find("\nTeamIdentifier=TEAMA00001\n"), std::string::npos) << shown.err;

    // change breaks the seal in one way and undo takes exactly that back. The functions hold
    // references to this test's locals, so they must not outlive it.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        std::string want;
    };
    const auto plist = bundle / "Contents/Info.plist";
    const auto original = read_file(plist);
    // The removed file is moved out of the bundle instead of deleted: it comes back with the same
    // content, and while it is away it cannot be reported as added somewhere else in the bundle.
    const Case cases[] = {
        {"changed file", [&] { write_file(plist, original + " "); }, [&] { write_file(plist, original); },
         "file modified: " + plist.string()},
        {"added file", [&] { write_file(bundle / "Contents/extra", ""); },
         [&] { fs::remove(bundle / "Contents/extra"); }, "file added: " + (bundle / "Contents/extra").string()},
        {"removed file", [&] { fs::rename(plist, scratch() / "kept"); }, [&] { fs::rename(scratch() / "kept", plist); },
         "file missing: " + plist.string()},
        {"added link", [&] { fs::create_symlink("x", bundle / "Contents/link"); },
         [&] { fs::remove(bundle / "Contents/link"); }, "file added: " + (bundle / "Contents/link").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto result = verify();
        EXPECT_EQ(result.exit_code, 1);
        // The path has to follow directly on the next line, so the message must name the file that
        // was changed and not just report a broken seal.
        EXPECT_NE(result.err.find("a sealed resource is missing or invalid\n" + c.want), std::string::npos)
            << result.err;
        c.undo();
        // Shows that the undo worked; otherwise the next case could fail because of this one's
        // change.
        EXPECT_EQ(verify().exit_code, 0);
    }
}

TEST_F(ToolStandinsTest, CodesignRefusesUnknownKeysAndShowsAdHocSealsWithoutTeam)
{
    const auto untrusted = make_bundle(scratch() / "a", {});
    // With false the key file is made and can sign, but its public key is not entered in the trust
    // list, so the seal itself is in order and just the signer is unknown.
    sign_bundle(tools_, untrusted, signing_key(system_root(), "TEAMB00002", false));
    const auto refused = run_program({tools_.codesign.string(), "--verify", "--deep", "--strict", untrusted.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("CSSMERR_TP_NOT_TRUSTED"), std::string::npos);

    // A second folder, since both bundles are called Varno.app.
    const auto adhoc = make_bundle(scratch() / "b", {});
    sign_bundle_ad_hoc(tools_, adhoc);
    // An ad hoc seal passes verification although no team stands behind it, so a passing verify
    // says nothing about who signed. The team has to be read from the display output, as the next
    // check does.
    EXPECT_EQ(run_program({tools_.codesign.string(), "--verify", "--deep", "--strict", adhoc.string()}).exit_code, 0);
    EXPECT_NE(run_program({tools_.codesign.string(), "-d", "--verbose=2", adhoc.string()})
                  .err.find("TeamIdentifier=not set\n"),
              std::string::npos);
}

TEST_F(ToolStandinsTest, StandInWithoutRootFileRefusesToRun)
{
    fs::remove(tools_.codesign.parent_path() / "tools.root");
    const auto result = run_program({tools_.codesign.string(), "--verify", scratch().string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("no system root in tools.root"), std::string::npos);
}

TEST_F(ToolStandinsTest, MakeFixtureBundleBuildsASealedBundleAndItsImageForShellTests)
{
    const auto program = qel_common::testing::binary_dir() / "src/updater/testing/make_fixture_bundle";
    // --out names the volume folder, not the bundle: the bundle is made below it as Tarnwick.app,
    // and the folder is what goes into the image.
    const auto made =
        run_program({program.string(), "--root", system_root().string(), "--out", (scratch() / "vol").string(), "--app",
                     "Tarnwick", "--version", "3.1", "--team", "TEAMC00003", "--conf", "write_plists_status=2",
                     "--image", (scratch() / "new.dmg").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto bundle = scratch() / "vol/Tarnwick.app";
    // The output is compared whole, since a shell script reads the paths from it: the bundle
    // first, then the image, one a line and nothing else.
    EXPECT_EQ(made.out, bundle.string() + "\n" + (scratch() / "new.dmg").string() + "\n");
    const auto shown = run_program({tools_.codesign.string(), "-d", "--verbose=2", bundle.string()});
    EXPECT_NE(shown.err.find("TeamIdentifier=TEAMC00003\n"), std::string::npos);
    EXPECT_EQ(run_program({tools_.codesign.string(), "--verify", "--deep", "--strict", bundle.string()}).exit_code, 0);
    EXPECT_NE(read_file(bundle / "Contents/Resources/fixture.conf").find("write_plists_status=2\n"), std::string::npos);
    ASSERT_EQ(attach(scratch() / "new.dmg").exit_code, 0);
    EXPECT_EQ(tree_manifest(mount_ / "Tarnwick.app"), tree_manifest(bundle));

    EXPECT_EQ(run_program({program.string(), "--out", "x"}).exit_code, 2);
}

// A process started in folder, running argv; killed and reaped by the owner.
class Child
{
public:
    Child(const fs::path& folder, const std::vector<std::string>& argv)
        : pid_(::fork())
    {
        // The child never comes back from the constructor: it becomes the program or leaves with
        // 127. It changes folder first, since the sleep test depends on where a process works.
        if (pid_ == 0) {
            std::vector<char*> args;
            for (const auto& arg : argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            if (::chdir(folder.c_str()) == 0) {
                ::execv(args[0], args.data());
            }
            ::_exit(127);
        }
    }
    // Also runs when a failed ASSERT leaves the test early, so no endless loop stays behind to
    // take up the processor.
    ~Child() { stop(); }
    // Two copies would both kill and reap the same pid, which by then could belong to another
    // process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop()
    {
        // The check matters, as pid_ is -1 after a reap or a failed fork, and kill with -1 signals
        // every process the user may signal. It also makes a second stop do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Whether it ended within limit (reaped then).
    bool ended_within(std::chrono::milliseconds limit)
    {
        // Asks once a millisecond without blocking. On false the process is still running and
        // still owned, so it can be waited for again or stopped.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            ::usleep(1000);
        }
        return false;
    }

private:
    pid_t pid_;
};

// The sleep stand-in lets the script's time pass only while the root's own processes have nothing
// to run, and never beyond the time asked; processes elsewhere and sleeping ones do not hold it.
TEST_F(ToolStandinsTest, SleepWaitsForTheRootsRunnableProcessesForAtMostTheTimeAsked)
{
    using namespace std::chrono_literals;
    const auto sleep = tools_.codesign.parent_path() / "sleep";
    // Goes into the same folder as codesign, where install_tool_standins has left the tools.root
    // that names the root.
    fs::copy_file(qel_common::testing::binary_dir() / "platform/tools/sleep", sleep);
    const auto own_shell = system_root() / "bin/sh";
    fs::create_directories(own_shell.parent_path());
    // A copy of the shell below the root gives a process whose program belongs to the root while
    // it works elsewhere, so the two ways to belong can be tested apart.
    fs::copy_file("/bin/sh", own_shell);
    // Uses shell builtins alone, so the shell itself stays runnable and starts no other processes.
    const std::string spin = "while :; do :; done";
    struct Case
    {
        const char* name;
        fs::path folder;
        std::vector<std::string> argv;
        bool holds;
    };
    // The first two differ in what ties them to the root, the third has no tie, and the last has
    // one but sleeps. Its exec replaces the shell, so the kill in stop reaches the sleep itself
    // and leaves none behind.
    const Case cases[] = {
        {"runnable, working in the root", system_root(), {"/bin/sh", "-c", spin}, true},
        {"runnable, a program of the root", scratch(), {own_shell.string(), "-c", spin}, true},
        {"runnable, elsewhere", scratch(), {"/bin/sh", "-c", spin}, false},
        {"sleeping, working in the root", system_root(), {"/bin/sh", "-c", "exec /bin/sleep 60"}, false},
    };
    // Sleeps of 5 s: 50 ms when nothing holds them, while the worker runs for 1.5 s.
    constexpr auto kWorkerRuns = 1500ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Started ahead of the sleeper, so there is something to hold it from the beginning. The
        // sleeper works in scratch(), outside the root.
        Child worker(c.folder, c.argv);
        const auto start = std::chrono::steady_clock::now();
        Child sleeper(scratch(), {sleep.string(), "5"});
        // A held sleeper must still be there after 1.5 s, while one that nothing holds has ended
        // long before.
        const bool ended_first = sleeper.ended_within(kWorkerRuns);
        EXPECT_EQ(ended_first, !c.holds);
        worker.stop();
        // The order matters: a sleeper that has ended is already reaped and must not be waited for
        // again. A held one should end soon after the worker stops; 30 s is just room for a slow
        // machine.
        ASSERT_TRUE(ended_first || sleeper.ended_within(30s));
        if (c.holds) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, kWorkerRuns);
        }
    }

    // A worker that never stops holds a sleep for the time asked, no longer.
    Child worker(system_root(), {"/bin/sh", "-c", spin});
    // This worker is not stopped before the sleep ends, so the end has to come from the sleep's
    // own limit, after 500 ms at the earliest.
    const auto start = std::chrono::steady_clock::now();
    Child sleeper(scratch(), {sleep.string(), "0.5"});
    EXPECT_TRUE(sleeper.ended_within(30s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_NE(read_file(system_root() / "var/log/sleep.jsonl").find("[\"" + sleep.string() + "\",\"0.5\"]"),
              std::string::npos);
}

class FixtureApp : public qel_common::testing::IsolatedTest
{
protected:
    // Applications below the root mirrors the usual place of an installed app. The bundle stays
    // unsigned, as these tests run its programs directly.
    fs::path install(const FixtureBundleSpec& spec) { return make_bundle(system_root() / "Applications", spec); }
};

TEST_F(FixtureApp, WritePlistsRewritesBothPlistsWithTheBundlesLabels)
{
    FixtureBundleSpec spec;
    // Another name than the default Varno, so labels, file names and paths have to come from the
    // bundle and not from fixed text.
    spec.app_name = "Tarnwick";
    spec.version = "2.0.0";
    const auto bundle = install(spec);
    const auto result = run_program({(bundle / "Contents/MacOS/service").string(), "--write-plists"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const auto daemon = read_file(system_root() / "Library/LaunchDaemons/com.varn.Tarnwick_service.plist");
    const auto agent = read_file(system_root() / "Library/LaunchAgents/com.varn.Tarnwick_server.plist");
    EXPECT_NE(daemon.find("<string>com.varn.Tarnwick_service</string>"), std::string::npos);
    EXPECT_NE(daemon.find("<string>2.0.0</string>"), std::string::npos);
    // The path inside the plist starts at /Applications, without the test's root in front,
    // although the plist itself is written below that root.
    EXPECT_NE(agent.find("<string>/Applications/Tarnwick.app/Contents/MacOS/Tarnwick</string>"), std::string::npos);
    struct stat info
    {};
    ASSERT_EQ(::stat((system_root() / "Library/LaunchAgents/com.varn.Tarnwick_server.plist").c_str(), &info), 0);
    // Masked to the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(FixtureApp, WritePlistsStatusAndFilesAreConfigurable)
{
    FixtureBundleSpec spec;
    // Both settings reach the app through fixture.conf. The run then ends with 3 and still writes
    // the daemon's plist, so a test can have a failure that leaves half of the work done.
    spec.app_config = {{"write_plists_status", "3"}, {"write_plists_files", "daemon"}};
    const auto bundle = install(spec);
    EXPECT_EQ(run_program({(bundle / "Contents/MacOS/service").string(), "--write-plists"}).exit_code, 3);
    EXPECT_TRUE(fs::exists(system_root() / "Library/LaunchDaemons/com.varn.Varno_service.plist"));
    EXPECT_FALSE(fs::exists(system_root() / "Library/LaunchAgents/com.varn.Varno_server.plist"));
}

TEST_F(FixtureApp, DaemonAndAgentListenOnTheirSocketsUntilTerminated)
{
    const auto bundle = install({});
    struct Case
    {
        const char* name;
        std::vector<std::string> argv;
        fs::path socket;
    };
    // The daemon is the service program without arguments, the agent the main program with
    // --server. The agent's folder carries the user id, so for user 501 it would be Varno-501.
    const Case cases[] = {
        {"daemon", {(bundle / "Contents/MacOS/service").string()}, system_root() / "tmp/Varno-service/ipc_service"},
        {"agent",
         {(bundle / "Contents/MacOS/Varno").string(), "--server"},
         system_root() / "tmp" / ("Varno-" + std::to_string(::getuid())) / "ipc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forked by hand because run_program would wait for an end that comes only after the
        // signal, and Child stops with SIGKILL, which leaves a program no chance to clean up.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const auto& arg : c.argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // The socket is the program's signal that it is up; a connection proves it listens.
        bool listening = false;
        // Looks up to 2000 times with 5 ms between, so it gives up after about 10 s and goes on at
        // once when the socket appears.
        for (int i = 0; i < 2000 && !listening; ++i) {
            struct stat info
            {};
            listening = ::stat(c.socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
            if (!listening) {
                ::usleep(5000);
            }
        }
        // EXPECT and not ASSERT: leaving the test here would skip the signal and the wait below
        // and leave the process running.
        EXPECT_TRUE(listening);
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Ending through SIGTERM itself would not count as an exit, so the program has to handle
        // the signal and return 0. It also has to remove its socket, or a later start would seem
        // to be up too early.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(fs::exists(c.socket));
    }
    EXPECT_NE(read_file(system_root() / "var/log/fixture-app.jsonl").find("\"--server\""), std::string::npos);
}

} // namespace
} // namespace libtarnwick::updater::testing
