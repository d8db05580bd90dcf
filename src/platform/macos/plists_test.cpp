#include "branding.h"
#include "bundle_info.h"
#include "config/app_names.h"
#include "constants.h"
#include "embedded_resource.h"
#include "isolated_test.h"
#include "peers.h"
#include "plist_writer.h"
#include "system_paths.h"
#include "user_name.h"
#include "user_names.h"
#include "write_file_atomic.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::platform::macos {
namespace {

namespace fs = std::filesystem;
using qel_common::ErrorKind;

// Binary mode keeps the bytes exactly as stored, which the comparisons with templates and the
// binary plist header rely on.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask keeps
// the permission, setuid, setgid and sticky bits and drops the file type.
unsigned mode_of(const fs::path& path)
{
    struct stat info
    {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class PlistsAtomicWrite : public qel_common::testing::IsolatedTest
{
protected:
    fs::path destination() const { return scratch() / "job.plist"; }
    // Mirrors the temporary name the writer uses, the destination plus ".tmp." and the process id.
    // The tests plant entries under this name, so a change to the naming in write_file_atomic has
    // to be repeated here.
    fs::path temporary() const { return scratch() / ("job.plist.tmp." + std::to_string(::getpid())); }
};

TEST_F(PlistsAtomicWrite, ReplacesTheFileWithMode0644WhateverTheUmask)
{
    // The old text is longer than the new one, so writing over it without truncation would leave a
    // visible tail. The old mode 0600 shows that the result does not inherit its permissions from
    // the replaced file.
    std::ofstream(destination()) << "old contents that are longer";
    ::chmod(destination().c_str(), 0600);
    // A umask of 0777 strips every permission bit from a newly created file, so ending with 0644
    // requires the mode to be set explicitly. The umask is process-wide and is restored before the
    // first ASSERT, which could otherwise leave the test early with it still in force.
    const mode_t saved = ::umask(0777);
    const auto written = write_file_atomic(destination(), "new");
    ::umask(saved);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(read_file(destination()), "new");
    EXPECT_EQ(mode_of(destination()), 0644u);
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(PlistsAtomicWrite, LeftoverTemporaryFileFailsOnceAndIsRemoved)
{
    struct Case
    {
        const char* name;
        bool as_link;
    };
    // Both cases share one scratch folder. Each pass rewrites the destination and the victim, and
    // the successful second write leaves the temporary name free for the next pass.
    for (const Case c : {Case{"leftover file", false}, Case{"planted link", true}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(destination()) << "old";
        const auto victim = scratch() / "victim";
        std::ofstream(victim) << "victim";
        if (c.as_link) {
            // The link sits where the temporary file belongs. Opening it without exclusive
            // creation would follow it and overwrite the victim, which is why the victim's text is
            // checked after both writes.
            fs::create_symlink(victim, temporary());
        } else {
            std::ofstream(temporary()) << "partial";
        }

        // The first write has to fail on the occupied name, leave the destination alone and still
        // clear the leftover, so that one stale file cannot block later runs for good.
        const auto first = write_file_atomic(destination(), "new");
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().kind, ErrorKind::AlreadyExists);
        EXPECT_EQ(first.error().text, "File exists");
        EXPECT_EQ(read_file(destination()), "old");
        EXPECT_EQ(read_file(victim), "victim");
        // Examines the directory entry itself; a plain exists() follows links and would miss one
        // whose target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));

        // Succeeds only because the failed call above removed the leftover entry.
        EXPECT_TRUE(write_file_atomic(destination(), "new"));
        EXPECT_EQ(read_file(destination()), "new");
        EXPECT_EQ(read_file(victim), "victim");
    }
}

TEST_F(PlistsAtomicWrite, MissingFolderLeavesNothing)
{
    // The parent folder is absent and must not be created as a side effect; the caller gets the
    // system's error text instead.
    const auto written = write_file_atomic(scratch() / "missing" / "job.plist", "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "No such file or directory");
    EXPECT_FALSE(fs::exists(scratch() / "missing"));
}

TEST_F(PlistsAtomicWrite, DestinationThatIsAFolderKeepsItAndLeavesNoTemporaryFile)
{
    // The nested folder makes the destination non-empty, so any attempt to clear the way for the
    // new file would show up as a lost "inside".
    fs::create_directories(destination() / "inside");
    const auto written = write_file_atomic(destination(), "new");
    ASSERT_FALSE(written);
    EXPECT_TRUE(fs::is_directory(destination() / "inside"));
    EXPECT_FALSE(fs::exists(temporary()));
}

// The launchctl stand-in, copied below the test's root with its launchctl.root beside it.
class PlistsLaunchctl : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        launchctl_ = system_root() / "bin/launchctl";
        fs::create_directories(system_root() / "bin");
        fs::create_directories(system_root() / "Library/LaunchDaemons");
        fs::create_directories(system_root() / "var/run");
        fs::copy_file(qel_common::testing::binary_dir() / "platform/launchd/launchctl", launchctl_);
        std::ofstream(system_root() / "bin/launchctl.root") << system_root().string() << "\n";
    }

    // Puts the program's path in front, so callers pass only the subcommand and its operands. The
    // recorded argv therefore starts with that path too.
    int launchctl(std::vector<std::string> args)
    {
        args.insert(args.begin(), launchctl_.string());
        return qel_common::testing::run_command(args).exit_code;
    }

    fs::path job_file(const std::string& label, mode_t mode)
    {
        const auto path = system_root() / "Library/LaunchDaemons" / (label + ".plist");
        std::ofstream(path) << "<plist/>";
        ::chmod(path.c_str(), mode);
        return path;
    }

    // Reads one JSON value per line, in call order. A log that does not exist gives an empty list,
    // because getline fails at once on a stream that did not open.
    std::vector<nlohmann::json> calls()
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(system_root() / "var/log/launchctl.jsonl");
        for (std::string line; std::getline(in, line);) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }

    fs::path launchctl_;
};

TEST_F(PlistsLaunchctl, BootstrapsAcceptableJobFilesAndRecordsEveryCall)
{
    ASSERT_EQ(::geteuid(), 0u) << "the job-file owner rule needs root";
    // The three modes differ only in who may write: 0644 the owner alone, 0664 also the group,
    // 0646 also everyone else.
    const auto good = job_file("com.varn.Varno_service", 0644);
    const auto group_writable = job_file("com.varn.group_writable", 0664);
    const auto other_writable = job_file("com.varn.other_writable", 0646);
    // Points at the acceptable file, so a refusal can only come from the path being a link.
    fs::create_symlink(good, system_root() / "Library/LaunchDaemons/com.varn.link.plist");

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    // The order matters because the loaded jobs persist from one row to the next. The good job is
    // bootstrapped, so a second bootstrap gives 37; after bootout, print and kickstart give 113; a
    // load makes the first unload succeed and the second give 3. Moving or inserting a row can
    // change the status expected of those after it.
    const Case cases[] = {
        {"bootstrap a good file", {"bootstrap", "system", good.string()}, 0},
        {"loaded job prints", {"print", "system/com.varn.Varno_service"}, 0},
        {"second bootstrap", {"bootstrap", "system", good.string()}, 37},
        {"group-writable file", {"bootstrap", "system", group_writable.string()}, 5},
        {"other-writable file", {"load", "-w", other_writable.string()}, 5},
        {"link to a good file", {"bootstrap", "system", "/Library/LaunchDaemons/com.varn.link.plist"}, 5},
        {"refused job is not loaded", {"print", "system/com.varn.group_writable"}, 113},
        {"kickstart of a loaded job", {"kickstart", "-k", "system/com.varn.Varno_service"}, 0},
        {"bootout by label", {"bootout", "system/com.varn.Varno_service"}, 0},
        {"gone after bootout", {"print", "system/com.varn.Varno_service"}, 113},
        {"kickstart of a job not loaded", {"kickstart", "system/com.varn.Varno_service"}, 113},
        {"load by the product's real path", {"load", "-w", "/Library/LaunchDaemons/com.varn.Varno_service.plist"}, 0},
        {"unload by path", {"unload", good.string()}, 0},
        {"unload again", {"unload", good.string()}, 3},
        {"unknown subcommand", {"frobnicate"}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch, so the record count below still
        // matches the number of cases.
        EXPECT_EQ(launchctl(c.args), c.status);
    }

    const auto recorded = calls();
    // Refused and unknown calls must be recorded as well, giving one record per row whatever its
    // exit status.
    ASSERT_EQ(recorded.size(), std::size(cases));
    EXPECT_EQ(recorded[0]["argv"], (nlohmann::json{launchctl_.string(), "bootstrap", "system", good.string()}));
    EXPECT_TRUE(recorded[0]["time"].is_number_integer());
}

TEST_F(PlistsLaunchctl, PrintOfAGuiDomainFollowsTheSessionList)
{
    // Sessions 0 and 501 are listed. Asking for 50 and 5011, a prefix and an extension of 501,
    // shows that a whole line has to match and not a part of one.
    std::ofstream(system_root() / "var/run/gui-sessions") << "0\n501\n";
    EXPECT_EQ(launchctl({"print", "gui/501"}), 0);
    EXPECT_EQ(launchctl({"print", "gui/0"}), 0);
    EXPECT_EQ(launchctl({"print", "gui/50"}), 113);
    EXPECT_EQ(launchctl({"print", "gui/5011"}), 113);
}

TEST_F(PlistsLaunchctl, WithoutItsRootFileItRefusesToRun)
{
    // With no root configured the program must stop before touching anything, so even its call log
    // must not appear.
    fs::remove(system_root() / "bin/launchctl.root");
    EXPECT_EQ(launchctl({"print", "gui/501"}), 1);
    EXPECT_FALSE(fs::exists(system_root() / "var/log/launchctl.jsonl"));
}

// The property lists as the test's root receives them from a real run of plist_writer.
class Plists : public qel_common::testing::IsolatedTest
{
protected:
    // Both target folders are created here because the writer does not make them; a missing one is
    // an error, which FailedWritesReportTheSystemErrorAndKeepTheOtherFile uses.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        fs::create_directories(system_root() / "Library/LaunchDaemons");
        fs::create_directories(system_root() / "Library/LaunchAgents");
    }

    // The default base belongs to the unbranded application name. Tests that set another name pass
    // the matching base, such as "com.varn.MyApp".
    fs::path daemon_file(std::string_view base = "com.varn.Varno") const
    {
        return system_root() / "Library/LaunchDaemons" / (std::string(base) + "_service.plist");
    }
    fs::path agent_file(std::string_view base = "com.varn.Varno") const
    {
        return system_root() / "Library/LaunchAgents" / (std::string(base) + "_server.plist");
    }

    // Debian's plistlib reads the file; the answer is [key, type, value] per top-level entry.
    nlohmann::json read_with_plistlib(const fs::path& file)
    {
        // An empty answer means the program is present; otherwise the text shows up in the failure
        // message.
        const auto python = std::string(qel_common::testing::kDebianPython);
        EXPECT_EQ(qel_common::testing::missing_program(python, "python3"), "");
        const auto out =
            qel_common::testing::run_command({python, "-c",
                                              "import json, plistlib, sys\n"
                                              "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                              "print(json.dumps([[k, type(v).__name__, v] for k, v in d.items()]))\n",
                                              file.string()});
        EXPECT_EQ(out.exit_code, 0) << file;
        // A failed run yields a null value instead of parsing empty output, which would throw and
        // hide the exit-code failure.
        return out.exit_code == 0 ? nlohmann::json::parse(out.out) : nlohmann::json();
    }
};

TEST_F(Plists, PlistlibReadsBothJobsWithTheirKeysTypesAndValues)
{
    ASSERT_TRUE(plist_writer());
    using nlohmann::json;
    // Rows are used instead of an object so that the order of the top-level keys is compared too;
    // a default nlohmann object sorts its keys. Three elements per row also matter to the library:
    // a braced list made up of two-element rows that start with a string would become an object.
    const json daemon = {
        {"Label", "str", "com.varn.Varno_service"},
        {"AssociatedBundleIdentifiers", "str", "com.varn.varno"},
        {"KeepAlive", "bool", true},
        {"ThrottleInterval", "int", 1},
        {"ProgramArguments", "list", {"/bin/sh", "-c", "/Applications/Varno.app/Contents/MacOS/service"}},
        {"RunAtLoad", "bool", true},
        {"WorkingDirectory", "str", "/Applications/Varno.app/Contents/MacOS/"},
        {"StandardErrorPath", "str", "/var/log/varno_service.err"},
        {"StandardOutPath", "str", "/var/log/varno_service.out"},
    };
    // The KeepAlive value does use that rule: its two pairs of string and bool form an object,
    // which matches the dict that plistlib returns.
    const json agent = {
        {"Label", "str", "com.varn.Varno_server"},
        {"AssociatedBundleIdentifiers", "str", "com.varn.varno"},
        {"LimitLoadToSessionType", "list", {"LoginWindow", "Aqua"}},
        {"KeepAlive", "dict", {{"SuccessfulExit", false}, {"AfterInitialDemand", false}}},
        {"ThrottleInterval", "int", 1},
        {"RunAtLoad", "bool", true},
        {"ProgramArguments", "list", {"/Applications/Varno.app/Contents/MacOS/Varno", "--server"}},
        {"WorkingDirectory", "str", "/Applications/Varno.app/Contents/MacOS/"},
        {"ProcessType", "str", "Interactive"},
    };
    EXPECT_EQ(read_with_plistlib(daemon_file()), daemon);
    EXPECT_EQ(read_with_plistlib(agent_file()), agent);
    EXPECT_EQ(mode_of(daemon_file()), 0644u);
    EXPECT_EQ(mode_of(agent_file()), 0644u);
    // One info record for the whole run, not one per file.
    EXPECT_EQ(logs.count(qel_common::log::Level::Info, "[write-plists] Wrote daemon and agent plists"), 1u);
}

TEST_F(Plists, BinaryFormOfPlistutilReadsBackEqual)
{
    ASSERT_TRUE(plist_writer());
    const std::string plistutil = "/usr/bin/plistutil";
    ASSERT_EQ(qel_common::testing::missing_program(plistutil, "libplist-utils"), "");
    // Each file is converted to the binary form and both forms are loaded again, which gives a
    // second parser's opinion of the XML.
    for (const auto& file : {daemon_file(), agent_file()}) {
        SCOPED_TRACE(file.string());
        const auto binary = scratch() / (file.filename().string() + ".bin");
        ASSERT_EQ(qel_common::testing::run_command({plistutil, "-i", file.string(), "-o", binary.string(), "-f", "bin"})
                      .exit_code,
                  0);
        // A binary property list starts with these eight bytes, so this proves that a conversion
        // took place and not a plain copy.
        EXPECT_EQ(read_file(binary).substr(0, 8), "bplist00");
        // Python's dict equality ignores order, so the key lists are compared separately. The
        // script exits 0 only when the values and the order both agree.
        const auto same =
            qel_common::testing::run_command({std::string(qel_common::testing::kDebianPython), "-c",
                                              "import plistlib, sys\n"
                                              "a, b = (plistlib.load(open(p, 'rb')) for p in sys.argv[1:3])\n"
                                              "sys.exit(0 if a == b and list(a) == list(b) else 1)\n",
                                              file.string(), binary.string()});
        EXPECT_EQ(same.exit_code, 0);
    }
}

TEST_F(Plists, BrandingFollowsTheBundleAndTheApplicationName)
{
    // Two occurrences catch a replacement that stops after the first match.
    const std::string placeholder_twice = "<a>com.varn.varno</a><b>com.varn.varno</b>";
    struct Case
    {
        const char* name;
        std::optional<std::string> bundle;
        std::string app;
        std::string text;
        std::string expected;
    };
    // The steps run in sequence, so the names are also replaced inside an inserted bundle
    // identifier. With bundle org.tarnwick.Tarnwick and name MyApp, "com.varn.varno tarnwick
    // Tarnwick" first becomes "org.tarnwick.Tarnwick tarnwick Tarnwick" and then "org.myapp.MyApp
    // myapp MyApp". The Tarnwick2 row shows that inserted text is not scanned again by the same
    // replacement, which would append the digit repeatedly or never finish.
    const Case cases[] = {
        {"no bundle keeps the placeholder", std::nullopt, "Varno", placeholder_twice, placeholder_twice},
        {"both occurrences replaced", "com.example.b", "Varno", placeholder_twice,
         "<a>com.example.b</a><b>com.example.b</b>"},
        {"bundle first, then the names", "org.tarnwick.Tarnwick", "MyApp", "com.varn.varno tarnwick Tarnwick",
         "org.myapp.MyApp myapp MyApp"},
        {"capitals only in the exact word", std::nullopt, "MyApp", "TARNWICK tarnwickTarnwick", "TARNWICK myappMyApp"},
        {"non-ASCII name lower-cased", std::nullopt, "Ärger", "/var/log/tarnwick_service.err",
         "/var/log/ärger_service.err"},
        {"a name holding the placeholder word", std::nullopt, "Tarnwick2", "Tarnwick tarnwick", "Tarnwick2 tarnwick2"},
    };
    // The bundle and the application name are process-wide settings, so both are set for every
    // row, including the rows without a bundle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::platform::frameworks::BundleInfo::set_main_bundle_identifier(c.bundle);
        qel_common::config::set_app_name(c.app);
        EXPECT_EQ(brand_template(c.text), c.expected);
    }
}

TEST_F(Plists, CustomNameBrandsPathsLabelsAndFileNames)
{
    // The name and the bundle identifier are set independently: the name drives labels, paths and
    // file names, while the bundle only changes AssociatedBundleIdentifiers.
    qel_common::config::set_app_name("MyApp");
    ::platform::frameworks::BundleInfo::set_main_bundle_identifier("com.example.myapp");
    ASSERT_TRUE(plist_writer());
    const auto daemon = read_with_plistlib(daemon_file("com.varn.MyApp"));
    const auto agent = read_with_plistlib(agent_file("com.varn.MyApp"));
    // The sizes are asserted first because the indexing below would be out of range on a shorter
    // or null answer.
    ASSERT_EQ(daemon.size(), 9u);
    ASSERT_EQ(agent.size(), 9u);
    // Index [entry][2] is the value part of a [key, type, value] row, so daemon[4][2][2] is the
    // third program argument of the fifth entry.
    EXPECT_EQ(daemon[0][2], "com.varn.MyApp_service");
    EXPECT_EQ(agent[0][2], "com.varn.MyApp_server");
    EXPECT_EQ(daemon[1][2], "com.example.myapp");
    // Only the application folder follows the name here; the daemon's executable stays "service",
    // whereas the agent's executable below is renamed as well.
    EXPECT_EQ(daemon[4][2][2], "/Applications/MyApp.app/Contents/MacOS/service");
    EXPECT_EQ(daemon[7][2], "/var/log/myapp_service.err");
    EXPECT_EQ(daemon[8][2], "/var/log/myapp_service.out");
    EXPECT_EQ(agent[6][2][0], "/Applications/MyApp.app/Contents/MacOS/MyApp");
    // Nothing may be written under the default name once a custom one is set.
    EXPECT_FALSE(fs::exists(daemon_file()));
}

TEST_F(Plists, FailedWritesReportTheSystemErrorAndKeepTheOtherFile)
{
    std::ofstream(daemon_file()) << "old daemon";
    std::ofstream(agent_file()) << "old agent";

    // Removing the agent's folder makes the second of the two writes fail, after the daemon file
    // has already been replaced.
    fs::remove_all(system_root() / "Library/LaunchAgents");
    auto agent_failed = plist_writer();
    ASSERT_FALSE(agent_failed);
    EXPECT_EQ(agent_failed.error().text, "No such file or directory");
    // The old text held no label, so finding one shows that the new daemon file stayed in place
    // despite the error.
    EXPECT_NE(read_file(daemon_file()).find("<string>com.varn.Varno_service</string>"), std::string::npos);
    EXPECT_EQ(logs.count("[write-plists] Wrote daemon and agent plists"), 0u);

    // The earlier removal took the agent file with it, so folder and file are rebuilt before the
    // opposite failure is set up.
    fs::create_directories(system_root() / "Library/LaunchAgents");
    std::ofstream(agent_file()) << "old agent";
    // Now the first write fails, and the run must end there without reaching the agent file.
    fs::remove_all(system_root() / "Library/LaunchDaemons");
    auto daemon_failed = plist_writer();
    ASSERT_FALSE(daemon_failed);
    EXPECT_EQ(daemon_failed.error().text, "No such file or directory");
    EXPECT_EQ(read_file(agent_file()), "old agent");
}

TEST_F(Plists, LaunchctlStandInBootstrapsBothFilesAndRefusesAGroupWritableCopy)
{
    ASSERT_EQ(::geteuid(), 0u) << "the job-file owner rule needs root";
    ASSERT_TRUE(plist_writer());
    fs::create_directories(system_root() / "bin");
    const auto launchctl = system_root() / "bin/launchctl";
    fs::copy_file(qel_common::testing::binary_dir() / "platform/launchd/launchctl", launchctl);
    std::ofstream(system_root() / "bin/launchctl.root") << system_root().string() << "\n";
    // The copy has the same bytes as the daemon file that bootstraps. Its mode is widened after
    // copying, because copy_file carries the source's permissions over.
    const auto copy = scratch() / "com.varn.Varno_copy.plist";
    fs::copy_file(daemon_file(), copy);
    ::chmod(copy.c_str(), 0664);

    using qel_common::testing::run_command;
    EXPECT_EQ(run_command({launchctl.string(), "bootstrap", "system", daemon_file().string()}).exit_code, 0);
    EXPECT_EQ(run_command({launchctl.string(), "bootstrap", "gui/501", agent_file().string()}).exit_code, 0);
    EXPECT_EQ(run_command({launchctl.string(), "bootstrap", "system", copy.string()}).exit_code, 5);
    // The gui line comes first although that job was loaded second, so the list is not in load
    // order. The refused copy must add no line.
    EXPECT_EQ(read_file(system_root() / "var/run/launchctl-jobs"),
              "gui/501 com.varn.Varno_server\nsystem com.varn.Varno_service\n");
}

TEST_F(Plists, EmbeddedFilesAreTheTemplatesWithThePrefixes)
{
    // Rebuilds each expected file from its ".in" template and compares bytes, so an embedded copy
    // that went stale or was altered on the way is caught.
    const auto resources = qel_common::testing::source_dir() / "src/platform/macos/resources";
    std::vector<std::string> names;
    for (const auto& file : embedded_files()) {
        SCOPED_TRACE(file.name);
        names.push_back(file.name);
        std::string expected = read_file(resources / (file.name + ".in"));
        // The order of the two replacements is free: "@ORG@" cannot match inside "@OLD_ORG@",
        // where an underscore and not an at sign precedes ORG.
        expected = std::regex_replace(expected, std::regex("@OLD_ORG@"), std::string(qel_common::OLD_ORG));
        expected = std::regex_replace(expected, std::regex("@ORG@"), std::string(qel_common::ORG));
        EXPECT_EQ(file.bytes, expected);
    }
    // Pins the order as well as the set of names, so a newly embedded file must be added here in
    // its sorted place.
    EXPECT_EQ(names, (std::vector<std::string>{"agent.plist", "daemon.plist", "install.scpt", "uninstall.scpt",
                                               "update.scpt"}));

    struct Case
    {
        const char* name;
        bool found;
    };
    // Lookup takes the exact name: different case, a folder prefix, a trailing slash, a missing
    // extension and an empty name all find nothing.
    for (const Case c : {Case{"daemon.plist", true}, Case{"update.scpt", true}, Case{"Daemon.plist", false},
                         Case{"resources/daemon.plist", false}, Case{"daemon.plist/", false}, Case{"daemon", false},
                         Case{"", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(embedded_resource(c.name).has_value(), c.found);
    }
}

TEST_F(Plists, BrandedScriptsNameNoPlaceholderAndQuoteEveryParameter)
{
    qel_common::config::set_app_name("MyApp");
    // Captures what stands between the braces of the script's run handler, that is, its
    // comma-separated parameter names.
    const std::regex run_line(R"(on run \{([^}]*)\})");
    for (const auto* name : {"install.scpt", "uninstall.scpt", "update.scpt"}) {
        SCOPED_TRACE(name);
        const auto script = branded_resource(name);
        ASSERT_TRUE(script);
        const auto& text = script->bytes;
        // The lower-case and capitalised words are searched separately, since branding replaces
        // each with its own form of the name.
        EXPECT_EQ(text.find("Tarnwick"), std::string::npos);
        EXPECT_EQ(text.find("tarnwick"), std::string::npos);
        EXPECT_NE(text.find("/Library/LaunchDaemons/com.varn.MyApp_service.plist"), std::string::npos);
        EXPECT_NE(text.find("MyApp wants to"), std::string::npos);

        std::smatch match;
        // A script without a parameter list has no quoting to check, but only uninstall.scpt may
        // take this way out.
        if (!std::regex_search(text, match, run_line)) {
            EXPECT_STREQ(name, "uninstall.scpt") << "only the uninstall script takes no parameters";
            continue;
        }
        // Starts after the parameter list, so the declarations themselves are not counted as
        // unquoted uses.
        const std::string rest = match.suffix();
        std::string parameters = match[1];
        const std::regex word(R"([A-Za-z_]+)");
        int checked = 0;
        for (std::sregex_iterator it(parameters.begin(), parameters.end(), word), end; it != end; ++it) {
            const std::string parameter = it->str();
            // Counts whole-word uses, then those directly behind "quoted form of", with an
            // optional opening parenthesis. Equal counts mean that no use is bare: one quoted and
            // one bare use would give 2 against 1. The check that uses exceed zero keeps an unused
            // parameter from passing as 0 against 0.
            const std::regex any_use("\\b" + parameter + "\\b");
            const std::regex quoted_use("quoted form of \\(?" + parameter + "\\b");
            const auto uses = std::distance(std::sregex_iterator(rest.begin(), rest.end(), any_use), {});
            const auto quoted = std::distance(std::sregex_iterator(rest.begin(), rest.end(), quoted_use), {});
            EXPECT_GT(uses, 0) << parameter;
            EXPECT_EQ(uses, quoted) << parameter;
            ++checked;
        }
        // Fixes the number of parameters, so a handler whose names the pattern failed to pick up
        // cannot pass unnoticed.
        EXPECT_EQ(checked, std::string(name) == "update.scpt" ? 5 : 3);
    }
}

TEST_F(Plists, ConsoleOwnerComesFromTheConsoleFile)
{
    const auto console = system_root() / "dev/console";
    fs::create_directories(console.parent_path());
    std::ofstream(console) << "";
    // Gives the file an owner that differs from the user running the test, which requires root
    // privileges. The number 4242 then has to come from the file itself.
    ASSERT_EQ(::chown(console.c_str(), 4242, 4242), 0);
    struct Case
    {
        const char* name;
        std::optional<std::string> login;
        std::string flag;
        std::string expected;
    };
    // With "-n" the numeric owner is returned even if an account name is known. With "-l" the name
    // is used, falling back to the number when there is no account or its name is empty.
    const Case cases[] = {
        {"numeric", "alice", "-n", "4242"},
        {"by name", "alice", "-l", "alice"},
        {"no account", std::nullopt, "-l", "4242"},
        {"empty account name", "", "", "4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform().set_account("/Users/alice", c.login);
        EXPECT_EQ(console_user_from_ls(c.flag), c.expected);
    }
    // Without a console file the answer is an empty string, not an error.
    fs::remove(console);
    EXPECT_EQ(console_user_from_ls("-n"), "");
}

TEST_F(Plists, CurrentUserNameFallsBackToUnknown)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> login;
        std::string expected;
    };
    // The NUL rows pass an explicit length, because building a string from the bare literal would
    // stop at the first NUL. The last row splits its literal since a hex escape takes in as many
    // hex digits as follow, and "b" is one.
    const Case cases[] = {
        {"plain", "root", "root"},
        {"trailing NULs cut", std::string("bob\0\0", 5), "bob"},
        {"no entry", std::nullopt, "Unknown"},
        {"empty", "", "Unknown"},
        {"only NULs", std::string("\0", 1), "Unknown"},
        {"not UTF-8",
         "b\xFF"
         "b",
         "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform().set_account("/var/root", c.login);
        EXPECT_EQ(::platform::darwin::current_user_name(), c.expected);
    }
}

// Uses no fixture and changes the process environment and the global root itself, so both are put
// back at the end. Only EXPECT checks are used, which cannot return before that point.
TEST(PlistsSystemRoot, EnvironmentChoosesTheRoot)
{
    struct Case
    {
        const char* name;
        const char* value;
        fs::path root;
    };
    // Only an absolute value is accepted. An unset, empty or relative one falls back to "/", so
    // the LaunchDaemons entry becomes /Library/LaunchDaemons.
    const Case cases[] = {
        {"unset", nullptr, "/"},
        {"absolute", "/tmp/varno.abc", "/tmp/varno.abc"},
        {"empty", "", "/"},
        {"relative", "tmp/varno", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            setenv("VARNO_SYSTEM_ROOT", c.value, 1);
        } else {
            unsetenv("VARNO_SYSTEM_ROOT");
        }
        qel_common::system_paths::set_root_from_environment();
        EXPECT_EQ(qel_common::system_paths::root(), c.root);
        EXPECT_EQ(qel_common::system_paths::get(qel_common::system_paths::Entry::LaunchDaemons),
                  c.root / "Library/LaunchDaemons");
    }
    unsetenv("VARNO_SYSTEM_ROOT");
    qel_common::system_paths::set_root("/");
}

} // namespace
} // namespace libtarnwick::platform::macos
