#include "config2.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "password_security/secret_text.h"
#include "settings_paths.h"
#include "trusted_devices.h"

#include <gtest/gtest.h>

#include <limits>

namespace qel_common::config {
namespace {

namespace ps = password_security;

constexpr std::int64_t kDay = 86400000;

class TrustedDevices : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(clock_);
    }
    void TearDown() override
    {
        set_clock(nullptr);
        IsolatedTest::TearDown();
    }
    std::int64_t now() const { return system_now_millis(); }
    // The list as another process stored it: sealed into the file, then read as a new process would.
    void store_json_as_another_process(const std::string& json)
    {
        auto record = config2_load();
        record.trusted_devices = *ps::encrypt_secret_text(json, kMaxTrustedDevicesJson, "trusted_devices");
        config2_store(record);
        restart_process_state();
        set_clock(clock_);
    }
    std::string stored_json() const
    {
        const auto opened = ps::decrypt_secret_text(config2_load().trusted_devices);
        EXPECT_TRUE(opened.decrypted);
        return opened.value;
    }
    static TrustedDevice device(std::vector<std::uint8_t> hwid, std::int64_t time)
    {
        return {std::move(hwid), time, "123456789", "desk", "Mac OS"};
    }

    std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
};

TEST_F(TrustedDevices, EmptyUntilStored)
{
    EXPECT_TRUE(load_trusted_devices().empty());
    EXPECT_EQ(trusted_devices_json(), "[]");
    EXPECT_FALSE(std::filesystem::exists(config_file_path("2")));
}

TEST_F(TrustedDevices, NinetyDaysAtLoad)
{
    const auto kept = device({1}, now() - 90 * kDay);
    const auto old = device({2}, now() - 90 * kDay - 1);
    const auto future = device({3}, std::numeric_limits<std::int64_t>::max());
    store_json_as_another_process(write_trusted_devices_json({kept, old, future}));
    const auto before = config2_load().trusted_devices;
    EXPECT_EQ(load_trusted_devices(), (std::vector{kept, future}));
    // The shorter list is stored at once.
    EXPECT_NE(config2_load().trusted_devices, before);
    EXPECT_EQ(stored_json(), write_trusted_devices_json({kept, future}));

    // Served from the cache afterwards, while the clock moves on; the next store drops it.
    clock_->advance(std::chrono::milliseconds{1});
    EXPECT_EQ(load_trusted_devices().size(), 2u);
    store_trusted_devices(load_trusted_devices());
    EXPECT_EQ(load_trusted_devices(), std::vector{future});
}

TEST_F(TrustedDevices, SizeLimit)
{
    // The JSON of one device whose name has n bytes is the fixed part plus n.
    const auto fixed = write_trusted_devices_json({{{}, now(), "", "", ""}}).size();
    auto named = [&](std::size_t json_bytes) {
        return TrustedDevice{{}, now(), "", std::string(json_bytes - fixed, 'n'), ""};
    };
    ASSERT_EQ(write_trusted_devices_json({named(1048576)}).size(), 1048576u);
    store_trusted_devices({named(1048576)});
    EXPECT_EQ(load_trusted_devices(), std::vector{named(1048576)});
    const auto stored = config2_load().trusted_devices;

    store_trusted_devices({named(1048577)});
    EXPECT_EQ(logs.count(log::Level::Error, "Trusted devices too large: 1048577"), 1u);
    EXPECT_EQ(config2_load().trusted_devices, stored);
    EXPECT_EQ(load_trusted_devices(), std::vector{named(1048576)});
}

TEST_F(TrustedDevices, StoredForms)
{
    const std::int64_t t = now();
    const auto ts = std::to_string(t);
    struct Case
    {
        const char* name;
        std::string json;
        std::vector<TrustedDevice> want;
    };
    const Case cases[] = {
        {"object",
         R"([{"hwid":[7,8],"time":)" + ts + R"(,"id":"1","name":"n","platform":"p"}])",
         {{{7, 8}, t, "1", "n", "p"}}},
        {"five-value array", R"([[[7,8],)" + ts + R"(,"1","n","p"]])", {{{7, 8}, t, "1", "n", "p"}}},
        {"hwid as a string", R"([["ab",)" + ts + R"(,"1","n","p"]])", {{{'a', 'b'}, t, "1", "n", "p"}}},
        {"missing platform", R"([{"hwid":[7],"time":)" + ts + R"(,"id":"1","name":"n"}])", {}},
        {"four values", R"([[[7],)" + ts + R"(,"1","n"]])", {}},
        {"a member twice", R"([{"hwid":[7],"hwid":[8],"time":)" + ts + R"(,"id":"1","name":"n","platform":"p"}])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_json_as_another_process(c.json);
        EXPECT_EQ(load_trusted_devices(), c.want);
        // An unreadable list is cached as empty; the stored text stays until the next store.
        EXPECT_EQ(load_trusted_devices(), c.want);
    }
}

TEST_F(TrustedDevices, ATextThatDoesNotOpenIsRetried)
{
    auto record = config2_load();
    record.trusted_devices = "00" + std::string(56, 'A');
    config2_store(record);
    restart_process_state();
    set_clock(clock_);
    EXPECT_TRUE(load_trusted_devices().empty());
    // Not cached: once the field holds a list that opens, it is read.
    auto fresh = config2_get();
    fresh.trusted_devices = *ps::encrypt_secret_text(write_trusted_devices_json({device({1}, now())}),
                                                     kMaxTrustedDevicesJson, "trusted_devices");
    config2_set(fresh);
    EXPECT_EQ(load_trusted_devices(), std::vector{device({1}, now())});
}

TEST_F(TrustedDevices, RemovalStoresEvenWithoutAMatch)
{
    store_trusted_devices({device({1, 2}, now()), device({3}, now()), device({1}, now())});
    const auto first = config2_load().trusted_devices;
    remove_trusted_devices({{9}, {1, 2, 0}});
    EXPECT_EQ(load_trusted_devices().size(), 3u);
    EXPECT_NE(config2_load().trusted_devices, first);
    remove_trusted_devices({{1, 2}, {1}});
    EXPECT_EQ(load_trusted_devices(), std::vector{device({3}, now())});
    EXPECT_EQ(trusted_devices_json(), write_trusted_devices_json({device({3}, now())}));
    store_trusted_devices({});
    EXPECT_EQ(trusted_devices_json(), "[]");
    EXPECT_EQ(stored_json(), "[]");
}

} // namespace
} // namespace qel_common::config
