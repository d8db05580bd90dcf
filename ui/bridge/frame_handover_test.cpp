/*
 * Runs the frame hand-over against a test core that counts size queries, reads and hand-backs per
 * session and display. The fixture binds the accessor before each test and makes a random session
 * id. The hand-over tests check the result together with the counts, so a path that skipped
 * sessionNextRgba would show as 0 nexts instead of 1.
 */
#include "core_fixture.h"
#include "frame_handover.h"

namespace bridge {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using testing::CoreFixture;

class FrameHandover : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        auto bound = bindFrameAccessor(processLookup());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to call a
        // null accessor.
        ASSERT_TRUE(bound);
        accessor = *bound;
    }

    standin_core::FrameCounts counts(std::size_t display = 0) { return standin_core::frameCounts(text, display); }

    const SessionId id = SessionId::randomV4();
    // Must stay declared after id: members are initialised in declaration order, and this text is
    // made from it.
    const std::string text = id.toString();
    FrameAccessor accessor = nullptr;
    int draws = 0;
};

TEST_F(FrameHandover, EmptyFrameIsHandedBackWithoutReading)
{
    // The comma expression counts the call and then reports success, so draws stays 0 when drawing
    // was not attempted.
    auto outcome = handOverFrame(*api, accessor, id, 0, [&](auto) { return ++draws, true; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FrameOutcome::Empty);
    EXPECT_EQ(counts().sizeQueries, 1);
    EXPECT_EQ(counts().gets, 0);
    EXPECT_EQ(counts().nexts, 1);
    EXPECT_EQ(draws, 0);
}

TEST_F(FrameHandover, NullBufferIsHandedBackWithoutDrawing)
{
    // Only the size is forced, to 64, and no frame is set for display 1, so the size check passes
    // and the accessor then answers null.
    standin_core::setAnswer("wire_session_get_rgba_size", Answer::value(CoreValue::int64(64)));
    auto outcome = handOverFrame(*api, accessor, id, 1, [&](auto) { return ++draws, true; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FrameOutcome::NoBuffer);
    EXPECT_EQ(counts(1).gets, 1);
    EXPECT_EQ(counts(1).nexts, 1);
    EXPECT_EQ(draws, 0);
}

TEST_F(FrameHandover, DrawSeesTheCoresBufferInPlace)
{
    standin_core::setFrame(text, 2, std::vector<std::uint8_t>(3840 * 4, 0x5A));
    // Taken before the hand-over, to compare with the pointer draw receives; equal addresses show
    // that no copy was made in between.
    const std::uint8_t* coreBuffer = standin_core::frameAddress(text, 2);
    const std::uint8_t* seen = nullptr;
    std::size_t seenSize = 0;
    auto outcome = handOverFrame(*api, accessor, id, 2, [&](std::span<const std::uint8_t> frame) {
        seen = frame.data();
        seenSize = frame.size();
        // Both ends are read: the span covers 3840 * 4 = 15360 bytes, so its last index is 15359.
        return frame[0] == 0x5A && frame[frame.size() - 1] == 0x5A;
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FrameOutcome::Drawn);
    EXPECT_EQ(seen, coreBuffer);
    EXPECT_EQ(seenSize, 3840u * 4);
    EXPECT_EQ(counts(2).sizeQueries, 1);
    EXPECT_EQ(counts(2).gets, 1);
    EXPECT_EQ(counts(2).nexts, 1);
    EXPECT_EQ(coreBuffer[0], standin_core::kPoison) << "handed back: the core may reuse it";
}

TEST_F(FrameHandover, FailedDrawStillHandsBack)
{
    standin_core::setFrame(text, 0, std::vector<std::uint8_t>(16, 1));
    auto outcome = handOverFrame(*api, accessor, id, 0, [](auto) { return false; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, FrameOutcome::DrawFailed);
    EXPECT_EQ(counts().nexts, 1);
}

TEST_F(FrameHandover, FailedSizeQueryStillHandsBack)
{
    standin_core::setAnswer("wire_session_get_rgba_size", Answer::failure("gone"));
    auto outcome = handOverFrame(*api, accessor, id, 0, [&](auto) { return ++draws, true; });
    ASSERT_FALSE(outcome);
    // The core's failure text arrives as the message, under the code EXECUTE_SYNC.
    EXPECT_EQ(outcome.error(), (BridgeError{"EXECUTE_SYNC", "gone", {}}));
    EXPECT_EQ(counts().nexts, 1);
    EXPECT_EQ(draws, 0);
}

TEST_F(FrameHandover, AccessorIsLookedUpByName)
{
    // A lookup that finds nothing must make the binding fail, not yield a null accessor.
    auto missing = bindFrameAccessor([](const char*) -> void* { return nullptr; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "session_get_rgba: symbol not found in the process");
}

} // namespace
} // namespace bridge
