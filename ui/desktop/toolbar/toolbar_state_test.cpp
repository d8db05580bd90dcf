/*
 * Runs ToolbarState against a scripted core whose options are set beforehand, whose replies can be
 * held back, withheld or failed, and whose calls are recorded as text. The decoding is tested
 * through the constructor and the encoding through the recorded writes. Results of init arrive
 * through spawned tasks, so a test calls settle before it looks at them; the flags of the switches
 * are checked without it.
 */
#include "toolbar_state.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>

namespace ui {
namespace {

using testing::InstanceFixture;
using testing::LogCapture;

struct Fixture
{
    Fixture() { fx.init("main"); }
    void settle()
    {
        // Work from one queue can add work to the other, so both are run for a few rounds.
        for (int i = 0; i < 3; ++i) {
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
        }
    }
    // Starts init; the result lands in `out` when it ends.
    void startInit(ToolbarState& state, std::optional<CoreResult<void>>& out)
    {
        // The task keeps references to `state` and `out`, so both have to outlive it. An `out`
        // still empty after settle means that init has not ended.
        fx.instance->spawn(
            [](ToolbarState& state, bridge::SessionId id, std::optional<CoreResult<void>>& out) -> Task<void> {
                out = co_await state.init(id);
            }(state, id, out));
    }
    std::size_t toggleReads() const { return fx.core.callCount("sessionGetToggleOption"); }

    InstanceFixture fx;
    bridge::SessionId id = bridge::SessionId::randomV4();
};

TEST(ToolbarStateDecode, StoredPinTable)
{
    struct Case
    {
        const char* stored;
        bool pin;
        // Tells a text that merely holds no pin from a malformed one: both give false, but the
        // malformed one is logged.
        bool logged;
    };
    const Case cases[] = {
        {"", false, false},
        {R"({"pin":true})", true, false},
        {R"({"pin":false})", false, false},
        {"null", false, false},
        {"{}", false, false},
        {R"({"pin":null})", false, false},
        {R"([true])", false, true},
        {R"({"pin":"yes"})", false, true},
        {R"({"pin":1})", false, true},
        {"pin", false, true},
        {R"({"pin":tr)", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Fixture f;
        f.fx.core.setOption("local_ui", "remoteMenubarState", c.stored);
        // The capture has to stand before the state is made, since the constructor does the
        // decoding and logging.
        LogCapture logs;
        ToolbarState state(*f.fx.instance);
        EXPECT_EQ(state.pin(), c.pin);
        EXPECT_EQ(logs.countPrefix("Failed to decode toolbar state "), c.logged ? 1u : 0u);
    }
}

TEST(ToolbarStateDecode, PinWrittenAsExactText)
{
    Fixture f;
    ToolbarState state(*f.fx.instance);
    state.switchPin();
    EXPECT_TRUE(state.pin()); // before the core answered
    f.settle();
    state.switchPin();
    f.settle();
    std::vector<std::string> writes;
    // The recorded calls are compared whole and in order, which fixes the key, the exact JSON text
    // and the number of writes.
    for (const auto& call : f.fx.core.calls()) {
        if (call.starts_with("setLocalUiOption(")) {
            writes.push_back(call);
        }
    }
    EXPECT_EQ(writes, (std::vector<std::string>{R"(setLocalUiOption(remoteMenubarState, {"pin":true}))",
                                                R"(setLocalUiOption(remoteMenubarState, {"pin":false}))"}));
    // A later tab reads the stored pin.
    state.switchPin();
    // The third switch takes the pin from false to true again, so a state made now has to read
    // true.
    f.settle();
    EXPECT_TRUE(ToolbarState(*f.fx.instance).pin());
}

TEST(ToolbarStateInit, ReadsBothTogglesOnce)
{
    Fixture f;
    f.fx.core.setOption("toggle," + f.id.toString(), "hide-toolbar", "Y");
    // The replies wait until the test posts them. They replace the stored option, which is why
    // hide ends false below in spite of its "Y".
    standin_core::setReplyMode("wire_session_get_toggle_option", standin_core::ReplyMode::Manual);
    ToolbarState state(*f.fx.instance);
    std::optional<CoreResult<void>> first;
    std::optional<CoreResult<void>> second;
    f.startInit(state, first);
    f.settle();
    // Both reads are out before either answers.
    const auto held = standin_core::heldPorts("wire_session_get_toggle_option");
    // The two held ports are indexed below, so any other number has to end the test here.
    ASSERT_EQ(held.size(), 2u);
    // A second init while the first still waits ends at once with success, adds no read to the two
    // and leaves the state uninitialized.
    f.startInit(state, second);
    f.settle();
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(*second);
    EXPECT_EQ(f.toggleReads(), 2u);
    EXPECT_FALSE(state.initialized.get());
    standin_core::postValue(held[0], standin_core::CoreValue::boolean(true));
    standin_core::postValue(held[1], standin_core::CoreValue::null());
    f.settle();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first);
    EXPECT_TRUE(state.initialized.get());
    // In call order: collapse answered true, hide answered none (false).
    EXPECT_TRUE(state.collapse.get());
    EXPECT_FALSE(state.hide.get());
    std::optional<CoreResult<void>> third;
    // After initialization the other guard applies: the call ends, and the count stays at two.
    f.startInit(state, third);
    f.settle();
    EXPECT_TRUE(third.has_value());
    EXPECT_EQ(f.toggleReads(), 2u);
}

TEST(ToolbarStateInit, StoredTogglesAreShown)
{
    Fixture f;
    f.fx.core.setOption("toggle," + f.id.toString(), "hide-toolbar", "Y");
    ToolbarState state(*f.fx.instance);
    std::optional<CoreResult<void>> result;
    f.startInit(state, result);
    f.settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    // No value was stored for collapse, so it reads false, while the "Y" of hide reads true.
    EXPECT_FALSE(state.collapse.get());
    EXPECT_TRUE(state.hide.get());
}

TEST(ToolbarStateInit, FailedReadInitializesWithDefaultsAndGivesTheError)
{
    Fixture f;
    // Both reads fail here, so init returns before it sets either flag, yet after it has set
    // `initialized`.
    f.fx.core.fail("sessionGetToggleOption", "toggle store offline");
    ToolbarState state(*f.fx.instance);
    std::optional<CoreResult<void>> result;
    f.startInit(state, result);
    f.settle();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message, "toggle store offline");
    EXPECT_TRUE(state.initialized.get());
    EXPECT_FALSE(state.collapse.get());
    EXPECT_FALSE(state.hide.get());
}

TEST(ToolbarStateInit, SwitchesFlipAtOnceAndSendWithoutWaiting)
{
    Fixture f;
    // No reply ever comes, so a flag that waited for the core would still be false at the checks
    // below.
    standin_core::setReplyMode("wire_session_toggle_option", standin_core::ReplyMode::Never);
    ToolbarState state(*f.fx.instance);
    state.switchHide(f.id);
    state.switchCollapse(f.id);
    EXPECT_TRUE(state.hide.get());
    EXPECT_TRUE(state.collapse.get());
    // Hide goes from false to true and back to false. The core still has to get both toggles, as
    // each call flips its option, which makes three calls with the one for collapse.
    state.switchHide(f.id);
    EXPECT_FALSE(state.hide.get());
    f.settle();
    const auto sid = f.id.toString();
    std::vector<std::string> toggles;
    for (const auto& call : f.fx.core.calls()) {
        if (call.starts_with("sessionToggleOption(")) {
            toggles.push_back(call);
        }
    }
    EXPECT_EQ(toggles, (std::vector<std::string>{"sessionToggleOption(" + sid + ", hide-toolbar)",
                                                 "sessionToggleOption(" + sid + ", collapse_toolbar)",
                                                 "sessionToggleOption(" + sid + ", hide-toolbar)"}));
}

} // namespace
} // namespace ui
