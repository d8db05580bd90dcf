#include "isolated_test.h"
#include "peers.h"
#include "system_paths.h"
#include "write_file_atomic.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::macos {
namespace {

namespace fs = std::filesystem;
using qel_common::ErrorKind;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    fs::path temporary() const { return scratch() / ("job.plist.tmp." + std::to_string(::getpid())); }
};

TEST_F(PlistsAtomicWrite, ReplacesTheFileWithMode0644WhateverTheUmask)
{
    std::ofstream(destination()) << "old contents that are longer";
    ::chmod(destination().c_str(), 0600);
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
    for (const Case c : {Case{"leftover file", false}, Case{"planted link", true}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(destination()) << "old";
        const auto victim = scratch() / "victim";
        std::ofstream(victim) << "victim";
        if (c.as_link) {
            fs::create_symlink(victim, temporary());
        } else {
            std::ofstream(temporary()) << "partial";
        }

        const auto first = write_file_atomic(destination(), "new");
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().kind, ErrorKind::AlreadyExists);
        EXPECT_EQ(first.error().text, "File exists");
        EXPECT_EQ(read_file(destination()), "old");
        EXPECT_EQ(read_file(victim), "victim");
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));

        EXPECT_TRUE(write_file_atomic(destination(), "new"));
        EXPECT_EQ(read_file(destination()), "new");
        EXPECT_EQ(read_file(victim), "victim");
    }
}

TEST_F(PlistsAtomicWrite, MissingFolderLeavesNothing)
{
    const auto written = write_file_atomic(scratch() / "missing" / "job.plist", "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "No such file or directory");
    EXPECT_FALSE(fs::exists(scratch() / "missing"));
}

TEST_F(PlistsAtomicWrite, DestinationThatIsAFolderKeepsItAndLeavesNoTemporaryFile)
{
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
    const auto good = job_file("com.varn.Varno_service", 0644);
    const auto group_writable = job_file("com.varn.group_writable", 0664);
    const auto other_writable = job_file("com.varn.other_writable", 0646);
    fs::create_symlink(good, system_root() / "Library/LaunchDaemons/com.varn.link.plist");

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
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
        EXPECT_EQ(launchctl(c.args), c.status);
    }

    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), std::size(cases));
    EXPECT_EQ(recorded[0]["argv"], (nlohmann::json{launchctl_.string(), "bootstrap", "system", good.string()}));
    EXPECT_TRUE(recorded[0]["time"].is_number_integer());
}

TEST_F(PlistsLaunchctl, PrintOfAGuiDomainFollowsTheSessionList)
{
    std::ofstream(system_root() / "var/run/gui-sessions") << "0\n501\n";
    EXPECT_EQ(launchctl({"print", "gui/501"}), 0);
    EXPECT_EQ(launchctl({"print", "gui/0"}), 0);
    EXPECT_EQ(launchctl({"print", "gui/50"}), 113);
    EXPECT_EQ(launchctl({"print", "gui/5011"}), 113);
}

TEST_F(PlistsLaunchctl, WithoutItsRootFileItRefusesToRun)
{
    fs::remove(system_root() / "bin/launchctl.root");
    EXPECT_EQ(launchctl({"print", "gui/501"}), 1);
    EXPECT_FALSE(fs::exists(system_root() / "var/log/launchctl.jsonl"));
}

} // namespace
} // namespace platform::macos
