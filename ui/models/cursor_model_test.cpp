/*
 * Checks the cursor model from the outside: peer events go in as JSON text through the core's
 * session port, and the results are read from the model's fields, the core's recorded calls, the
 * fake registry and the log. The Cursor fixture starts a session and fixes the canvas, so that
 * view points and remote points coincide until a test changes position or scale. Work is queued on
 * the fixture's scheduler, so a check is meaningful only after run(), which post() and await()
 * call themselves. Time moves only by advance(), which makes the two-second limit exact.
 */
#include "cursor_model.h"

#include "ffi.h"
#include "shared_states.h"
#include "testing/canvas_fakes.h"

#include <app_harness.h>
#include <control.h>
#include <fake_cursor_registry.h>
#include <input_messages.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeCursorRegistry;
using testing::FakeViewport;
using testing::LogCapture;

// The session is started under this id, so it is also the first part of the native cursor keys and
// the name under which the moved state is found.
constexpr const char* kPeer = "987654321";

// One display of 2000 × 1000 at (0, 0).
std::string peerInfo()
{
    // The list goes into the event as dumped text, not as a nested array, hence the second dump()
    // below.
    const Json displays = Json::array({{{"x", 0}, {"y", 0}, {"width", 2000}, {"height", 1000}}});
    return Json{{"name", "peer_info"},
                {"platform", "Mac OS"},
                {"current_display", "0"},
                {"displays", displays.dump()},
                {"resolutions", "[]"}}
        .dump();
}

// A width × height picture whose bytes count up, so that any reordering shows.
Json cursorEvent(const std::string& id, int width, int height, double hotx = 0, double hoty = 0)
{
    // 251 keeps the values within a byte and is no multiple of a row's length, so swapped rows
    // show as well as swapped channels: at 32 × 32 a row has 128 bytes, and the second row starts
    // at 128, the third at 256 % 251 = 5.
    Json colors = Json::array();
    for (int i = 0; i < width * height * 4; ++i) {
        colors.push_back(i % 251);
    }
    // Sizes and hot spots travel as text, a hot spot of 4 as "4.000000"; only the colours are a
    // real array.
    return Json{{"name", "cursor_data"},
                {"id", id},
                {"hotx", std::to_string(hotx)},
                {"hoty", std::to_string(hoty)},
                {"width", std::to_string(width)},
                {"height", std::to_string(height)},
                {"colors", colors}};
}

// A remote-desktop session on the stand-in core, its view 1000 × 500 at scale 1, with a fake
// custom-cursor facility.
class Cursor
{
public:
    // The order matters: the fake registry and the viewport are in place before the session
    // starts, the peer info makes the display known before its frame arrives, and the frame holds
    // 2000 × 1000 × 4 bytes to match it. The canvas is set after the last run(), so nothing queued
    // by the start-up can move it again. Clearing the calls last leaves the tests only their own
    // mouse messages.
    Cursor()
    {
        fixture.init("main");
        fixture.instance->registry().put<CursorRegistry>({}, registry, true);
        root->canvasModel.attachViewport(&viewport);
        EXPECT_TRUE(root->start(kPeer));
        run();
        post(peerInfo());
        standin_core::setFrame(root->sessionId.toString(), 0, std::vector<std::uint8_t>(2000 * 1000 * 4, 0));
        standin_core::postRgba(port(), 0);
        run();
        root->canvasModel.x = 0;
        root->canvasModel.y = 0;
        root->canvasModel.scale = 1;
        fixture.core.clearCalls();
    }
    // The canvas model was given the address of a member of this fixture, while root is shared and
    // may have other owners; the pointer is withdrawn while the viewport still exists.
    ~Cursor() { root->canvasModel.attachViewport(nullptr); }

    CursorModel& cursor() { return root->cursorModel; }
    // The port of the session started last; it must not be called before a start, as back() needs
    // a non-empty list.
    std::int64_t port() const { return standin_core::streamPorts("wire_session_start").back(); }
    void run() { fixture.scheduler->runUntilIdle(); }
    void post(const std::string& json)
    {
        standin_core::postEvent(port(), json);
        run();
    }
    // Returns when the scheduler is idle. The clock is not advanced here, so a task that waits for
    // a later time would still be pending.
    void await(Task<void> task)
    {
        fixture.instance->spawn(std::move(task));
        run();
    }
    // Keeps the messages in the order they were sent, for this session only: the prefix contains
    // the session id. The extra 1 cut from the length is the closing bracket of the recorded call.
    std::vector<std::string> mouseMoves() const
    {
        std::vector<std::string> out;
        const std::string prefix = "sessionSendMouse(" + root->sessionId.toString() + ", ";
        for (const auto& call : fixture.core.calls()) {
            if (call.starts_with(prefix)) {
                out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
            }
        }
        return out;
    }
    static std::string moveTo(std::int64_t x, std::int64_t y) { return helpers::absoluteMoveMessage(x, y, {}); }

    // Declared first because root is created from its instance; members are destroyed in reverse,
    // so root is released before the viewport, the registry and the instance.
    testing::InstanceFixture fixture;
    std::shared_ptr<FakeCursorRegistry> registry = std::make_shared<FakeCursorRegistry>();
    FakeViewport viewport{QSizeF(1000, 500)};
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

// The scaled width and height of a key: "987654321_7_120000000_120000000" gives
// "120000000_120000000". The second search starts one before the last underscore, so it finds the
// one before it. If there is none, npos + 1 wraps to 0 and the whole text comes back.
std::string lastParts(const std::string& key)
{
    const auto second = key.rfind('_', key.rfind('_') - 1);
    return key.substr(second + 1);
}

// ImageMagick's reading of a PNG: its RGBA bytes; empty when it is not installed.
std::vector<std::uint8_t> magickRgba(const QByteArray& png)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cursor.png");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(png);
    // Closed before the process starts, so that the buffered bytes are on disk when it reads them.
    file.close();
    QProcess convert;
    convert.start("/usr/bin/convert", {path, "-depth", "8", "rgba:-"});
    // A process that cannot start also ends the wait with false, so a missing program, a timeout
    // of 20 s and a failed conversion all give the empty result.
    if (!convert.waitForFinished(20000) || convert.exitCode() != 0) {
        return {};
    }
    const QByteArray out = convert.readAllStandardOutput();
    return {out.begin(), out.end()};
}

// For a side of 32 px the smallest scale is 12 / 32 = 0.375. The hot spot (4, 6) shrinks with it
// to (1.5, 2.25), and the key holds 12 × 10^7 for both sides.
TEST(RemoteCursor, KeysFollowTheScaleWithTheMinimumSizeAndRegisterOncePerKey)
{
    Cursor f;
    const Json event = cursorEvent("7", 32, 32, 4, 6);
    f.post(event.dump());
    ASSERT_TRUE(f.cursor().cursorDataCache.contains("7"));
    CursorData& data = *f.cursor().cursorDataCache.at("7");

    // The PNG reads back, in another decoder, to the very bytes the peer sent.
    const auto magick = magickRgba(data.data);
    // Without the program the bytes are empty, so the comparison would fail for a reason unrelated
    // to the cursor.
    if (QFile::exists("/usr/bin/convert")) {
        EXPECT_EQ(magick, event["colors"].get<std::vector<std::uint8_t>>());
    }

    const std::string small = data.updateGetKey(0.25);
    EXPECT_EQ(data.scale, 0.375) << "8 px would be below 12";
    EXPECT_EQ(lastParts(small), "120000000_120000000");
    EXPECT_EQ(small, std::string(kPeer) + "_7_120000000_120000000");
    EXPECT_EQ(data.hotx, 1.5);
    EXPECT_EQ(data.hoty, 2.25);
    QImage resized;
    ASSERT_TRUE(resized.loadFromData(data.data, "PNG"));
    EXPECT_EQ(resized.size(), QSize(12, 12));
    if (QFile::exists("/usr/bin/convert")) {
        EXPECT_EQ(magickRgba(data.data).size(), 12u * 12u * 4u);
    }

    // The data was last scaled to 12 px. Going back to scale 1 must restore 32 px and the hot spot
    // (4, 6), which works only if scaling starts from the kept original values and not from the
    // last result.
    auto first = buildCursorOfCache(f.cursor(), *f.registry, &data, 1);
    auto second = buildCursorOfCache(f.cursor(), *f.registry, &data, 1);
    ASSERT_EQ(f.registry->registrations.size(), 1u) << "two requests, one registration";
    const auto& reg = f.registry->registrations[0];
    EXPECT_EQ(lastParts(reg.name), "320000000_320000000");
    EXPECT_EQ(reg.width, 32);
    EXPECT_EQ(reg.height, 32);
    EXPECT_EQ(reg.hotx, 4);
    EXPECT_EQ(reg.hoty, 6);
    EXPECT_TRUE(first && second);
    EXPECT_FALSE(buildCursorOfCache(f.cursor(), *f.registry, nullptr, 1)) << "no data defers";

    // The cursor id picks the picture; an id without one keeps the old and warns.
    f.cursor().id = "7";
    // The event is empty: the picture is chosen by the id field, which therefore has to be set
    // before the call.
    f.cursor().updateCursorId({});
    ASSERT_TRUE(f.cursor().image);
    EXPECT_EQ(f.cursor().hotx, 4);
    LogCapture logs;
    f.cursor().id = "9";
    f.cursor().updateCursorId({});
    EXPECT_EQ(logs.count("WARNING: updateCursorId 9, cache is null. without notifyListeners()"), 1u);
    EXPECT_EQ(f.cursor().hotx, 4);
}

TEST(RemoteCursor, PredefinedCursorsAreThirtyTwoPixelsWithTheirHotSpots)
{
    // These objects are shared by the whole process, so the test only reads them.
    const auto& forbidden = preForbiddenCursor();
    const auto& fallback = preDefaultCursor();
    ASSERT_TRUE(forbidden.cursorData && fallback.cursorData);
    EXPECT_EQ(forbidden.cursorData->id, "-2");
    EXPECT_EQ(forbidden.imageData->format(), QImage::Format_RGBA8888) << "the palette picture is converted";
    EXPECT_EQ(QPointF(forbidden.cursorData->hotx, forbidden.cursorData->hoty), QPointF(0, 0));
    EXPECT_EQ(fallback.cursorData->id, "-1");
    EXPECT_EQ(QPointF(fallback.cursorData->hotx, fallback.cursorData->hoty), QPointF(16, 16));
    EXPECT_EQ(QSize(fallback.cursorData->width, fallback.cursorData->height), QSize(32, 32));
    // The blue disc: its centre dot and filling, transparent corners.
    const QImage disc = fallback.cursorData->image;
    EXPECT_EQ(disc.pixelColor(16, 16), QColor(0, 133, 255, 191));
    // Five pixels above the centre, outside the dot: 102 of 255 is 40 % opacity, against about 75
    // % for the dot's 191.
    EXPECT_EQ(disc.pixelColor(16, 11).alpha(), 102);
    EXPECT_EQ(disc.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(forbidden.cursorData->image.pixelColor(19, 9), QColor(216, 30, 6)) << "the ring";
}

// The first position starts the two seconds. At 1999 ms the local user still has the mouse, at
// 2000 ms the peer takes it. Until then lastPeerMouseTime keeps its very low initial value, so the
// protection is off although positions have arrived.
TEST(RemoteCursor, PeerPositionsAfterTheFirstTwoSecondsTakeTheMouse)
{
    Cursor f;
    // Registered under the peer id before any position arrives, so that the last check can find
    // it.
    RemoteCursorMovedState::init(f.fixture.instance->registry(), kPeer);
    auto position = [&](int x, int y) {
        f.post(Json{{"name", "cursor_position"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}}.dump());
    };
    const std::int64_t start = f.fixture.scheduler->nowMs();
    position(10, 20);
    EXPECT_EQ(f.cursor().offset(), QPointF(10, 20));
    EXPECT_TRUE(f.cursor().gotMouseControl);
    f.fixture.scheduler->advance(1999);
    position(11, 21);
    EXPECT_TRUE(f.cursor().gotMouseControl) << "still within the first 2 s";
    EXPECT_FALSE(f.cursor().isPeerControlProtected(f.fixture.scheduler->nowMs()));
    f.fixture.scheduler->advance(1);
    position(12, 22);
    EXPECT_FALSE(f.cursor().gotMouseControl);
    EXPECT_EQ(f.cursor().lastPeerMouseTime, start + 2000);
    EXPECT_TRUE(f.cursor().isPeerControlProtected(f.fixture.scheduler->nowMs()));
    auto moved = RemoteCursorMovedState::find(f.fixture.instance->registry(), kPeer);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->get());
}

// Integers take a faster path than other reals; both must read a text as the real parser does.
TEST(RemoteCursor, PositionTextsReadAsReals)
{
    struct Case
    {
        const char* text;
        double want;
    };
    // "-0" must keep its sign, which an integer cannot hold. 9007199254740993 is 2^53 + 1, which
    // no double represents, and it rounds to 2^53. A leading plus and an empty text are refused
    // like "7x".
    const Case cases[] = {
        {"640", 640}, {"-12", -12},  {"12.5", 12.5},
        {"-0", -0.0}, {"1e3", 1000}, {"9007199254740993", 9007199254740992.0},
        {"7x", 3}, // does not parse: the position stays
        {"", 3},      {"+5", 3},
    };
    Cursor f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Puts x back to 3 first, so that a refused text shows as 3 and not as the result of the
        // case before.
        f.post(Json{{"name", "cursor_position"}, {"x", "3"}, {"y", "3"}}.dump());
        f.post(Json{{"name", "cursor_position"}, {"x", c.text}, {"y", "4"}}.dump());
        EXPECT_EQ(f.cursor().x, c.want);
        // -0.0 compares equal to 0.0, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(f.cursor().x), std::signbit(c.want));
        // y is taken even when x is refused: the two are read independently.
        EXPECT_EQ(f.cursor().y, 4);
    }
}

// The model's cursor goes to origin + 1 on both axes, (101, 51), while the mouse message carries
// the origin itself, (100, 50). With the last argument false neither happens.
TEST(RemoteCursor, TheDisplayOriginPutsTheCursorBesideItAndTheMouseOnIt)
{
    Cursor f;
    f.cursor().updateDisplayOrigin(100, 50);
    // The mouse message is sent by a queued task, so it is recorded only once the scheduler has
    // run.
    f.run();
    EXPECT_EQ(f.cursor().offset(), QPointF(101, 51));
    EXPECT_EQ(f.mouseMoves(), std::vector<std::string>{Cursor::moveTo(100, 50)});
    f.fixture.core.clearCalls();
    f.cursor().updateDisplayOrigin(0, 0, false);
    f.run();
    EXPECT_EQ(f.cursor().offset(), QPointF(101, 51));
    EXPECT_TRUE(f.mouseMoves().empty());
}

TEST(RemoteCursor, PansMoveTheCursorUntilTheCentreThenTheCanvas)
{
    struct Case
    {
        const char* name;
        double scale;
        QPointF cursor;
        QPointF delta;
        QPointF cursorAfter;
        QPointF canvasAfter;
    };
    // Without its edges and bar the view is 998 × 470: it shows (0, 0)–(998, 470) at scale 1.
    const Case cases[] = {
        {"before the centre: the cursor only", 1, {100, 100}, {200, 0}, {300, 100}, {0, 0}},
        {"past the centre: the canvas too", 1, {450, 100}, {100, 0}, {550, 100}, {-100, 0}},
        {"past the centre at scale 2", 2, {240, 100}, {40, 0}, {260, 100}, {-40, 0}},
        {"down past the centre", 1, {100, 240}, {0, 20}, {100, 260}, {0, -20}},
        {"left, at the screen's edge: stops at it", 1, {10, 100}, {-50, 0}, {0, 100}, {0, 0}},
        {"right, near the screen's end: as far as screen remains", 1, {1990, 100}, {100, 0}, {1992, 100}, {-2, 0}},
    };
    for (const auto& c : cases) {
        Cursor f;
        f.root->canvasModel.scale = c.scale;
        if (c.cursor.x() > 1000) {
            // The view's right edge at the screen's.
            f.root->canvasModel.x = -1000;
        }
        // The canvas is compared by how far it moved, since one case does not start at 0.
        const double canvasX = f.root->canvasModel.x;
        f.cursor().x = c.cursor.x();
        f.cursor().y = c.cursor.y();
        f.await(f.cursor().updatePan(c.delta, QPointF(), false));
        EXPECT_EQ(f.cursor().offset(), c.cursorAfter) << c.name;
        EXPECT_EQ(QPointF(f.root->canvasModel.x - canvasX, f.root->canvasModel.y), c.canvasAfter) << c.name;
        EXPECT_EQ(f.mouseMoves(), std::vector<std::string>{Cursor::moveTo(std::int64_t(c.cursorAfter.x()),
                                                                          std::int64_t(c.cursorAfter.y()))})
            << c.name;
    }
}

// The point (1100, 50) lies (100, 50) from the other window's corner. At its scale of 2 that is
// (50, 25) remote pixels, and with its cursor offset (300, 40) the mouse goes to (350, 65). The
// delta does not enter the result.
TEST(RemoteCursor, ATouchPanIntoAnotherWindowMovesTheMouseThere)
{
    Cursor f;
    RemoteWindowCoords other;
    other.windowRect = QRectF(1000, 0, 800, 600);
    other.relativeOffset = QPointF(1000, 0);
    other.canvas.scale = 2;
    other.cursor.offset = QPointF(300, 40);
    other.remoteRect = QRectF(2000, 0, 1000, 800);
    f.cursor().otherWindowCoords = {other};
    f.cursor().currentWindowFrame = QRectF(0, 0, 1000, 600);
    f.cursor().x = 5;
    f.cursor().y = 6;
    f.await(f.cursor().updatePan(QPointF(10, 0), QPointF(1100, 50), true));
    EXPECT_EQ(f.mouseMoves(), std::vector<std::string>{Cursor::moveTo(350, 65)});
    EXPECT_EQ(f.cursor().offset(), QPointF(5, 6)) << "this window's cursor stays";

    // Inside this window the pan clamps into the screen and the visible part.
    f.fixture.core.clearCalls();
    // 5 - 20 = -15 is held at the screen's edge, 0, while y moves freely: 6 + 3 = 9.
    f.await(f.cursor().updatePan(QPointF(-20, 3), QPointF(500, 50), true));
    EXPECT_EQ(f.cursor().offset(), QPointF(0, 9));
    EXPECT_EQ(f.mouseMoves(), std::vector<std::string>{Cursor::moveTo(0, 9)});
}

TEST(RemoteCursor, InvalidPicturesAreDroppedBeforeTheyAreKept)
{
    // Takes the event by value, so the valid one stays unchanged for the next case.
    auto with = [](Json event, const char* key, Json value) {
        event[key] = std::move(value);
        return event;
    };
    const Json valid = cursorEvent("3", 2, 2);
    // The valid picture has 2 × 2 × 4 = 16 bytes. The 1025 px case carries all its bytes, so only
    // the edge limit can refuse it; a width of 3 would need 24. The cases with 256, -1 and 1.5
    // keep the right count and fail on a single value.
    const Json cases[] = {
        with(valid, "width", "0"),
        with(valid, "height", "-2"),
        with(cursorEvent("3", 1025, 1), "width", "1025"),
        with(valid, "width", "3"),
        with(valid, "width", "two"),
        with(valid, "colors", Json::array({1, 2, 3})),
        with(valid, "colors", "[0,0,0,0]"),
        with(valid, "colors",
             [&] {
                 Json c = valid["colors"];
                 c[5] = 256;
                 return c;
             }()),
        with(valid, "colors",
             [&] {
                 Json c = valid["colors"];
                 c[0] = -1;
                 return c;
             }()),
        with(valid, "colors",
             [&] {
                 Json c = valid["colors"];
                 c[1] = 1.5;
                 return c;
             }()),
        [&] {
            Json e = valid;
            e.erase("height");
            return e;
        }(),
    };
    for (const auto& c : cases) {
        Cursor f;
        LogCapture logs;
        f.post(c.dump());
        EXPECT_TRUE(f.cursor().cachedImages.empty()) << c.dump().substr(0, 120);
        // A refused event must not be kept in the session's peer data either, not just stay out of
        // the model.
        EXPECT_TRUE(f.root->ffiModel.cachedPeerData.cursorDataList.empty()) << c.dump().substr(0, 120);
        EXPECT_EQ(logs.countPrefix("invalid cursor data: id 3, width "), 1u) << c.dump().substr(0, 120);
    }
    Cursor f;
    // An unreadable hot spot does not make the picture invalid: it counts as 0 and the event is
    // kept.
    f.post(with(valid, "hotx", "left").dump());
    EXPECT_EQ(f.cursor().cachedImages.size(), 1u);
    EXPECT_EQ(f.cursor().cursorDataCache.at("3")->hotx, 0) << "a hot spot that does not parse";
    EXPECT_EQ(f.root->ffiModel.cachedPeerData.cursorDataList.size(), 1u);
}

// Ids 0 to 127 fill the cache exactly. Id 128 pushes out 0 and deletes its native cursor, whose
// key has 1 px × 10^7 for both sides; the key of id 1 is the one left. Id 129 then pushes out 2,
// because 1 was sent again.
TEST(RemoteCursor, The129thIdEvictsTheOldestWithItsNativeCursors)
{
    Cursor f;
    for (int i = 0; i < 128; ++i) {
        f.post(cursorEvent(std::to_string(i), 1, 1).dump());
    }
    buildCursorOfCache(f.cursor(), *f.registry, f.cursor().cursorDataCache.at("0").get(), 1);
    buildCursorOfCache(f.cursor(), *f.registry, f.cursor().cursorDataCache.at("1").get(), 1);
    // Id 1 used again: id 2 is now the least recently used after 0.
    f.post(cursorEvent("1", 1, 1).dump());
    f.post(cursorEvent("128", 1, 1).dump());
    EXPECT_EQ(f.cursor().cachedImages.size(), 128u);
    EXPECT_FALSE(f.cursor().cachedImages.contains("0"));
    EXPECT_FALSE(f.cursor().cursorDataCache.contains("0"));
    EXPECT_EQ(f.registry->deletions, std::vector<std::string>{std::string(kPeer) + "_0_10000000_10000000"});
    EXPECT_EQ(f.cursor().cachedKeys.size(), 1u);
    f.post(cursorEvent("129", 1, 1).dump());
    EXPECT_FALSE(f.cursor().cachedImages.contains("2"));
    EXPECT_TRUE(f.cursor().cachedImages.contains("1"));
}

// Scales 1 and 2 give sides of 32 and 64 px and so two keys for one picture; both must be deleted.
// The reference to the data must not be used after clear(), which empties the cache that owns it.
TEST(RemoteCursor, ClearDeletesEveryNativeCursor)
{
    Cursor f;
    f.post(cursorEvent("7", 32, 32).dump());
    auto& data = *f.cursor().cursorDataCache.at("7");
    buildCursorOfCache(f.cursor(), *f.registry, &data, 1);
    buildCursorOfCache(f.cursor(), *f.registry, &data, 2);
    LogCapture logs;
    f.cursor().clear();
    EXPECT_EQ(f.registry->deletions.size(), 2u);
    EXPECT_TRUE(f.registry->live.empty());
    EXPECT_EQ(logs.countPrefix("deleting cursor with key "), 2u);
    EXPECT_TRUE(f.cursor().cachedKeys.empty());
    EXPECT_TRUE(f.cursor().cursorDataCache.empty());
    EXPECT_TRUE(f.cursor().cachedImages.empty());
    EXPECT_EQ(f.cursor().x, -10000);
}

TEST(RemoteCursor, MovesAreBlockedByTheOverlaysRectangles)
{
    Cursor f;
    auto move = [&](double x, double y) {
        // Starts as false, so a move that never finishes reads as refused.
        bool moved = false;
        // The lambda captures nothing on purpose: captures live in the temporary lambda object,
        // which is gone after this statement, while parameters are kept in the coroutine itself.
        // The referenced model and result outlive await().
        f.await([](CursorModel& c, double x, double y, bool& out) -> Task<void> {
            out = co_await c.move(x, y);
        }(f.cursor(), x, y, moved));
        return moved;
    };
    EXPECT_TRUE(move(20, 30));
    EXPECT_EQ(f.cursor().offset(), QPointF(20, 30));
    f.cursor().setBlockRects({QRectF(0, 0, 10, 10)});
    EXPECT_FALSE(move(10, 10)) << "edges included";
    EXPECT_TRUE(f.cursor().lastMoveBlocked);
    EXPECT_TRUE(move(11, 11));
    f.cursor().setTouchBlockRect(QRectF(100, 100, 10, 10));
    EXPECT_TRUE(move(105, 105)) << "only in touch mode";
    // The same point that just passed is now refused: the touch rectangle counts only while this
    // is set.
    f.root->ffiModel.touchMode = true;
    EXPECT_FALSE(move(105, 105));
    f.cursor().setLocked(true);
    EXPECT_FALSE(move(300, 300));
    f.cursor().setLocked(false);
    EXPECT_FALSE(move(1500, 300)) << "outside the visible part";
    // Distinguishes the two refusals: a point outside the view is refused without being marked as
    // blocked, and the mark left by an earlier move is reset.
    EXPECT_FALSE(f.cursor().lastMoveBlocked);
}

} // namespace
} // namespace ui
