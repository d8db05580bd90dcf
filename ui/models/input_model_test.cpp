#include "input_model.h"

#include "ffi.h"
#include "input/qt_input_events.h"
#include "state_global.h"

#include <app_harness.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

namespace ui {
namespace {

using helpers::MouseButtons;

// Gives back whatever the test last stored in its field, so the lock keys can change between two
// sends of the same session.
struct FakeLockState final : LockState
{
    LockKeys current() const override { return keys; }
    LockKeys keys;
};

// A session root on the stand-in core whose keys the UI captures ("Input source 2"), full screen
// so the view is all the image's, with the lock keys of a fake.
class Input
{
public:
    // The root already exists here, because the member initialisers ran first. The input source is
    // stored up front; left empty, it would be asked of the core at the first key. Clearing the
    // record comes last, so that nothing done by the set-up shows in a test's expectations.
    Input()
    {
        fixture.init("main");
        stateGlobal(instance()).inputSource = "Input source 2";
        stateGlobal(instance()).setFullscreen(true, false);
        input().lockState = locks;
        fixture.core.clearCalls();
    }

    UiInstance& instance() { return *fixture.instance; }
    InputModel& input() { return root->inputModel; }
    // The recorded calls of one method, oldest first, with the session id cut out so that
    // expectations do not depend on it. Order between different methods is lost here; a test that
    // needs it reads the full record.
    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        const std::string session = root->sessionId.toString() + ", ";
        for (auto call : fixture.core.calls()) {
            // The parenthesis is part of the match, so a method whose name merely begins with the
            // wanted one is left out.
            if (call.starts_with(method + "(")) {
                // Without the session id, which every call carries first.
                if (auto at = call.find(session); at != std::string::npos) {
                    // The cut takes the comma and space along, turning "name(id, true)" into
                    // "name(true)". A call whose session id is its last argument has no comma
                    // after it and stays as it is, so such calls are best counted, not compared.
                    call.erase(at, session.size());
                }
                out.push_back(call);
            }
        }
        return out;
    }
    void clearCalls() { fixture.core.clearCalls(); }
    // Starts the task and runs the scheduler until nothing is left, delays included: a tap that
    // waits 100 ms has sent both its down and its up on return. To look at a state halfway, a test
    // spawns the task itself and advances the time.
    void run(Task<void> task)
    {
        instance().spawn(std::move(task));
        fixture.scheduler->runUntilIdle();
    }

    // The fixture must stay declared before the root: the root's initialiser dereferences the
    // fixture's instance, and destruction in reverse order takes the root down while that instance
    // still lives.
    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    std::shared_ptr<FakeLockState> locks = std::make_shared<FakeLockState>();
};

KeyEvent key(KeyEventKind kind, std::uint32_t usage, std::string character = {},
             std::optional<ModifierKey> modifier = std::nullopt, std::int64_t at = 0)
{
    // The high part is the USB HID keyboard page, so usage 4 becomes 0x70004. The core is given
    // the low part alone, which is why the expected calls show 4.
    return {kind, 0x70000 | usage, 0, modifier, std::move(character), at};
}

// Usages are written in hex here but appear in decimal in the expected calls: 0xE0 is 224 and 0xE6
// is 230.
constexpr std::uint32_t kUsageA = 4;
constexpr std::uint32_t kLeftControl = 0xE0;
constexpr std::uint32_t kRightAlt = 0xE6;
constexpr std::uint32_t kLeftMeta = 0xE3;
constexpr std::uint32_t kRightMeta = 0xE7;

TEST(KeyboardInput, KeysReachTheCoreWithTheirCharacterUsageAndDirection)
{
    Input f;
    EXPECT_TRUE(f.input().handleKeyEvent(key(KeyEventKind::down, kUsageA, "a")));
    EXPECT_TRUE(f.input().handleKeyEvent(key(KeyEventKind::repeat, kUsageA, "a")));
    // The key-up is built without a character, and the call has an empty one: the model does not
    // fill in the character of the matching key-down.
    EXPECT_TRUE(f.input().handleKeyEvent(key(KeyEventKind::up, kUsageA)));
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent"), (std::vector<std::string>{
                                                        "sessionHandleUiKeyEvent(a, 4, 0, true)",
                                                        "sessionHandleUiKeyEvent(a, 4, 0, true)",
                                                        "sessionHandleUiKeyEvent(, 4, 0, false)",
                                                    }));

    f.clearCalls();
    f.input().handleKeyEvent(key(KeyEventKind::down, kLeftControl, {}, ModifierKey::controlLeft));
    f.input().handleKeyEvent(key(KeyEventKind::up, kLeftControl, {}, ModifierKey::controlLeft));
    // The repeat comes after the key-up, when flag and release slot are both clear, so a repeat
    // that set either of them would show in the next two checks.
    f.input().handleKeyEvent(key(KeyEventKind::repeat, kLeftControl, {}, ModifierKey::controlLeft));
    EXPECT_FALSE(f.input().ctrl) << "a repeat leaves the flags";
    EXPECT_FALSE(f.input().toReleaseKeys[size_t(ModifierKey::controlLeft)]);
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent").back(), "sessionHandleUiKeyEvent(, 224, 0, true)")
        << "the repeat is sent as a key-down";
}

TEST(KeyboardInput, LockModesComeFromTheLockKeys)
{
    struct Case
    {
        LockKeys keys;
        std::string modes;
    };
    // The modes add up like bits: the second key alone gives 4, the first and third together 10,
    // and all three 10 + 4 = 14.
    const std::vector<Case> cases = {
        {{false, false, false}, "0"},
        {{true, false, true}, "10"},
        {{true, true, true}, "14"},
        {{false, true, false}, "4"},
    };
    for (const auto& c : cases) {
        // A new session for each case keeps the record down to the single call that is compared.
        Input f;
        f.locks->keys = c.keys;
        f.input().handleKeyEvent(key(KeyEventKind::down, kUsageA, "a"));
        EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent"),
                  std::vector<std::string>{"sessionHandleUiKeyEvent(a, 4, " + c.modes + ", true)"});
    }
}

TEST(KeyboardInput, HeldModifiersAreReleasedInSlotOrderWhenTheViewIsLeft)
{
    Input f;
    // Right Alt goes down before Left Control, but the releases come as 224 and then 230. The
    // order therefore follows the slots of the modifier array, not the order or time of the
    // presses.
    f.input().handleKeyEvent(key(KeyEventKind::down, kRightAlt, {}, ModifierKey::altRight, 5));
    f.input().handleKeyEvent(key(KeyEventKind::down, kLeftControl, {}, ModifierKey::controlLeft, 7));
    ASSERT_TRUE(f.input().ctrl && f.input().alt);
    f.clearCalls();
    f.input().enterOrLeave(false);
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent"), (std::vector<std::string>{
                                                        "sessionHandleUiKeyEvent(, 224, 0, false)",
                                                        "sessionHandleUiKeyEvent(, 230, 0, false)",
                                                    }));
    EXPECT_FALSE(f.input().ctrl);
    EXPECT_FALSE(f.input().alt);
    // Emptied slots matter as much as the sent releases: a slot left filled would have its key
    // released again the next time the view is left.
    for (const auto& slot : f.input().toReleaseKeys) {
        EXPECT_FALSE(slot);
    }
    EXPECT_FALSE(f.input().pointerInside);
}

TEST(KeyboardInput, TheFlagIsSharedByBothKeysOfAPair)
{
    Input f;
    f.input().handleKeyEvent(key(KeyEventKind::down, kLeftMeta, {}, ModifierKey::metaLeft));
    f.input().handleKeyEvent(key(KeyEventKind::down, kRightMeta, {}, ModifierKey::metaRight));
    // One flag serves both Meta keys while each has its own slot, so the release of the right one
    // clears the flag although the left is held. The left slot survives, and leaving the view can
    // still release that key at the peer.
    f.input().handleKeyEvent(key(KeyEventKind::up, kRightMeta, {}, ModifierKey::metaRight));
    EXPECT_FALSE(f.input().command) << "Meta Left is still down";
    EXPECT_TRUE(f.input().toReleaseKeys[size_t(ModifierKey::metaLeft)]) << "and still to be released";
    EXPECT_FALSE(f.input().toReleaseKeys[size_t(ModifierKey::metaRight)]);
}

TEST(KeyboardInput, GatedSessionsSendNothingAndStillHandleTheKey)
{
    struct Case
    {
        const char* name;
        std::function<void(Input&)> arrange;
    };
    const std::vector<Case> cases = {
        {"view-only", [](Input& f) { f.root->ffiModel.viewOnly = true; }},
        {"camera", [](Input& f) { f.root->connType = helpers::ConnType::ViewCamera; }},
        {"keys captured by the core", [](Input& f) { stateGlobal(f.instance()).inputSource = "Input source 1"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input f;
        c.arrange(f);
        // The handler still reports the key as handled, so it goes to no other handler. The
        // Control flag stays off as well: a key that is gated does not count as held.
        EXPECT_TRUE(f.input().handleKeyEvent(key(KeyEventKind::down, kLeftControl, {}, ModifierKey::controlLeft)));
        EXPECT_TRUE(f.callsOf("sessionHandleUiKeyEvent").empty());
        EXPECT_FALSE(f.input().ctrl);
        // A release that cannot be sent stays to be released.
        f.root->ffiModel.viewOnly = false;
        // All three gates are opened, whichever one the case had closed, so that the Control press
        // is sent and fills its slot. The case's gate is then closed again before the view is
        // left, which keeps the release from being sent.
        f.root->connType = helpers::ConnType::RemoteDesktop;
        stateGlobal(f.instance()).inputSource = "Input source 2";
        f.input().handleKeyEvent(key(KeyEventKind::down, kLeftControl, {}, ModifierKey::controlLeft));
        c.arrange(f);
        f.input().enterOrLeave(false);
        EXPECT_TRUE(f.input().toReleaseKeys[size_t(ModifierKey::controlLeft)]);
    }
}

TEST(KeyboardInput, EnteringTellsTheCoreByInputSource)
{
    {
        Input f;
        stateGlobal(f.instance()).inputSource = "Input source 1";
        f.input().enterOrLeave(true);
        std::vector<std::string> calls;
        for (const auto& call : f.fixture.core.calls()) {
            // Cutting at the parenthesis leaves the bare names of all calls, which checks the
            // order across methods: the core hears of the entry before the session becomes the
            // current one.
            calls.push_back(call.substr(0, call.find('(')));
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"sessionEnterOrLeave", "setCurSessionId"}));
        EXPECT_EQ(f.callsOf("sessionEnterOrLeave"), std::vector<std::string>{"sessionEnterOrLeave(true)"});
        EXPECT_TRUE(f.input().pointerInside);
    }
    {
        Input f;
        f.input().enterOrLeave(true);
        // With "Input source 2" the UI captures the keys, so the core is not told about entering;
        // it only learns which session is current.
        EXPECT_TRUE(f.callsOf("sessionEnterOrLeave").empty());
        EXPECT_EQ(f.callsOf("setCurSessionId").size(), 1u);
        f.clearCalls();
        f.input().enterOrLeave(false);
        EXPECT_TRUE(f.callsOf("setCurSessionId").empty()) << "only on enter";
    }
    {
        // A core that fails to take it: logged, and the session still becomes the current one.
        Input f;
        testing::LogCapture log;
        stateGlobal(f.instance()).inputSource = "Input source 1";
        f.fixture.core.fail("sessionEnterOrLeave", "no session");
        f.input().enterOrLeave(true);
        EXPECT_TRUE(log.mentions("sessionEnterOrLeave failed: no session"));
        EXPECT_EQ(f.callsOf("setCurSessionId").size(), 1u);
    }
}

TEST(KeyboardInput, TheInputSourceComesFromTheCore)
{
    for (const std::string source : {"Input source 1", "Input source 2"}) {
        Input f;
        // An empty stored source makes the model ask the core while it handles the key, so the
        // answer has to be in place before the event. The two sources then decide between no call
        // and one.
        stateGlobal(f.instance()).inputSource.clear();
        f.fixture.core.answer("mainGetInputSource", source);
        f.input().handleKeyEvent(key(KeyEventKind::down, kUsageA, "a"));
        EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent").size(), source == "Input source 2" ? 1u : 0u) << source;
    }
}

TEST(KeyboardInput, HidTapsAreADownAndAnUp100MsLater)
{
    Input f;
    f.locks->keys.numLock = true;
    // Spawned directly, because the helper that runs to idle would pass the 100 ms and hide the
    // moment between down and up. The 4 in the call is Num Lock, set just above.
    f.instance().spawn(f.input().onMobileVolumeUp());
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent"),
              std::vector<std::string>{"sessionHandleUiKeyEvent(ui_key, 128, 4, true)"});
    f.fixture.scheduler->advance(99);
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent").size(), 1u);
    f.fixture.scheduler->advance(1);
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent").back(), "sessionHandleUiKeyEvent(ui_key, 128, 4, false)");

    f.clearCalls();
    // No gate applies to a tap.
    f.root->ffiModel.viewOnly = true;
    // Each tap runs to its end before the next starts, so the pairs of down and up do not
    // interleave.
    f.run(f.input().onMobilePower());
    f.run(f.input().onMobileVolumeDown());
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent"), (std::vector<std::string>{
                                                        "sessionHandleUiKeyEvent(ui_key, 102, 4, true)",
                                                        "sessionHandleUiKeyEvent(ui_key, 102, 4, false)",
                                                        "sessionHandleUiKeyEvent(ui_key, 129, 4, true)",
                                                        "sessionHandleUiKeyEvent(ui_key, 129, 4, false)",
                                                    }));
}

TEST(KeyboardInput, NamedKeysCarryTheFlagsAndNeedTheKeyboardPermission)
{
    Input f;
    f.input().handleKeyEvent(key(KeyEventKind::down, 0xE1, {}, ModifierKey::shiftLeft));
    // The super key has no flag of its own: it sets the same one as Meta, and with Shift it
    // accounts for the two trailing true values in the calls below.
    f.input().handleKeyEvent(key(KeyEventKind::down, 0, {}, ModifierKey::super));
    f.input().inputKey("VK_RETURN");
    f.input().inputKey("VK_BACK", true, false);
    EXPECT_EQ(f.callsOf("sessionInputKey"), (std::vector<std::string>{
                                                "sessionInputKey(VK_RETURN, false, true, false, false, true, true)",
                                                "sessionInputKey(VK_BACK, true, false, false, false, true, true)",
                                            }));
    f.clearCalls();
    // The permission stops named keys before the core is called, unlike the HID taps, which pass
    // even in a view-only session.
    f.root->ffiModel.permissions["keyboard"] = false;
    f.input().inputKey("VK_RETURN");
    EXPECT_TRUE(f.callsOf("sessionInputKey").empty());
}

TEST(KeyboardInput, KeyboardModeIsLegacyWithoutOneAndKeptOnFailure)
{
    Input f;
    f.fixture.core.answer("sessionGetKeyboardMode", nullptr);
    f.run(f.input().updateKeyboardMode());
    EXPECT_EQ(f.input().keyboardMode, "legacy");
    f.fixture.core.answer("sessionGetKeyboardMode", "map");
    f.run(f.input().updateKeyboardMode());
    EXPECT_EQ(f.input().keyboardMode, "map");
    // The failure comes after "map" has been stored, not first: kept from the initial state, the
    // result could not be told from a fall back to "legacy".
    f.fixture.core.fail("sessionGetKeyboardMode", "gone");
    f.run(f.input().updateKeyboardMode());
    EXPECT_EQ(f.input().keyboardMode, "map");
}

TEST(KeyboardInput, X11KeysMapToHidUsagesAndModifierSlots)
{
    // X11 keycodes are the evdev codes + 8.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> usages = {
        {38, 4}, {36, 40}, {67, 58}, {37, 224}, {50, 225}, {62, 229}, {133, 227}, {134, 231}, {108, 230},
        {9, 41}, {19, 39}, {10, 30}, {111, 82}, {96, 69},  {0, 0},    {8, 0},     {255, 0},
    };
    for (const auto& [keycode, usage] : usages) {
        // A keycode without a usage gives plain 0, not the bare keyboard page 0x70000. Keycode 8
        // is such a case, since 8 - 8 leaves evdev code 0; keycode 38 is evdev 30 and gives usage
        // 4.
        EXPECT_EQ(usbHidFromX11Keycode(keycode), usage ? 0x70000 | usage : 0) << keycode;
    }
    // Several keysyms may share a slot: 0xffeb and 0xffe7 both give Meta Left, and 0xffed and
    // 0xffee both give super. A keysym outside the modifiers gives no slot, so its key is not
    // tracked for release.
    const std::vector<std::pair<std::uint32_t, std::optional<ModifierKey>>> keysyms = {
        {0xffe1, ModifierKey::shiftLeft},
        {0xffe2, ModifierKey::shiftRight},
        {0xffe3, ModifierKey::controlLeft},
        {0xffe4, ModifierKey::controlRight},
        {0xffe9, ModifierKey::altLeft},
        {0xffea, ModifierKey::altRight},
        {0xffeb, ModifierKey::metaLeft},
        {0xffec, ModifierKey::metaRight},
        {0xffe7, ModifierKey::metaLeft},
        {0xffe8, ModifierKey::metaRight},
        {0xffed, ModifierKey::super},
        {0xffee, ModifierKey::super},
        {0xffe5, std::nullopt},
        {'a', std::nullopt},
        {0xfe03, std::nullopt},
    };
    for (const auto& [keysym, modifier] : keysyms) {
        EXPECT_EQ(modifierFromKeysym(keysym), modifier) << std::hex << keysym;
    }
}

// --- Pointer.

PointerEvent mouse(int buttons, double x, double y)
{
    // Both points of the event are equal, so the given x and y hold whichever of the two a handler
    // reads.
    return {PointerKind::mouse, buttons, QPointF(x, y), QPointF(x, y)};
}

// A 1920 × 1080 display of a macOS peer shown at scale 1 from the view's top-left.
class Pointer : public Input
{
public:
    // The base constructor has already set full screen and cleared the record. With scale 1 and no
    // offset a view position is its remote position, and a test that needs another mapping changes
    // the canvas afterwards.
    Pointer()
    {
        root->ffiModel.rect = QRectF(0, 0, 1920, 1080);
        root->ffiModel.pi().platform = "Mac OS";
        auto& canvas = root->canvasModel;
        canvas.size = QSizeF(1920, 1080);
        canvas.scale = 1;
    }
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const auto& call : callsOf("sessionSendMouse")) {
            // The length taken off is that of the name with both parentheses, which leaves just
            // the JSON text. Comparing text also fixes the order of its keys, with the modifier
            // keys last.
            out.push_back(call.substr(std::string("sessionSendMouse(").size(),
                                      call.size() - std::string("sessionSendMouse()").size()));
        }
        return out;
    }
    void press(int buttons, double x, double y) { input().onPointDownImage(mouse(buttons, x, y)); }
    void move(int buttons, double x, double y) { input().onPointMoveImage(mouse(buttons, x, y)); }
    // A release carries mask 0, so the event does not say which button went up; the model works it
    // out from the mask it kept before.
    void release(double x, double y) { input().onPointUpImage(mouse(0, x, y)); }
};

TEST(MouseInput, AClickMovesThePointerThereThenPressesAndReleases)
{
    Pointer f;
    f.press(1, 100.6, 50.2);
    f.release(100.6, 50.2);
    // Button messages carry 0,0, so the move in front of them is what places the click; without it
    // the press would land wherever the peer's pointer was. Fractions are cut off, not rounded:
    // 100.6 becomes 100.
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"buttons":"","type":"","x":"100","y":"50"})",
                            R"({"buttons":"left","type":"down","x":"0","y":"0"})",
                            R"({"buttons":"left","type":"up","x":"0","y":"0"})",
                        }));
    EXPECT_EQ(f.input().lastButtons, 0);

    f.clearCalls();
    f.input().shift = true;
    f.input().command = true;
    // The two axes differ here: x is 3 px out and lies within the 5 px snap, while y is 20 px out
    // and is still sent, as 0.
    f.press(2, -3, -20);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"buttons":"","type":"","x":"0","y":"0","shift":"true","command":"true"})",
                            R"({"buttons":"right","type":"down","x":"0","y":"0","shift":"true","command":"true"})",
                        }))
        << "a negative y is 0, a left edge 3 px out snaps on";
}

TEST(MouseInput, HoverSendsNothingButTheCanvasFollows)
{
    Pointer f;
    // An image twice the view's width follows the pointer.
    f.root->canvasModel.size = QSizeF(960, 540);
    f.input().onPointHoverImage(mouse(0, 900, 500));
    EXPECT_TRUE(f.sent().empty());
    // At scale 1 the 1920 px image is twice as wide as the 960 px view, so a pointer near the
    // right edge pulls the canvas left, to a negative x, without telling the peer.
    EXPECT_LT(f.root->canvasModel.x, 0);
    EXPECT_TRUE(f.input().mouseOverImage.get());
    EXPECT_EQ(f.input().lastPointerPosition, QPointF(900, 500));
}

TEST(MouseInput, DragMovesSnapAtTheFarEdgesByPeerPlatform)
{
    struct Case
    {
        const char* platform;
        double x;
        std::optional<std::string> sentX;
    };
    // The far edge is 1920 for a Windows peer and the last pixel, 1919, for the others listed. A
    // point up to 5 px past it snaps back, so 1925 still gives 1920 on Windows, and 1926 is
    // dropped on both platforms that try it.
    const std::vector<Case> cases = {
        {"Mac OS", 1919, "1919"},        {"Mac OS", 1922, "1919"},  {"Mac OS", 1924, "1919"},
        {"Mac OS", 1926, std::nullopt},  {"Windows", 1922, "1920"}, {"Windows", 1925, "1920"},
        {"Windows", 1926, std::nullopt}, {"Linux", 1920, "1919"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + std::to_string(c.x));
        Pointer f;
        f.root->ffiModel.pi().platform = c.platform;
        // The press stores mask 1 first, so the later move with the same mask counts as a drag;
        // from mask 0 it would be turned into a press.
        f.press(1, 10, 10);
        f.clearCalls();
        f.move(1, c.x, 10);
        if (c.sentX) {
            EXPECT_EQ(f.sent(),
                      std::vector<std::string>{R"({"buttons":"left","type":"","x":")" + *c.sentX + R"(","y":"10"})"});
        } else {
            EXPECT_TRUE(f.sent().empty());
        }
    }
}

TEST(MouseInput, OnlyALeftReleaseOutsideTheDisplayIsSent)
{
    Pointer f;
    f.press(1, 10, 10);
    f.clearCalls();
    // A left release must get through even at x 2500, or a drag ending outside the image would
    // leave the button held at the peer. The message has 0,0, so the outside position is not
    // passed on.
    f.release(2500, 10);
    EXPECT_EQ(f.sent(), std::vector<std::string>{R"({"buttons":"left","type":"up","x":"0","y":"0"})"});

    f.press(2, 10, 10);
    f.clearCalls();
    f.release(2500, 10);
    EXPECT_TRUE(f.sent().empty());
}

TEST(MouseInput, ButtonMaskChangesDuringADragArePressesAndReleases)
{
    Pointer f;
    f.press(1, 10, 10);
    f.clearCalls();
    // Going from mask 1 to 3 adds bit 2, the right button, and going back to 1 takes it away. Each
    // step becomes a button message in place of a move, so the positions 12 and 14 are not sent.
    f.move(3, 12, 10);
    f.move(1, 14, 10);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"buttons":"right","type":"down","x":"0","y":"0"})",
                            R"({"buttons":"right","type":"up","x":"0","y":"0"})",
                        }));
    // The release brings the kept mask back to 0 before the press of both buttons. Mask 3 matches
    // no single button, so the name in that message is empty.
    f.release(14, 10);
    f.clearCalls();
    f.press(3, 20, 10);
    EXPECT_EQ(f.sent().back(), R"({"buttons":"","type":"down","x":"0","y":"0"})") << "two buttons have no name";
}

TEST(MouseInput, APeerUserMovingTheMouseHoldsLocalEventsBack)
{
    Pointer f;
    auto& cursor = f.root->cursorModel;
    f.input().lastPointerPosition = QPointF(100, 100);
    cursor.lastPeerMouseTime = f.fixture.scheduler->nowMs();
    cursor.gotMouseControl = false;
    f.press(1, 300, 300);
    f.fixture.scheduler->advance(999);
    f.move(1, 500, 500);
    EXPECT_TRUE(f.sent().empty()) << "for 1000 ms every event";
    f.fixture.scheduler->advance(1);
    // The comparison is with the dropped move at 500,500, so held-back events still update the
    // last position. This point is 12 px off on each axis, about 17 px in a straight line, and is
    // dropped: the limit applies per axis and 12 itself is within it.
    f.move(1, 512, 488);
    EXPECT_TRUE(f.sent().empty()) << "then moves within 12 px";
    EXPECT_FALSE(cursor.gotMouseControl);
    // Going past 12 px on one axis is enough, and it takes control back. The event goes out as a
    // plain move and not as a press, because the mask was tracked while events were held back.
    f.move(1, 500, 513);
    EXPECT_EQ(f.sent(), std::vector<std::string>{R"({"buttons":"left","type":"","x":"500","y":"513"})"});
    EXPECT_TRUE(cursor.gotMouseControl);
    f.move(1, 501, 513);
    EXPECT_EQ(f.sent().size(), 2u) << "control is back";

    // A view-only session that shows its own pointer is never held back.
    f.clearCalls();
    cursor.lastPeerMouseTime = f.fixture.scheduler->nowMs();
    f.root->ffiModel.viewOnly = true;
    f.root->ffiModel.showMyCursor = true;
    f.move(1, 502, 513);
    EXPECT_EQ(f.sent().size(), 1u);
}

TEST(MouseInput, BelowOneToOneTheLastRemoteColumnStaysReachable)
{
    Pointer f;
    auto& canvas = f.root->canvasModel;
    canvas.scale = 0.5;
    canvas.size = QSizeF(960, 540);
    f.press(1, 10, 10);
    f.clearCalls();
    // At scale 0.5 whole view pixels reach even remote columns only, 959 giving 1918, so the last
    // one needs a nudge near the far edge. 956 gives 1912 unchanged, 958 gives 1916 and is sent as
    // 1917, and 959.5 gives 1919, which is not pushed further. In y, 538.5 gives 1077 and is sent
    // as 1078.
    f.move(1, 956, 100);
    f.move(1, 958, 100);
    f.move(1, 959.5, 538.5);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"buttons":"left","type":"","x":"1912","y":"200"})",
                            R"({"buttons":"left","type":"","x":"1917","y":"200"})",
                            R"({"buttons":"left","type":"","x":"1919","y":"1078"})",
                        }));
}

TEST(MouseInput, OtherScrollStylesCentreAndScroll)
{
    Pointer f;
    auto& canvas = f.root->canvasModel;
    canvas.scrollStyle = ScrollStyle::scrollbar;
    canvas.size = QSizeF(2120, 880);
    canvas.scrollY = 0.25;
    f.press(1, 10, 10);
    f.clearCalls();
    // In x the margin comes off: 300 - 100 = 200. In y the image is taller than the view, so there
    // is no margin and the scrolled part is added: 100 + 0.25 × 1080 = 370.
    f.move(1, 300, 100);
    // 100 px of margin left and right; 0.25 of the 1080 px image scrolled above the view.
    EXPECT_EQ(f.sent(), std::vector<std::string>{R"({"buttons":"left","type":"","x":"200","y":"370"})"});
}

TEST(MouseInput, PointsInTheRemoteRectangle)
{
    const QRectF rect(0, 0, 1920, 1080);
    struct Case
    {
        bool strict;
        const char* kind;
        const char* type;
        std::int64_t buttons;
        double x, y;
        std::optional<QPointF> expected;
    };
    // In the strict form, -5 snaps to 0 and -5.5 is dropped, a left release keeps its raw -50, and
    // touch points are not checked at all. The clamping form pulls in one axis, 3000 to 1919, but
    // gives none when both are outside.
    const std::vector<Case> cases = {
        {true, "mouse", "", 1, -5, 10, QPointF(0, 10)},        {true, "mouse", "", 1, -5.5, 10, std::nullopt},
        {true, "mouse", "up", 1, -50, 10, QPointF(-50, 10)},   {true, "mouse", "up", 2, -50, 10, std::nullopt},
        {true, "touch", "", 1, -50, 2000, QPointF(-50, 2000)}, {false, "mouse", "", 1, 3000, 500, QPointF(1919, 500)},
        {false, "mouse", "", 1, 500, -100, QPointF(500, 0)},   {false, "mouse", "", 1, 3000, -100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InputModel::getPointInRemoteRect(c.strict, "Mac OS", c.kind, c.type, rect, c.buttons, c.x, c.y),
                  c.expected)
            << c.strict << " " << c.kind << " " << c.type << " " << c.x << "," << c.y;
    }
}

TEST(MouseInput, ADragIntoAnotherWindowOfThePeerMapsThroughItsRecord)
{
    Pointer f;
    f.press(1, 10, 10);
    f.move(1, 20, 10);
    // Lets the asynchronous read of the windows finish before records are set by hand, so that it
    // cannot replace them in the middle of the test.
    f.fixture.scheduler->runUntilIdle();
    EXPECT_FALSE(f.input().currentWindowFrame) << "the main window has no frame of its own";

    // The window to the right shows the peer's second display at half scale.
    RemoteWindowCoords other;
    other.windowRect = QRectF(1000, 0, 800, 600);
    other.canvas.scale = 0.5;
    other.canvas.size = QSizeF(800, 600);
    other.remoteRect = QRectF(1920, 0, 1920, 1080);
    other.relativeOffset = QPointF(1000, 0);
    f.input().otherWindowCoords = {other};
    f.input().currentWindowFrame = QRectF(0, 0, 1000, 700);
    f.clearCalls();
    // The point 1100 lies outside this window's 1000 px and inside the other one: 1100 - 1000 =
    // 100, divided by 0.5 is 200, plus the display's left edge 1920 is 2120. The next move, at
    // 900, is back in this window and uses its own canvas again.
    f.move(1, 1100, 50);
    f.move(1, 900, 50);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"buttons":"left","type":"","x":"2120","y":"100"})",
                            R"({"buttons":"left","type":"","x":"900","y":"50"})",
                        }));
    // The right and bottom edges count as inside: 1000 + 800 = 1800 is found, 1801 is not. The
    // result points into the list itself, so it is good only as long as the list is unchanged.
    EXPECT_EQ(InputModel::findRemoteCoords(f.input().otherWindowCoords, 1800, 600), &f.input().otherWindowCoords[0]);
    EXPECT_EQ(InputModel::findRemoteCoords(f.input().otherWindowCoords, 1801, 600), nullptr);

    f.press(1, 10, 10);
    EXPECT_TRUE(f.input().otherWindowCoords.empty()) << "a press starts the drag afresh";
    EXPECT_FALSE(f.input().currentWindowFrame);
}

TEST(MouseInput, AWindowFrameThatCannotBeReadEndsTheCrossWindowMapping)
{
    Pointer f;
    testing::LogCapture log;
    const int window = f.fixture.host.multi.createWindow("{}");
    QWidget widget;
    f.fixture.host.multi.attach(window, &widget);
    f.fixture.host.multi.windows[window].unreadableFrame = true;
    // With its own window id the session no longer counts as being in the main window, so the drag
    // tries to read a frame.
    stateGlobal(f.instance()).windowId = window;
    f.press(1, 10, 10);
    f.move(1, 20, 10);
    f.fixture.scheduler->runUntilIdle();
    EXPECT_FALSE(f.input().currentWindowFrame);
    EXPECT_TRUE(log.mentions("Failed to get frame of window " + std::to_string(window) + ", it may be hidden"));

    f.fixture.host.multi.windows[window].unreadableFrame = false;
    f.fixture.host.multi.windows[window].hidden = false;
    // Making the frame readable is not enough by itself; a new press and move start another drag,
    // and the frame is read again for it.
    f.press(1, 10, 10);
    f.move(1, 20, 10);
    f.fixture.scheduler->runUntilIdle();
    EXPECT_EQ(f.input().currentWindowFrame, QRectF(0, 0, 800, 600));
    // The widget is destroyed before the fixture, whose host was given its address, so it has to
    // be detached while it still exists.
    f.fixture.host.multi.detach(window);
}

TEST(MouseInput, ViewHandlersIgnoreWhatIsNotTheirs)
{
    struct Case
    {
        const char* name;
        std::function<void(Pointer&)> arrange;
        PointerKind kind;
    };
    const std::vector<Case> cases = {
        {"a touch pointer", [](Pointer&) {}, PointerKind::touch},
        {"a stylus", [](Pointer&) {}, PointerKind::stylus},
        {"view-only", [](Pointer& f) { f.root->ffiModel.viewOnly = true; }, PointerKind::mouse},
        {"camera", [](Pointer& f) { f.root->connType = helpers::ConnType::ViewCamera; }, PointerKind::mouse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer f;
        c.arrange(f);
        PointerEvent event = mouse(1, 10, 10);
        event.kind = c.kind;
        f.input().onPointDownImage(event);
        f.input().onPointMoveImage(event);
        // The same event serves for the release, with the mask cleared as a real button-up would
        // have it.
        event.buttons = 0;
        f.input().onPointUpImage(event);
        EXPECT_TRUE(f.sent().empty());
    }
    // A view-only session that shows its own pointer still moves it.
    Pointer f;
    f.root->ffiModel.viewOnly = true;
    f.root->ffiModel.showMyCursor = true;
    f.press(1, 10, 10);
    // The two messages are the move to the point and the press itself.
    EXPECT_EQ(f.sent().size(), 2u);
}

TEST(MouseInput, TapsMovesAndTheMobileButtons)
{
    Pointer f;
    // The id is set because the wheel message carries it, unlike the tap and move messages.
    f.root->id = "987654321";
    f.input().ctrl = true;
    f.run(f.input().tap(MouseButtons::left));
    f.run(f.input().moveMouse(12.9, 7.2));
    f.run(f.input().scroll(-3));
    f.run(f.input().onMobileHome());
    EXPECT_EQ(f.sent(), (std::vector<std::string>{
                            R"({"type":"down","buttons":"left","ctrl":"true"})",
                            R"({"type":"up","buttons":"left","ctrl":"true"})",
                            R"({"x":"12","y":"7","ctrl":"true"})",
                            R"({"id":"987654321","type":"wheel","y":"-3","ctrl":"true"})",
                            R"({"type":"down","buttons":"wheel","ctrl":"true"})",
                            R"({"type":"up","buttons":"wheel","ctrl":"true"})",
                        }));
    // Control is cleared so that the texts compared below end right after the button.
    f.input().ctrl = false;

    struct Case
    {
        std::string version;
        const char* button;
    };
    // Peers from 1.3.8 on get the "back" button; an older or unknown version gets a right click
    // instead. Only the first message is compared, since the release uses the same button.
    for (const Case& c : std::vector<Case>{{"1.3.7", "right"}, {"", "right"}, {"1.3.8", "back"}, {"1.4.6", "back"}}) {
        f.clearCalls();
        f.root->ffiModel.pi().version = c.version;
        f.run(f.input().onMobileBack());
        EXPECT_EQ(f.sent().front(), std::string(R"({"type":"down","buttons":")") + c.button + R"("})") << c.version;
    }

    f.clearCalls();
    // Spawned and not run to idle, to see the wheel button still down after 499 ms and released at
    // 500.
    f.instance().spawn(f.input().onMobileApps());
    f.fixture.scheduler->advance(499);
    EXPECT_EQ(f.sent().size(), 1u);
    f.fixture.scheduler->advance(1);
    EXPECT_EQ(f.sent().back(), R"({"type":"up","buttons":"wheel"})");

    f.clearCalls();
    f.root->ffiModel.permissions["keyboard"] = false;
    f.run(f.input().tap(MouseButtons::left));
    f.run(f.input().moveMouse(1, 1));
    f.run(f.input().scroll(1));
    EXPECT_EQ(f.sent(), std::vector<std::string>{R"({"id":"987654321","type":"wheel","y":"1"})"})
        << "only the scroll goes without the keyboard permission";
}

TEST(MouseInput, TheFirstPressAfterEnteringRefreshesThePosition)
{
    Pointer f;
    f.input().enterOrLeave(true);
    ASSERT_FALSE(f.input().pointerMovedSinceEnter);
    // No move has come since the view was entered, so the press first makes its own position the
    // last one; otherwise canvas and local cursor would still stand where an earlier visit left
    // them.
    auto processed = f.input().processEventToPeer({{"buttons", 1}, {"type", "mousedown"}}, QPointF(40, 30));
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->dump(), R"({"buttons":"left","type":"down","x":"0","y":"0"})");
    EXPECT_EQ(f.input().lastPointerPosition, QPointF(40, 30));
    EXPECT_TRUE(f.input().pointerMovedSinceEnter) << "refreshMousePos moved there first";
    EXPECT_TRUE(f.sent().empty()) << "processEventToPeer sends nothing";

    testing::LogCapture log;
    // The mask is expected as a number. A text in its place is logged and gives an empty button
    // name, but the event is still mapped; an unknown type, as in the wheel case below, gives
    // none.
    auto odd = f.input().processEventToPeer({{"buttons", "left"}, {"type", "mouseup"}}, QPointF(40, 30));
    ASSERT_TRUE(odd);
    EXPECT_EQ((*odd)["buttons"], "");
    EXPECT_TRUE(log.mentions("[InputModel] processEventToPeer: unexpected buttons type: string, value: \"left\""));
    EXPECT_FALSE(f.input().processEventToPeer({{"buttons", 1}, {"type", "wheel"}}, QPointF(40, 30)));
    // The position 1921 is 2 px past the last column and snaps back to 1919. The result is handed
    // to the caller and not sent.
    auto edge = f.input().tryMoveEdgeOnExit(QPointF(1921, 30));
    ASSERT_TRUE(edge);
    EXPECT_EQ((*edge)["x"], "1919");
}

} // namespace
} // namespace ui
