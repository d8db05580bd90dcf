/*
 * Tests the release image download end to end, against a test server that the whole suite shares
 * and with the path of mktemp swapped where a failure is wanted. The suite setup writes a
 * pseudo-random image and starts the server once; each test then routes the HTTP clients to it,
 * downloads by asset address and examines the returned file, the error text and the download
 * directories left behind. The last test runs a full update cycle with a session gate that changes
 * its answer. The tests are skipped without root, because the download directory has to belong to
 * root.
 */
#include "download_release_image.h"
#include "fake_system.h"
#include "http_client.h"
#include "recording_sleeper.h"
#include "release_server.h"
#include "tool_runner.h"
#include "updater_scheduler.h"
#include "updater_test_base.h"
#include "version_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace libtarnwick::updater {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kImageName = "tarnwick-2.0.1-x86_64.dmg";

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class UpdateDownload : public testing::UpdaterTest
{
public:
    static void SetUpTestSuite()
    {
        // The process id in the name keeps the directories of test runs going on at the same time
        // apart.
        suite_dir_ = new fs::path(fs::temp_directory_path() / ("update-download-" + std::to_string(getpid())));
        fs::create_directories(*suite_dir_ / "images");
        // The fixed seed yields the same bytes on every run. The size, 3 MiB plus 17 bytes
        // (3145745), is no multiple of a power-of-two buffer, so a lost last piece or a repeated
        // block would show in the comparison.
        std::mt19937 random(7);
        image_ = new std::string(3 * 1024 * 1024 + 17, '\0');
        for (auto& byte : *image_) {
            byte = static_cast<char>(random());
        }
        // The temporary stream is flushed and closed at the end of the statement, so the image is
        // complete on disk before the server is created.
        std::ofstream(*suite_dir_ / "images" / kImageName, std::ios::binary) << *image_;
        server_ = new testing::ReleaseServer(*suite_dir_, *suite_dir_ / "images", "");
    }
    static void TearDownTestSuite()
    {
        // The server goes first, while its directories still exist, and the path is freed only
        // after remove_all has used it.
        delete server_;
        fs::remove_all(*suite_dir_);
        delete suite_dir_;
        delete image_;
    }

protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        if (!is_root()) {
            // GTEST_SKIP returns from SetUp and gtest then leaves out the test body, so the
            // clients are not routed either.
            GTEST_SKIP() << "needs root (the download directory is root's)";
        }
        server_->route_clients();
    }

    // The download directories left in /tmp.
    std::vector<fs::path> download_dirs() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(layout_.tmp)) {
            if (entry.path().filename().string().starts_with(".tarnwickdownload-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // Changes only the mktemp field of a copy of the current paths, so the other tools stay as
    // they were.
    void use_mktemp(const std::string& body)
    {
        auto paths = tool_paths();
        paths.mktemp = qel_common::testing::write_shell_script(scratch(), "mktemp", body);
        set_tool_paths(paths);
    }

    // Static, because gtest builds a new fixture object for each test while the directory, the
    // image and the server must outlive them all.
    static fs::path* suite_dir_;
    static std::string* image_;
    static testing::ReleaseServer* server_;
};

fs::path* UpdateDownload::suite_dir_ = nullptr;
std::string* UpdateDownload::image_ = nullptr;
testing::ReleaseServer* UpdateDownload::server_ = nullptr;

TEST_F(UpdateDownload, TheImageLandsInAPrivateDirectory)
{
    const auto downloaded = download_release_image(testing::ReleaseServer::asset_url("2.0.1", kImageName));
    ASSERT_TRUE(downloaded) << downloaded.error().text;
    EXPECT_EQ(downloaded->directory.parent_path(), layout_.tmp);
    EXPECT_TRUE(downloaded->directory.filename().string().starts_with(".tarnwickdownload-"));
    EXPECT_EQ(downloaded->image, downloaded->directory / kImageName);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of binary data on a
    // failure.
    EXPECT_TRUE(read_file(downloaded->image) == *image_);
    struct stat st
    {};
    ASSERT_EQ(::stat(downloaded->directory.c_str(), &st), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
    // the comparison is with exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(logs.count("[root-update] Downloaded to " + downloaded->image.string()), 1u);
    EXPECT_EQ(logs.count("[root-update] Download served by code.varno.example"), 1u)
        << ::testing::PrintToString(logs.texts());
}

TEST_F(UpdateDownload, OutcomesOfTheServersAnswers)
{
    struct Case
    {
        const char* name;
        std::string tag;
        bool ok;
        std::string content;     // on success
        std::string error_start; // on failure
        // Looked at only for cases that fail; after a success the file itself is checked.
        bool directory_stays;
    };
    const Case cases[] = {
        {"a redirect to https is followed", "redirect-https", true, *image_, "", true},
        {"an empty body makes an empty file", "empty", true, "", "", true},
        {"404", "missing", false, "", "[root-update] Failed to download: 404 Not Found", false},
        // Refused before any final head: the directory waits for the sweep.
        {"a redirect to http is refused", "redirect-http", false, "", "Protocol \"http\" not supported", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Directories of earlier cases are removed, so that the count below speaks of this
        // download alone.
        for (const auto& dir : download_dirs()) {
            fs::remove_all(dir);
        }
        const auto downloaded = download_release_image(testing::ReleaseServer::asset_url(c.tag, kImageName));
        ASSERT_EQ(downloaded.has_value(), c.ok) << (downloaded ? downloaded->image.string() : downloaded.error().text);
        if (c.ok) {
            EXPECT_TRUE(read_file(downloaded->image) == c.content);
        } else {
            EXPECT_TRUE(downloaded.error().text.starts_with(c.error_start)) << downloaded.error().text;
            const auto dirs = download_dirs();
            ASSERT_EQ(dirs.size(), c.directory_stays ? 1u : 0u);
            if (c.directory_stays) {
                // The refusal came before any body, so not even an empty image file may be there.
                EXPECT_TRUE(fs::is_empty(dirs[0]));
            }
        }
    }
}

TEST_F(UpdateDownload, NoTotalTimeOutButALowSpeedAbort)
{
    // The blocking client's total would end this transfer; the download has none.
    qels_http::set_client_timeouts(qels_http::async_client_timeouts(), {0, 2000});
    // The server's "slow" asset must still arrive whole; a total time limit taken over from the
    // blocking client would end in an error here.
    const auto slow = download_release_image(testing::ReleaseServer::asset_url("slow", kImageName));
    ASSERT_TRUE(slow) << slow.error().text;
    EXPECT_TRUE(read_file(slow->image) == *image_);

    DownloadLimits limits;
    // Keeps the wait for the stalled transfer short.
    limits.low_speed_seconds = 1;
    set_download_limits(limits);
    // The finished download keeps its directory, so it has to go before the emptiness check at the
    // end can speak for the stalled one.
    fs::remove_all(slow->directory);
    const auto stalled = download_release_image(testing::ReleaseServer::asset_url("stall", kImageName));
    ASSERT_FALSE(stalled);
    EXPECT_NE(stalled.error().text.find("too slow"), std::string::npos) << stalled.error().text;
    // A broken body takes its directory along.
    EXPECT_TRUE(download_dirs().empty());
}

TEST_F(UpdateDownload, MktempFailures)
{
    const auto existing = scratch() / "existing";
    fs::create_directories(existing);
    // The file has the same name as the image, so the download meets it when mktemp names this
    // directory.
    std::ofstream(existing / kImageName) << "older";
    struct Case
    {
        const char* name;
        std::string body;
        std::string error;
    };
    // The byte \xff on stderr becomes EF BF BD, the replacement character, and the outer spaces
    // are trimmed. In the second case the script's printf turns \377 into one byte after the six
    // characters of "/tmp/a", hence index 6.
    const Case cases[] = {
        {"a non-zero exit", "echo ' mktemp: cannot create \xff ' >&2; exit 1",
         "[root-update] Failed to create private download directory: mktemp: cannot create \xEF\xBF\xBD"},
        {"output that is not UTF-8", "printf '/tmp/a\\377b\\n'",
         "[root-update] mktemp output error: invalid utf-8 sequence of 1 bytes from index 6"},
        {"only white space", "printf ' \\n\\t'", "[root-update] mktemp returned an empty download directory"},
        {"a directory that cannot be found", "echo /nonexistent/dir", "No such file or directory"},
        // Impossible with a real mktemp; the file is never overwritten.
        {"an image already there", "echo " + existing.string(), "File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_mktemp(c.body);
        const auto downloaded = download_release_image(testing::ReleaseServer::asset_url("2.0.1", kImageName));
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error().text, c.error);
    }
    // The failed download removed the directory that mktemp had named, along with the older image
    // in it.
    EXPECT_FALSE(fs::exists(existing));
    auto paths = tool_paths();
    // A mktemp that cannot be started gives the bare system error, whereas one that runs and exits
    // non-zero gets the "[root-update]" text.
    paths.mktemp = scratch() / "no-such-mktemp";
    set_tool_paths(paths);
    const auto missing = download_release_image(testing::ReleaseServer::asset_url("2.0.1", kImageName));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST_F(UpdateDownload, ASessionStartedDuringTheDownloadDefersTheCycle)
{
    // The gate's two answers serve the two checks of one cycle: the first lets it go on to the
    // download, the second stops it before the install.
    gate_ = std::make_shared<testing::FakeSessionGate>(std::deque<bool>{true, false});
    set_session_gate(gate_);
    auto steps = system_update_steps();
    // Only the check and the install are replaced; the download step stays as system_update_steps
    // supplies it. The tag at the end of the address, 2.0.1, matches the version in kImageName.
    steps.check_version = [] {
        common::set_software_update_url("https://code.varno.example/tarnwick/tarnwick/releases/tag/2.0.1");
        return qel_common::Result<void>{};
    };
    bool installed = false;
    steps.install = [&](const fs::path&, const std::string&, Sleeper&) {
        installed = true;
        return qel_common::Result<void>{};
    };
    testing::RecordingSleeper sleeper(1);
    // A deferral is logged as a failed check and returns a wait of 1800 seconds.
    EXPECT_EQ(run_update_cycle(steps, sleeper), 1800s);
    EXPECT_EQ(logs.count("[root-update] Update check failed: [root-update] Active session started during download, "
                         "deferring update."),
              1u)
        << ::testing::PrintToString(logs.texts());
    EXPECT_FALSE(installed);
    // The finished image is thrown away with its directory and not kept for a later cycle.
    EXPECT_TRUE(download_dirs().empty());
}

} // namespace
} // namespace libtarnwick::updater
