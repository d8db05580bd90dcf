/*
 * Runs the texture model inside a started session, with a scripted core that hands out keys and a
 * clock the tests move by hand. Results are read in three places: the ids in the controls, the
 * number of textures open in the host's registries, and the registration calls the core received,
 * in order. The cases cover switching displays, the choice between the two kinds, disposal with
 * and without closing the session, and creations that fail.
 */
#include "texture_model.h"

#include "ffi.h"
#include "shared_states.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Two displays of 4 × 2 side by side.
std::string peerInfo()
{
    Json list = Json::array();
    for (int i = 0; i < 2; ++i) {
        // The second display starts at x = 4, where the first one ends.
        list.push_back({{"x", 4 * i}, {"y", 0}, {"width", 4}, {"height", 2}});
    }
    // The display list is itself JSON text inside a string field, hence the inner dump().
    return Json{{"name", "peer_info"},
                {"platform", "Mac OS"},
                {"current_display", "0"},
                {"displays", list.dump()},
                {"resolutions", "[]"}}
        .dump();
}

// A remote-desktop session over two displays; the core counts its texture keys from 1 and
// renders GPU textures unless told otherwise.
class Textures
{
public:
    explicit Textures(bool gpu = true)
    {
        fixture.init("main");
        // Counting up before answering makes the first key 1. The function refers to this object,
        // so it must not outlive it.
        standin_core::setAnswerFunction("wire_get_next_texture_key", [this](const standin_core::RecordedCall&) {
            return standin_core::Answer::value(standin_core::CoreValue::int32(++keys));
        });
        // Has to be set before the start, which is when the session asks.
        fixture.core.answer("mainHasGpuTextureRender", gpu);
        EXPECT_TRUE(root->start("987654321"));
        run();
        standin_core::postEvent(standin_core::streamPorts("wire_session_start").back(), peerInfo());
        run();
        // The start has already registered display 0's textures; clearing lets each test see only
        // its own calls.
        fixture.core.clearCalls();
    }

    TextureModel& model() { return root->textureModel; }
    // Also moves the clock through pending waits, so grace periods are over afterwards. Use
    // runPending() to look at the state during one.
    void run() { fixture.scheduler->runUntilIdle(); }
    std::vector<std::string> registrations() const
    {
        std::vector<std::string> out;
        const std::string session = root->sessionId.toString() + ", ";
        for (auto call : fixture.core.calls()) {
            if (call.starts_with("sessionRegister")) {
                // The session id differs between runs, so it is cut out: "(<id>, 1, 0)" becomes
                // "(1, 0)". A call without the id would make erase() throw.
                call.erase(call.find(session), session.size());
                out.push_back(call);
            }
        }
        return out;
    }
    std::string pointerText(host::SinkTextureRegistry& registry, std::int64_t key)
    {
        // The same integer form in which the model hands the address to the core.
        return std::to_string(reinterpret_cast<std::uintptr_t>(registry.pointerOf(key)));
    }

    // The order of the members matters: the key counter outlives the fixture whose core uses it,
    // the two references need the fixture to exist, and the root is destroyed first.
    int keys = 0;
    testing::InstanceFixture fixture;
    host::SinkTextureRegistry& pixels = fixture.host.pixelBuffers;
    host::SinkTextureRegistry& gpus = fixture.host.gpu;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

TEST(TextureModel, ShowingAnotherDisplayMovesBothTexturesAndWithdrawsTheOldOnes)
{
    Textures f;
    f.model().updateCurrentDisplay(0);
    f.run();
    // Display 0 was already shown by the session's start; nothing new.
    EXPECT_TRUE(f.registrations().empty());
    ASSERT_TRUE(f.model().hasControl(0));
    // Copied, because the control is erased when display 1 is shown.
    const auto old = f.model().ensureControl(0).rgbaTextureId;
    EXPECT_EQ(f.pixels.openCount(), 1u);
    EXPECT_EQ(f.gpus.openCount(), 1u);

    f.model().updateCurrentDisplay(1);
    // Not runUntilIdle, which would move the clock past the closing.
    f.fixture.scheduler->runPending();
    EXPECT_FALSE(f.model().hasControl(0)) << "display 0 loses its control";
    auto& shown = f.model().ensureControl(1);
    EXPECT_NE(shown.rgbaTextureId, -1);
    EXPECT_NE(shown.gpuTextureId, -1);
    // Both ids are set, but no item has chosen the GPU kind yet.
    EXPECT_EQ(shown.textureId.get(), shown.rgbaTextureId);
    // Display 1 is registered before display 0 is withdrawn, and within each display the pixel
    // buffer comes before the GPU texture.
    const std::vector<std::string> expected = {
        "sessionRegisterPixelbufferTexture(1, " + f.pointerText(f.pixels, shown.rgbaTextureId) + ")",
        "sessionRegisterGpuTexture(1, " + f.pointerText(f.gpus, shown.gpuTextureId) + ")",
        "sessionRegisterPixelbufferTexture(0, 0)",
        "sessionRegisterGpuTexture(0, 0)",
    };
    EXPECT_EQ(f.registrations(), expected);
    EXPECT_EQ(f.pixels.openCount(), 2u) << "closed only 100 ms after the handle 0";
    // One millisecond short of the grace period nothing may close; the next one completes the 100.
    f.fixture.scheduler->advance(99);
    EXPECT_EQ(f.pixels.openCount(), 2u);
    f.fixture.scheduler->advance(1);
    EXPECT_EQ(f.pixels.openCount(), 1u);
    EXPECT_EQ(f.gpus.openCount(), 1u);
    EXPECT_FALSE(f.pixels.sinkOf(old)) << "display 0's texture is closed";
}

TEST(TextureModel, TheKindOfATextureFollowsToTheShownDisplay)
{
    Textures f;
    auto& zero = f.model().ensureControl(0);
    ASSERT_NE(zero.gpuTextureId, -1);
    EXPECT_EQ(zero.textureId.get(), zero.rgbaTextureId) << "a GPU id before its kind shows the pixel buffer";

    // setTextureType() looks this state up by peer id to learn which display is shown; here it is
    // 0.
    CurrentDisplayState::init(f.fixture.instance->registry(), "987654321");
    ASSERT_EQ(CurrentDisplayState::find(f.fixture.instance->registry(), "987654321")->get(), 0);
    auto& one = f.model().ensureControl(1);
    // Made-up ids with no texture behind them; only the choice between them is tested.
    one.setRgbaTextureId(40);
    one.setGpuTextureId(41);
    // The item names display 1 while 0 is shown, so both controls turn to GPU.
    f.model().setTextureType(1, true);
    EXPECT_EQ(one.textureId.get(), 41);
    EXPECT_EQ(zero.textureId.get(), zero.gpuTextureId) << "the shown display follows for this peer";
    // Now the named display is the shown one, and no other control is touched.
    f.model().setTextureType(0, false);
    EXPECT_EQ(zero.textureId.get(), zero.rgbaTextureId);
}

TEST(TextureModel, DisposalWithoutClosingLeavesTheCoreItsHandles)
{
    Textures f;
    const auto key = f.model().ensureControl(0).rgbaTextureId;
    // Taken before the disposal, to write through it afterwards as a core that was never told
    // would do.
    auto* pointer = f.pixels.pointerOf(key);
    ASSERT_TRUE(pointer);
    f.fixture.instance->spawn(f.model().onRemotePageDispose(false));
    f.run();
    EXPECT_TRUE(f.registrations().empty()) << "no handle 0: the taking-over window keeps its registration";
    EXPECT_EQ(f.pixels.openCount(), 0u);
    EXPECT_EQ(f.gpus.openCount(), 0u);
    std::int32_t stride = 0;
    EXPECT_EQ(pointer->acquire(pointer->ctx, 4, 2, &stride), nullptr) << "the core's later write is refused";

    // A second destruction does nothing.
    testing::LogCapture logs;
    // Even with closing asked for, the keys are already -1, so each destruction returns before it
    // registers 0 or logs its "destroy" line.
    f.fixture.instance->spawn(f.model().onRemotePageDispose(true));
    f.run();
    EXPECT_TRUE(f.registrations().empty());
    EXPECT_EQ(logs.countPrefix("destroy "), 0u);
}

TEST(TextureModel, ClosingTheSessionWithdrawsEachHandleFirst)
{
    Textures f;
    f.fixture.instance->spawn(f.model().onRemotePageDispose(true));
    f.run();
    // Two textures, destroyed one after the other, need 100 ms each.
    f.fixture.scheduler->advance(200);
    // All pixel buffers are withdrawn before the first GPU texture.
    EXPECT_EQ(f.registrations(),
              (std::vector<std::string>{"sessionRegisterPixelbufferTexture(0, 0)", "sessionRegisterGpuTexture(0, 0)"}));
    EXPECT_EQ(f.pixels.openCount(), 0u);
}

TEST(TextureModel, FailuresLeaveTheControlEmpty)
{
    // Without GPU rendering GPU textures are made but never registered.
    Textures f(false);
    EXPECT_EQ(f.gpus.openCount(), 0u);
    EXPECT_EQ(f.model().ensureControl(0).gpuTextureId, -1);
    EXPECT_NE(f.model().ensureControl(0).rgbaTextureId, -1);

    // A registry that refuses the key: the control stays at -1 and the core hears nothing.
    f.pixels.create(f.keys + 1);
    f.gpus.create(f.keys + 2);
    // The pixel-buffer creation for display 1 is handed the next key, which the test has just
    // taken in that registry, so it gets -1 back.
    f.model().updateCurrentDisplay(1);
    f.run();
    EXPECT_EQ(f.model().ensureControl(1).rgbaTextureId, -1);
    EXPECT_EQ(f.model().ensureControl(1).textureId.get(), -1);
    const auto calls = f.registrations();
    // With the session id cut out, "(1, " marks a call for display 1; the withdrawals for display
    // 0 are allowed.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.find("(1, ") != std::string::npos; }),
              0);
}

} // namespace
} // namespace ui
