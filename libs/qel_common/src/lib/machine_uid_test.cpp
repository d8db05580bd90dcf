/*
 * Checks the retry count, the caching and the public key fallback of the machine UID by scripting
 * platform failures and then counting log lines, recorded sleeps and platform reads. The fixture
 * settles the key pair store, restarts the process state and installs a fake clock, so each count
 * starts from zero and no test waits for real pauses. The last test drops the fake platform and
 * reads a machine-id file instead.
 */
#include "machine_uid.h"

#include "config/config.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "process_state.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qel_common {
namespace {

class MachineUid : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A stored key pair: otherwise the first fallback starts a store thread that reads the
        // UID beside the test and adds a line and a read of its own.
        config::get_key_pair();
        ASSERT_TRUE(config::wait_for_key_pair_stores(std::chrono::seconds{30}));
        // The store thread may already have read the UID; the restart forgets that read, so the
        // test's own first call goes through the retry loop again.
        restart_process_state();
        logs.clear();
        set_clock(fake_clock);
    }
    // Matches up to the '#', so the line of the later single read, "Failed to get machine uid: ",
    // is not counted.
    std::size_t retry_lines() const
    {
        std::size_t n = 0;
        for (const auto& r : logs.records()) {
            n += r.text.starts_with("Failed to get machine uid in macOS retry #") ? 1 : 0;
        }
        return n;
    }
    std::shared_ptr<testing::FakeClock> fake_clock = std::make_shared<testing::FakeClock>();
};

TEST_F(MachineUid, RetriesDependOnTheLoginName)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> login;
        std::size_t attempts;
    };
    // The explicit length 6 keeps the two NULs, which a plain literal conversion would cut off. In
    // "ro\xFFot" the escape ends at 'o', which is no hex digit, leaving one invalid byte.
    const Case cases[] = {
        {"root", "root", 16},          {"root with trailing NULs", std::string("root\0\0", 6), 16},
        {"a user", "ann", 8},          {"Root is not root", "Root", 8},
        {"no entry", std::nullopt, 8}, {"not UTF-8", std::string("ro\xFFot"), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        set_clock(fake_clock = std::make_shared<testing::FakeClock>());
        logs.clear();
        platform().set_account("/var/root", c.login);
        platform().fail_uuid_always();

        const auto uid = machine_uid();
        EXPECT_EQ(retry_lines(), c.attempts);
        EXPECT_EQ(logs.count(log::Level::Error, "Failed to get machine uid in macOS retry #0: " +
                                                    std::string(testing::FakePlatform::kUuidError)),
                  1u);
        // Retry numbers start at 0, so 16 attempts end with #15 and 8 with #7.
        EXPECT_EQ(logs.count(log::Level::Error, "Failed to get machine uid in macOS retry #" +
                                                    std::to_string(c.attempts - 1) + ": " +
                                                    std::string(testing::FakePlatform::kUuidError)),
                  1u);
        const auto sleeps = fake_clock->sleeps();
        EXPECT_EQ(sleeps.size(), c.attempts);
        for (const auto& s : sleeps) {
            EXPECT_EQ(s, std::chrono::milliseconds{50});
        }
        // The fallback: the device public key.
        EXPECT_EQ(uid.size(), 32u);
        // Once the retries are used up, the same call makes one more read; its failure gives this
        // single line.
        EXPECT_EQ(logs.count(log::Level::Error,
                             "Failed to get machine uid: " + std::string(testing::FakePlatform::kUuidError)),
                  1u);
        for (const auto& r : logs.records()) {
            if (r.text.starts_with("Failed to get machine uid")) {
                EXPECT_EQ(r.target, "qel_common");
            }
        }
        // A store still running could read the UID beside the next case and disturb its counts.
        ASSERT_TRUE(config::wait_for_key_pair_stores(std::chrono::seconds{30}));
    }
}

TEST_F(MachineUid, SuccessAfterFailuresIsCached)
{
    // Three failures fit within either attempt limit, so the fourth read succeeds whatever the
    // login name is.
    platform().fail_uuid(3);
    EXPECT_EQ(machine_uid(), testing::FakePlatform::kUuid);
    EXPECT_EQ(retry_lines(), 3u);
    EXPECT_EQ(fake_clock->sleeps().size(), 3u);
    const auto reads = platform().uuid_reads();
    platform().fail_uuid(5, "ANOTHER");
    EXPECT_EQ(machine_uid(), testing::FakePlatform::kUuid);
    // An unchanged read count shows that the answer came from the cache, not from a fresh read
    // that happened to agree.
    EXPECT_EQ(platform().uuid_reads(), reads);
}

TEST_F(MachineUid, FallbackIsNotCachedAndLinesStopAtThirty)
{
    platform().fail_uuid_always();
    const auto first = machine_uid();
    // With the call above this makes 40 failing calls, ten more than the line limit.
    for (int i = 0; i < 39; ++i) {
        EXPECT_EQ(machine_uid(), first);
    }
    EXPECT_EQ(
        logs.count(log::Level::Error, "Failed to get machine uid: " + std::string(testing::FakePlatform::kUuidError)),
        30u);
    // The retrying read ran once only.
    EXPECT_EQ(retry_lines(), 16u);
    const auto reads = platform().uuid_reads();
    platform().fail_uuid(0);
    EXPECT_EQ(machine_uid(), testing::FakePlatform::kUuid);
    // One extra read: the finished retry loop is not entered again, and the single read after it
    // picks up the recovered UID.
    EXPECT_EQ(platform().uuid_reads(), reads + 1);
    EXPECT_EQ(first, [] {
        const auto pair = config::get_key_pair();
        return std::string(pair.public_key.begin(), pair.public_key.end());
    }());
}

TEST_F(MachineUid, MachineIdFileOnLinux)
{
    set_platform_services(nullptr);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the read. The expected result is grouped 8-4-4-4-12 and upper-cased.
    std::ofstream(system_root() / "etc/machine-id") << "0123456789abcdef0123456789ABCDEF\n";
    EXPECT_EQ(machine_uid(), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

} // namespace
} // namespace qel_common
