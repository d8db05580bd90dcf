#include "platform_ffi.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// The port the core's global stream was opened on with this argument, or 0.
std::int64_t streamPortFor(const std::string& argument)
{
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_start_global_event_stream" && !call.arguments.empty() &&
            call.arguments[0].bytes == argument && call.port) {
            return *call.port;
        }
    }
    return 0;
}

class PlatformFfiBridge : public ::testing::Test
{
protected:
    void SetUp() override { standin_core::reset(); }
    void TearDown() override
    {
        f.reset();
        const auto report = standin_core::reset();
        EXPECT_TRUE(report.faults.empty());
    }

    std::unique_ptr<testing::InstanceFixture> f = std::make_unique<testing::InstanceFixture>();
};

TEST_F(PlatformFfiBridge, GlobalStreamByWindowKindThroughTheCore)
{
    f->instance->windowId = 3;
    f->init("remote");
    auto& ffi = platformFFI(*f->instance);
    ASSERT_NE(ffi.tarnwick(), nullptr);
    std::vector<std::string> seen;
    ffi.registerEventHandler("language", "language", [&](const PlatformFFI::Event& e) -> Task<void> {
        seen.push_back(e.dump());
        co_return;
    });
    const auto port = streamPortFor("remote,3");
    ASSERT_NE(port, 0);
    EXPECT_TRUE(standin_core::postText(port, R"({"name":"language"})"));
    testing::LogCapture logs;
    EXPECT_TRUE(standin_core::postText(port, "not json"));
    standin_core::drain();
    f->scheduler->runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{R"({"name":"language"})"});
    EXPECT_EQ(logs.countPrefix("json.decode fail(): "), 1u);
}

TEST_F(PlatformFfiBridge, FramesThroughTheCore)
{
    f->init("main");
    auto& ffi = platformFFI(*f->instance);
    const std::string session = "00112233-4455-6677-8899-aabbccddeeff";
    standin_core::setFrame(session, 0, std::vector<std::uint8_t>(32, 7));
    EXPECT_EQ(ffi.getRgbaSize(session, 0), 32u);
    ffi.nextRgba(session, 0);
    EXPECT_EQ(standin_core::frameCounts(session, 0).nexts, 1);
    EXPECT_EQ(ffi.getRgbaSize("not a uuid", 0), 0u);
}

TEST_F(PlatformFfiBridge, ADestroyedInstanceClosesItsStream)
{
    f->init("cm");
    const auto port = streamPortFor("cm");
    ASSERT_NE(port, 0);
    f->instance.reset();
    EXPECT_FALSE(standin_core::postText(port, R"({"name":"late"})"));
}

} // namespace
} // namespace ui
