#include "ffi.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <platform_ffi.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::InstanceFixture;
using testing::LogCapture;

constexpr const char* kPeer = "987654321";

// A peer info with displays of 4 × 2 pixels side by side, the first at (100, 50).
std::string peerInfo(int displays = 1, int current = 0)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null. With two
    // displays the origins are (100, 50) and (104, 50). The list goes into the event as text, as
    // "resolutions" does.
    Json list = Json::array();
    for (int i = 0; i < displays; ++i) {
        list.push_back({{"x", 100 + 4 * i}, {"y", 50}, {"width", 4}, {"height", 2}});
    }
    return Json{{"name", "peer_info"},
                {"platform", "Mac OS"},
                {"current_display", std::to_string(current)},
                {"displays", list.dump()},
                {"resolutions", "[]"}}
        .dump();
}

// One 4 × 2 frame: eight pixels of four bytes, 32 in all, in the order blue, green, red, alpha.
// The blue value marks a frame, so a test can tell from an image which buffer it was made from.
std::vector<std::uint8_t> frameBytes(std::uint8_t blue = 200)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.insert(bytes.end(), {blue, 0, 0, 255});
    }
    return bytes;
}

// Counts what the root passes to a terminal's handler. It is registered by reference, so the test
// reads the counts on its own object.
struct TerminalProbe : TerminalResponseHandler
{
    void handleTerminalResponse(const nlohmann::ordered_json&) override { ++responses; }
    void onReady() override { ++readies; }
    void dispose() override { ++disposals; }
    int responses = 0;
    int readies = 0;
    int disposals = 0;
};

// Owns an instance and one root that is not yet started. The posting helpers finish by running the
// scheduler until idle, so a test can check results right after them; tests that need work half
// done post to the core directly.
class SessionFixture
{
public:
    SessionFixture() { fixture.init("main"); }

    UiInstance& instance() { return *fixture.instance; }
    // Reads the id through the root, so a test that drops the root has to take the id beforehand.
    std::string session() const { return root->sessionId.toString(); }
    // The port of the newest session stream.
    std::int64_t port(const char* symbol = "wire_session_start") const
    {
        // A root that never got as far as listening has no stream, and the port is then 0.
        auto ports = standin_core::streamPorts(symbol);
        return ports.empty() ? 0 : ports.back();
    }
    void run() { fixture.scheduler->runUntilIdle(); }
    void post(const std::string& json)
    {
        standin_core::postEvent(port(), json);
        run();
    }
    // The frame is set before its notice, because the notice makes the model ask for the frame's
    // size. A notice with no frame behind it is a case of its own, tested further down.
    void postFrame(int display, std::vector<std::uint8_t> bytes = frameBytes())
    {
        standin_core::setFrame(session(), display, std::move(bytes));
        standin_core::postRgba(port(), display);
        run();
    }
    standin_core::FrameCounts counts(int display) const { return standin_core::frameCounts(session(), display); }
    void close(bool closeSession = true)
    {
        // Closing is a coroutine with core calls in it: it is spawned on the instance and then run
        // to its end, so callers see the finished state.
        instance().spawn(root->close(closeSession));
        run();
    }
    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const auto& call : fixture.core.calls()) {
            // The bracket belongs to the match. Without it "sessionStart" would also collect the
            // calls of "sessionStartWithDisplays".
            if (call.starts_with(method + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // Position of the first call with this prefix, or the number of calls when there is none. An
    // order check with a missing second call would therefore still pass, so that call has to be
    // checked separately.
    std::size_t indexOf(const std::string& prefix) const
    {
        const auto calls = fixture.core.calls();
        auto it = std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.starts_with(prefix); });
        return std::size_t(it - calls.begin());
    }

    // Declared before the root because the root is created from its instance; on the way out the
    // root goes first and the instance outlives it.
    InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

// When several flags are set the first in a fixed order wins: file transfer before camera, camera
// before port forward. RDP yields the PortForward type. Just a remote desktop hands the peer id to
// the canvas and cursor models; the root's own id is set for all types.
TEST(SessionRoot, ConnectionTypeFollowsTheFirstFlagInItsOrder)
{
    using helpers::ConnType;
    struct Case
    {
        const char* name;
        SessionStart options;
        ConnType type;
    };
    // Builds start options inside the table, setting just the named flags and leaving the others
    // at their defaults.
    auto with = [](auto set) {
        SessionStart s;
        set(s);
        return s;
    };
    const Case cases[] = {
        {"none", {}, ConnType::RemoteDesktop},
        {"file transfer and camera", with([](auto& s) { s.isFileTransfer = s.isViewCamera = true; }),
         ConnType::FileTransfer},
        {"camera and port forward", with([](auto& s) { s.isViewCamera = s.isPortForward = true; }),
         ConnType::ViewCamera},
        {"RDP", with([](auto& s) { s.isRdp = true; }), ConnType::PortForward},
        {"terminal", with([](auto& s) { s.isTerminal = true; }), ConnType::Terminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        ASSERT_TRUE(f.root->start(kPeer, c.options));
        EXPECT_EQ(f.root->connType, c.type);
        const bool remoteDesktop = c.type == ConnType::RemoteDesktop;
        EXPECT_EQ(f.root->canvasModel.id, remoteDesktop ? kPeer : "");
        EXPECT_EQ(f.root->cursorModel.peerId, remoteDesktop ? kPeer : "");
        EXPECT_EQ(f.root->id, kPeer);
        EXPECT_FALSE(f.root->closed);
    }
}

// Which core calls a start makes depends on tabWindowId, display and displays. Without a window id
// the session is added as new; with one it is a moved session, which is added as an existing one
// or, with no display given, not at all.
TEST(SessionRoot, AddingTheSessionInTheCore)
{
    const auto sid = [](SessionFixture& f) { return f.session(); };
    {
        SCOPED_TRACE("a new session with its twelve arguments");
        SessionFixture f;
        SessionStart options;
        options.session.password = "pw";
        options.session.forceRelay = true;
        options.connToken = "token";
        options.switchUuid = "uuid";
        options.session.isSharedPassword = true;
        ASSERT_TRUE(f.root->start(kPeer, options));
        // After session and peer come the five connection flags, all false here, then the switch
        // id, forced relay, the password, the shared-password flag and the token.
        EXPECT_EQ(f.callsOf("sessionAddSync"),
                  std::vector<std::string>{"sessionAddSync(" + sid(f) + ", " + kPeer +
                                           ", false, false, false, false, false, uuid, true, pw, true, token)"});
        EXPECT_EQ(f.callsOf("sessionStart"), std::vector<std::string>{"sessionStart(" + sid(f) + ", " + kPeer + ")"});
        // The defaults side by side: switch id and password that are not set arrive as empty text,
        // a token that is not set arrives as null.
        SessionFixture bare;
        ASSERT_TRUE(bare.root->start(kPeer));
        EXPECT_EQ(bare.callsOf("sessionAddSync"),
                  std::vector<std::string>{"sessionAddSync(" + sid(bare) + ", " + kPeer +
                                           ", false, false, false, false, false, , false, , false, null)"});
    }
    {
        SCOPED_TRACE("moved with a display but no displays: nothing starts");
        SessionFixture f;
        LogCapture logs;
        SessionStart options;
        options.session.tabWindowId = 4;
        options.session.display = 1;
        // The start itself reports success although nothing was added: the case is logged, no
        // stream is started and the id stays empty.
        ASSERT_TRUE(f.root->start(kPeer, options));
        EXPECT_EQ(logs.count(std::string("Unreachable, failed to add existed session to ") + kPeer +
                             ", the displays is null while display is 1"),
                  1u);
        EXPECT_TRUE(f.callsOf("sessionAddExistedSync").empty());
        EXPECT_TRUE(f.callsOf("sessionStart").empty());
        EXPECT_EQ(f.root->id, "");
    }
    {
        SCOPED_TRACE("a failed existed-session add");
        SessionFixture f;
        LogCapture logs;
        // Any text in the answer is an error message. It is logged after the peer's id, and the
        // start stops there, again without returning an error.
        f.fixture.core.answer("sessionAddExistedSync", "no such session");
        SessionStart options;
        options.session.tabWindowId = 4;
        options.session.display = 0;
        options.session.displays = std::vector<std::int32_t>{0};
        ASSERT_TRUE(f.root->start(kPeer, options));
        EXPECT_EQ(
            logs.count(std::string("Unreachable, failed to add existed session to ") + kPeer + ", no such session"),
            1u);
        EXPECT_TRUE(f.callsOf("sessionStartWithDisplays").empty());
        EXPECT_TRUE(f.callsOf("sessionStart").empty());
    }
    {
        SCOPED_TRACE("a moved session with its displays");
        SessionFixture f;
        SessionStart options;
        options.session.tabWindowId = 4;
        options.session.display = 1;
        options.session.displays = std::vector<std::int32_t>{0, 1};
        ASSERT_TRUE(f.root->start(kPeer, options));
        EXPECT_EQ(f.callsOf("sessionAddExistedSync"),
                  std::vector<std::string>{std::string("sessionAddExistedSync(") + kPeer + ", " + sid(f) +
                                           ", [0, 1], false)"});
        // The display list goes to both calls. The single display, 1, becomes the current one in
        // the peer information and in the texture model, without waiting for an event.
        EXPECT_EQ(f.callsOf("sessionStartWithDisplays"),
                  std::vector<std::string>{"sessionStartWithDisplays(" + sid(f) + ", " + kPeer + ", [0, 1])"});
        EXPECT_EQ(f.root->ffiModel.pi().currentDisplay, 1);
        EXPECT_EQ(f.root->textureModel.currentDisplay, 1);
        EXPECT_TRUE(f.callsOf("sessionAddSync").empty());
    }
    {
        SCOPED_TRACE("taken over without a display: no add, only the stream");
        SessionFixture f;
        SessionStart options;
        options.session.tabWindowId = 4;
        // With the window id alone the plain sessionStart is used, as for a new session, but
        // neither way of adding runs before it.
        ASSERT_TRUE(f.root->start(kPeer, options));
        EXPECT_TRUE(f.callsOf("sessionAddSync").empty());
        EXPECT_TRUE(f.callsOf("sessionAddExistedSync").empty());
        EXPECT_EQ(f.callsOf("sessionStart"), std::vector<std::string>{"sessionStart(" + sid(f) + ", " + kPeer + ")"});
    }
}

// Both calls are made before the root listens to its stream. A failure in either comes back from
// start with the core's message, and leaves no stream and no id behind.
TEST(SessionRoot, AFailingSynchronousCallComesBackAndNoStreamIsListenedTo)
{
    for (const char* failing : {"sessionAddSync", "mainHasGpuTextureRender"}) {
        SCOPED_TRACE(failing);
        SessionFixture f;
        f.fixture.core.fail(failing, "core says no");
        auto started = f.root->start(kPeer);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, "core says no");
        EXPECT_TRUE(standin_core::streamPorts("wire_session_start").empty());
        EXPECT_EQ(f.root->id, "");
    }
}

// The question whether the core renders GPU textures is put once, though three such textures
// arrive. Without support each is logged and dropped.
TEST(SessionRoot, GpuTexturesAreAskedOnceAndUnsupportedOnesIgnored)
{
    for (bool gpuRenders : {false, true}) {
        SCOPED_TRACE(gpuRenders ? "the core renders GPU textures" : "it does not");
        SessionFixture f;
        f.fixture.core.answer("mainHasGpuTextureRender", gpuRenders);
        ASSERT_TRUE(f.root->start(kPeer));
        LogCapture logs;
        for (int i = 0; i < 3; ++i) {
            standin_core::postTexture(f.port(), 0, true);
        }
        // A texture that is not a GPU one is accepted in both rounds. That is why
        // waitForFirstImage ends up false even when the three before it were ignored.
        standin_core::postTexture(f.port(), 1, false);
        f.run();
        EXPECT_EQ(f.fixture.core.callCount("mainHasGpuTextureRender"), 1u);
        EXPECT_EQ(logs.count("EventToUI_Texture display:0, gpuTexture:true"), 3u);
        EXPECT_EQ(logs.count("EventToUI_Texture display:1, gpuTexture:false"), 1u);
        EXPECT_EQ(logs.count("the gpuTexture is not supported."), gpuRenders ? 0u : 3u);
        EXPECT_FALSE(f.root->ffiModel.waitForFirstImage.get()) << "an accepted texture is a first frame";
    }
}

// Feeds the stream text that is no event, a notice without a frame, and then items after the
// close. The rule under test is that a frame notice ends in one release even when nothing is done
// with the frame.
TEST(SessionRoot, BadItemsAndItemsAfterClose)
{
    SessionFixture f;
    ASSERT_TRUE(f.root->start(kPeer));
    LogCapture logs;
    f.post("{\"name\":");
    // Valid JSON, but not an object, so it fails like the broken text before it. Its text may
    // appear in the log, while that of the broken login below may not, as it holds a password.
    f.post("[1,2]");
    f.post("{\"name\":\"login\",\"password\":\"hunter22\",");
    EXPECT_EQ(logs.countPrefix("json.decode fail1(): "), 3u);
    EXPECT_TRUE(logs.mentions(", [1,2]")) << "the text follows the error";
    EXPECT_FALSE(logs.mentions("hunter22")) << "a broken event's secret stays out of the log";

    // A frame the core cannot hand over is released at once, unread.
    standin_core::postRgba(f.port(), 0);
    f.run();
    // The size query finds no frame, so no bytes are fetched, yet the release is still made.
    EXPECT_EQ(f.counts(0).sizeQueries, 1);
    EXPECT_EQ(f.counts(0).gets, 0);
    EXPECT_EQ(f.counts(0).nexts, 1);

    // A bare word and not JSON: it ends the event loop and marks the root closed.
    f.post("close");
    EXPECT_TRUE(f.root->closed);
    EXPECT_EQ(logs.count("Exit session event loop"), 1u);
    logs.clear();
    f.post(peerInfo());
    standin_core::postTexture(f.port(), 0, false);
    // Display 1 has had no frame so far, so its counts show just what happens after the close.
    f.postFrame(1);
    EXPECT_FALSE(f.root->ffiModel.pi().isSet.get()) << "events are ignored";
    EXPECT_EQ(logs.countPrefix("EventToUI_Texture"), 0u) << "textures too";
    EXPECT_EQ(f.counts(1).gets, 0) << "a frame is not read";
    EXPECT_EQ(f.counts(1).nexts, 1) << "but released: the core holds its buffer until then";
    EXPECT_FALSE(f.root->imageModel.image());
}

// The canvas option as a reader on the other side sees it: python3's json.
std::string pythonReads(const std::string& json)
{
    // The text is put between single quotes for the shell, so it must not contain one itself. The
    // script prints each key with its Python type, which shows whether a number was written as
    // 30.0 or as 30.
    const std::string command = "printf '%s' '" + json +
                                "' | python3 -c \"import json,sys; d=json.loads(sys.stdin.read()); "
                                "print(' '.join(k + ':' + type(v).__name__ for k, v in d.items()))\"";
    // If the pipe can't be opened the loop is skipped and the empty result fails the caller's
    // comparison.
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    if (pipe) {
        ::pclose(pipe);
    }
    return out;
}

// A close after a first frame: the canvas state is saved while the session still exists, then the
// session is closed and the models are reset. The set-up gives each model a value that differs
// from its reset state, so a skipped reset would be seen.
TEST(SessionRoot, CloseInItsOrder)
{
    SessionFixture f;
    ASSERT_TRUE(f.root->start(kPeer));
    f.post(peerInfo());
    // The frame is needed for the canvas to be saved at all; the next test shows a close without
    // one.
    f.postFrame(0);
    ASSERT_TRUE(f.root->imageModel.image());
    TerminalProbe terminal;
    f.root->registerTerminalModel(3, terminal);
    // The cursor is saved relative to the display, whose origin is (100, 50): 130 - 100 gives 30
    // and 70 - 50 gives 20. The canvas position is saved as it stands.
    f.root->cursorModel.x = 130;
    f.root->cursorModel.y = 70;
    f.root->canvasModel.x = 12;
    f.root->canvasModel.y = -4.5;
    f.root->canvasModel.scale = 2;
    // The spies and the log start after the set-up, so they count what the close causes and
    // nothing before it.
    QSignalSpy chat(&f.root->chatModel, &RxBase::changed);
    QSignalSpy image(&f.root->imageModel, &RxBase::changed);
    LogCapture logs;
    f.close();

    // The expected text fixes key order and number format: whole values keep their .0, while
    // currentDisplay is written as an integer.
    const std::string canvas = "{\"xCursor\":30.0,\"yCursor\":20.0,\"xCanvas\":12.0,\"yCanvas\":-4.5,\"scale\":2.0,"
                               "\"currentDisplay\":0}";
    EXPECT_EQ(f.callsOf("sessionSetUiOption"),
              std::vector<std::string>{"sessionSetUiOption(" + f.session() + ", canvas, " + canvas + ")"});
    EXPECT_LT(f.indexOf("sessionSetUiOption"), f.indexOf("sessionClose")) << "the canvas is written first";
    // The order check above needs this one beside it, since it would also pass with no
    // sessionClose at all.
    EXPECT_EQ(f.callsOf("sessionClose"), std::vector<std::string>{"sessionClose(" + f.session() + ")"});
    EXPECT_EQ(pythonReads(canvas), "xCursor:float yCursor:float xCanvas:float yCanvas:float scale:float "
                                   "currentDisplay:int\n");
    EXPECT_EQ(chat.count(), 1);
    EXPECT_EQ(terminal.disposals, 1);
    EXPECT_FALSE(f.root->hasTerminalModel(3));
    EXPECT_FALSE(f.root->imageModel.image());
    EXPECT_EQ(image.count(), 0) << "the image is dropped without a notice";
    // The origin was 100 and the scale 2 before the close; 0 and 1 are the reset values.
    EXPECT_EQ(f.root->cursorModel.displayOriginX, 0);
    EXPECT_EQ(f.root->canvasModel.scale, 1);
    EXPECT_FALSE(f.root->ffiModel.pi().isSet.get());
    EXPECT_EQ(logs.count(std::string("model ") + kPeer + " closed"), 1u);
    EXPECT_EQ(f.root->id, "");
    EXPECT_TRUE(f.root->closed);
}

// Two closes that leave out one step each. Before a first frame there is no canvas to save, but
// the session is closed; with closeSession false the canvas is saved and the models are cleared,
// while the core's session stays open.
TEST(SessionRoot, CloseBeforeTheFirstFrameAndWithoutEndingTheSession)
{
    {
        SCOPED_TRACE("before the first frame");
        SessionFixture f;
        ASSERT_TRUE(f.root->start(kPeer));
        f.close();
        EXPECT_TRUE(f.callsOf("sessionSetUiOption").empty()) << "no canvas without a frame";
        EXPECT_EQ(f.callsOf("sessionClose").size(), 1u);
    }
    {
        SCOPED_TRACE("closeSession false");
        SessionFixture f;
        ASSERT_TRUE(f.root->start(kPeer));
        f.post(peerInfo());
        f.postFrame(0);
        f.close(false);
        EXPECT_TRUE(f.callsOf("sessionClose").empty()) << "the core session stays open";
        EXPECT_EQ(f.callsOf("sessionSetUiOption").size(), 1u);
        EXPECT_FALSE(f.root->imageModel.image());
        EXPECT_FALSE(f.root->ffiModel.pi().isSet.get());
        EXPECT_EQ(f.root->id, "");
    }
}

// Routing goes by terminal_id. A response for an id that was never registered, or is no longer, is
// dropped and doesn't go to another terminal.
TEST(SessionRoot, TerminalResponsesReachOnlyTheirModel)
{
    SessionFixture f;
    TerminalProbe one;
    TerminalProbe two;
    LogCapture logs;
    f.root->registerTerminalModel(1, one);
    f.root->registerTerminalModel(2, two);
    f.root->routeTerminalResponse({{"name", "terminal_response"}, {"terminal_id", 2}});
    f.root->routeTerminalResponse({{"name", "terminal_response"}, {"terminal_id", 9}});
    EXPECT_EQ(one.responses, 0);
    EXPECT_EQ(two.responses, 1) << "an unknown id does nothing";
    f.root->unregisterTerminalModel(2);
    f.root->routeTerminalResponse({{"name", "terminal_response"}, {"terminal_id", 2}});
    EXPECT_EQ(two.responses, 1);
    EXPECT_EQ(logs.count("[FFI] Registering terminal model for terminal 1"), 1u);
    EXPECT_EQ(logs.count("[FFI] Unregistering terminal model for terminal 2"), 1u);
}

TEST(SessionRoot, LoginAndTwoFactorGoWithTheSessionTheyAreGiven)
{
    SessionFixture f;
    // A random id that is not the root's own, so a call that used the root's session would show up
    // in the comparison.
    const auto other = bridge::SessionId::randomV4();
    f.root->login("admin", "os secret", other, "peer secret", true);
    f.root->send2FA(other, "123456", false);
    f.run();
    EXPECT_EQ(f.callsOf("sessionLogin"),
              std::vector<std::string>{"sessionLogin(" + other.toString() + ", admin, os secret, peer secret, true)"});
    EXPECT_EQ(f.callsOf("sessionSend2Fa"),
              std::vector<std::string>{"sessionSend2Fa(" + other.toString() + ", 123456, false)"});
}

// Types may share a tag: a remote desktop and a camera view of the same peer both use the bare id,
// port forward and RDP both use "pf_". File transfer and terminal have a prefix of their own.
TEST(SessionRoot, RegistryTags)
{
    using helpers::ConnType;
    const std::pair<ConnType, const char*> tags[] = {
        {ConnType::RemoteDesktop, "42"},  {ConnType::ViewCamera, "42"}, {ConnType::FileTransfer, "ft_42"},
        {ConnType::PortForward, "pf_42"}, {ConnType::Rdp, "pf_42"},     {ConnType::Terminal, "terminal_42"},
    };
    for (const auto& [type, tag] : tags) {
        EXPECT_EQ(sessionRootTag(type, "42"), tag) << helpers::connTypeText(type);
    }
}

// The first frame triggers work that the second must not repeat: calling the callbacks with the
// peer's id, and switching to the monitor that waits to be restored.
TEST(SessionRoot, FirstFrameWorkRunsOnceAndCallsTheCallbacks)
{
    SessionFixture f;
    std::vector<std::string> called;
    f.root->imageModel.callbacksOnFirstImage.push_back([&](const std::string& peer) { called.push_back(peer); });
    ASSERT_TRUE(f.root->start(kPeer));
    f.post(peerInfo(2));
    // The restore names display 1, which is why the peer information above has two displays. After
    // the switch the value is empty again.
    f.root->ffiModel.pendingMonitorRestore = 1;
    f.postFrame(0);
    f.postFrame(0);
    EXPECT_EQ(called, std::vector<std::string>{kPeer});
    EXPECT_FALSE(f.root->ffiModel.waitForImageDialogShown.get());
    EXPECT_EQ(f.callsOf("sessionSwitchDisplay"),
              std::vector<std::string>{"sessionSwitchDisplay(true, " + f.root->sessionId.toString() + ", [1])"});
    EXPECT_FALSE(f.root->ffiModel.pendingMonitorRestore);
}

// Drops the root while a frame is still being decoded. The decode may finish, but it must not keep
// the root alive, and the frame still has to be released exactly once.
TEST(SessionRoot, AModelOutlivingItsRootDoesNothing)
{
    SessionFixture f;
    ASSERT_TRUE(f.root->start(kPeer));
    f.post(peerInfo());
    // Session id and port are read now, because the fixture's helper for the id goes through the
    // root that is about to go.
    const std::string session = f.session();
    const std::int64_t port = f.port();
    auto& instance = f.instance();
    bool decoded = false;
    f.root->imageModel.decoder = [&](std::span<const std::uint8_t> pixels, int width,
                                     int height) -> Task<std::optional<QImage>> {
        // Ten milliseconds of virtual time hold the decode open, so that the root can be dropped
        // in the middle of it.
        co_await instance.delay(10);
        decoded = true;
        co_return decodeImageFromPixels(pixels, width, height, PixelFormat::bgra8888);
    };
    standin_core::setFrame(session, 0, frameBytes());
    standin_core::postRgba(port, 0);
    // Starts the work that is due without moving the clock on; the decode then waits for its
    // delay.
    f.fixture.scheduler->runPending();
    std::weak_ptr<FFI> weak = f.root;
    f.root.reset();
    EXPECT_TRUE(weak.expired()) << "no task keeps the root alive";
    // Twenty milliseconds are enough for the 10 ms delay to end and for the rest of the frame's
    // work to run without its root.
    f.fixture.scheduler->advance(20);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(standin_core::frameCounts(session, 0).nexts, 1) << "the frame is still released once";
    EXPECT_FALSE(standin_core::postEvent(port, peerInfo())) << "the stream closed with its root";
}

// Two displays, four core threads, events between the frames: each frame notice ends in one
// release, and no frame is read after its release (a released buffer is poisoned).
TEST(FrameExactlyOnce, TwoDisplaysFourThreadsEventsInterleaved)
{
    SessionFixture f;
    ASSERT_TRUE(f.root->start(kPeer));
    f.post(peerInfo(2));
    ASSERT_EQ(f.root->ffiModel.pi().displaysCount.get(), 2);
    // The first image is in place: its set-up waits for the canvas's core calls, and a notice
    // arriving meanwhile would read the held frame a second time.
    const auto first = frameBytes(10);
    // Sets the image directly, without a frame notice, so the counts at the end hold just the
    // notices of the rounds below.
    f.instance().spawn(f.root->imageModel.update(decodeImageFromPixels(first, 4, 2, PixelFormat::bgra8888)));
    f.run();
    ASSERT_TRUE(f.root->imageModel.image());
    standin_core::setCoreThreads(4);
    std::vector<QImage> seen;
    QObject::connect(&f.root->imageModel, &RxBase::changed, [&] {
        // The model also signals a change when it has no image, so the hook keeps just real ones.
        // They are checked after the rounds.
        if (f.root->imageModel.image()) {
            seen.push_back(*f.root->imageModel.image());
        }
    });
    int notices[2] = {0, 0};
    for (int round = 0; round < 50; ++round) {
        for (int d = 0; d < 2; ++d) {
            // Both displays get a fresh frame in every round, blue 10 for display 0 and 11 for
            // display 1. With 50 rounds that makes 50 frames for each display.
            standin_core::setFrame(f.session(), std::size_t(d), frameBytes(std::uint8_t(10 + d)));
        }
        // Events from a thread of their own while display 0 and display 1 get two notices each
        // from four threads at once: a notice of a frame already released is released at once,
        // unread.
        std::thread events([port = f.port()] {
            // The port was read on the test's thread and captured by value, so this thread doesn't
            // touch the fixture.
            for (int i = 0; i < 8; ++i) {
                standin_core::postEvent(port, R"({"name":"update_quality_status"})");
            }
        });
        const std::size_t accepted =
            standin_core::postRgbaBurst(f.port(), 0, 2) + standin_core::postRgbaBurst(f.port(), 0, 2);
        // Joined before the assertion: a failed ASSERT returns from the test, and destroying a
        // thread that is still joinable would end the whole program.
        events.join();
        ASSERT_EQ(accepted, 4u) << "round " << round;
        // Each burst sends one notice per display, so two bursts make four notices, two for each
        // display. After 50 rounds the tally is 100 per display.
        notices[0] += 2;
        notices[1] += 2;
        f.run();
    }
    standin_core::drain();
    f.run();
    for (int d = 0; d < 2; ++d) {
        const auto counts = f.counts(d);
        // For each display 100 size queries and 100 releases face 50 reads: of the two notices in
        // a round one finds the frame ready, the other finds it already released.
        EXPECT_EQ(counts.sizeQueries, notices[d]) << d;
        EXPECT_EQ(counts.nexts, notices[d]) << "one release per notice, display " << d;
        EXPECT_EQ(counts.gets, 50) << "each frame read once, while it was ready";
    }
    // Without this check the loop below would pass with no image at all.
    ASSERT_FALSE(seen.empty());
    for (const auto& image : seen) {
        const QRgb pixel = image.pixel(0, 0);
        EXPECT_NE(qBlue(pixel), standin_core::kPoison) << "no image was made from a released buffer";
        // Blue 10 or 11 are the values written above, so any other would mean an image made from
        // mixed or foreign bytes.
        EXPECT_TRUE(qBlue(pixel) == 10 || qBlue(pixel) == 11);
    }
    EXPECT_TRUE(standin_core::faults().empty());
}

} // namespace
} // namespace ui
