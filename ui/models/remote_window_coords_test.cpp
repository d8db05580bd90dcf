/*
 * Tests the JSON form of the window records, how strictly they are read, and the exchange between
 * windows. The first two tests work on plain values. The later ones use Answering, which starts a
 * session, feeds it a peer_info event and gives window 3 a known frame, so that expected
 * coordinates can be worked out by hand. Work queued on the scheduler runs only when a test drives
 * it, hence the runUntilIdle calls between steps.
 */
#include "remote_window_coords.h"

#include "ffi.h"
#include "state_global.h"

#include <app_harness.h>
#include <fake_host.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <control.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

TEST(WindowCoords, TheCanvasIsWrittenWithRealsInItsOrder)
{
    CanvasCoords canvas;
    canvas.x = -10.5;
    canvas.scale = 0.5;
    canvas.scrollStyle = ScrollStyle::scrolledge;
    canvas.size = QSizeF(800, 600);
    EXPECT_EQ(canvas.toJson().dump(), R"({"x":-10.5,"y":0.0,"scale":0.5,"scrollX":0.0,"scrollY":0.0,)"
                                      R"("scrollStyle":"scrolledge","size":{"w":800.0,"h":600.0}})");

    // The relative offset is given a non-zero value on purpose, so that reading back (0, 0) at the
    // end proves it was never written.
    RemoteWindowCoords coords{QRectF(10, 20, 100, 50), canvas, {QPointF(3, 4)}, QRectF(0, 0, 1920, 1080), {7, 8}};
    const std::string text = coords.toJson().dump();
    // Another JSON reader sees every number as a real, and the keys in order.
    QProcess python;
    // The text goes in twice: on standard input to be parsed, and as an argument to be compared
    // with Python's own compact dump. Equality there shows that number formatting and key order
    // survive a foreign reader. The test needs python3 on the search path.
    python.start("python3", {"-c",
                             "import json,sys; d=json.loads(sys.stdin.read()); "
                             "print(list(d), all(isinstance(v, float) for k in ('windowRect','remoteRect','cursor') "
                             "for v in d[k].values()), json.dumps(d, separators=(',',':')) == sys.argv[1])",
                             QString::fromStdString(text)});
    python.write(QByteArray::fromStdString(text));
    // The script reads until end of input, so without closing the channel it would wait until the
    // timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "['canvas', 'cursor', 'windowRect', 'remoteRect'] True True");

    auto back = RemoteWindowCoords::fromJson(Json::parse(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windowRect, coords.windowRect);
    EXPECT_EQ(back->remoteRect, coords.remoteRect);
    EXPECT_EQ(back->cursor.offset, QPointF(3, 4));
    EXPECT_EQ(back->canvas.scrollStyle, ScrollStyle::scrolledge);
    EXPECT_EQ(back->canvas.size, QSizeF(800, 600));
    EXPECT_EQ(back->relativeOffset, QPointF(0, 0)) << "not part of the JSON";
}

TEST(WindowCoords, ReadingTakesRealsOnlyAndAnyScrollStyle)
{
    auto rect = rectFromJson(Json::parse(R"({"l":10.0,"t":20.0,"w":100.0,"h":50.0})"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->topLeft(), QPointF(10, 20));
    // QRectF adds the full size to the corner, 10 + 100 and 20 + 50, unlike the integer QRect,
    // whose bottom right lies one less.
    EXPECT_EQ(rect->bottomRight(), QPointF(110, 70));

    auto canvas = CanvasCoords::fromJson(Json::parse(R"({"scrollStyle":"foo"})"));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->scrollStyle, ScrollStyle::scrollauto);
    EXPECT_EQ(canvas->scale, 1) << "absent numbers keep their defaults";

    // A default record is itself readable, so each case below can fail only through the one value
    // it replaces.
    const Json good = RemoteWindowCoords{}.toJson();
    struct Case
    {
        const char* path;
        Json value;
    };
    // Covers an integer, a text, null and a boolean where a real belongs, then a text and an array
    // where an object belongs.
    const Case cases[] = {
        {"/windowRect/l", 10},    {"/canvas/scale", 1},      {"/cursor/offset_x", "3.0"}, {"/remoteRect/h", nullptr},
        {"/canvas/size/w", true}, {"/windowRect", "a rect"}, {"/canvas", Json::array()},
    };
    for (const auto& c : cases) {
        Json bad = good;
        bad[Json::json_pointer(c.path)] = c.value;
        EXPECT_FALSE(RemoteWindowCoords::fromJson(bad)) << c.path;
    }
    Json noRect = good;
    noRect.erase("remoteRect");
    EXPECT_FALSE(RemoteWindowCoords::fromJson(noRect));
    EXPECT_TRUE(RemoteWindowCoords::fromJson(good));
}

// A remote-desktop session shown in window 3 whose frame is (200, 100) 800 × 600, its canvas at
// scale 2 shifted by (40, 20), over one display of 1920 × 1080 at (0, 0).
class Answering
{
public:
    Answering()
    {
        fixture.init("main");
        EXPECT_TRUE(root->start("987654321"));
        fixture.scheduler->runUntilIdle();
        // The displays travel as JSON text inside the event, hence the separate dump below.
        const Json displays = Json::array({{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}});
        standin_core::postEvent(standin_core::streamPorts("wire_session_start").back(),
                                Json{{"name", "peer_info"},
                                     {"platform", "Linux"},
                                     {"current_display", "0"},
                                     {"displays", displays.dump()},
                                     {"resolutions", "[]"}}
                                    .dump());
        fixture.scheduler->runUntilIdle();
        // Set once the event has been handled, so that nothing it does to the canvas can replace
        // these values.
        root->canvasModel.x = 40;
        root->canvasModel.y = 20;
        root->canvasModel.scale = 2;
        auto& window = fixture.host.multi.windows[3];
        window.widget = fixture.instance->window();
        window.hidden = false;
        window.frame = {200, 100, 800, 600};
    }
    // Declared before root, whose initializer uses its instance. Members are built in this order
    // and destroyed in reverse, so root lets go of the session before the fixture ends.
    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

TEST(WindowCoords, AnsweringMovesTheCursorToTheViewsTopLeft)
{
    Answering f;
    const auto text = answerRemoteWindowCoords(*f.root, 3);
    ASSERT_TRUE(text);
    EXPECT_EQ(f.root->cursorModel.offset(), QPointF(-20, -10)) << "(0 - 40) / 2, (0 - 20) / 2";
    auto coords = RemoteWindowCoords::fromJson(Json::parse(*text));
    ASSERT_TRUE(coords);
    EXPECT_EQ(coords->windowRect, QRectF(200, 100, 800, 600));
    EXPECT_EQ(coords->remoteRect, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(coords->cursor.offset, QPointF(-20, -10));
    EXPECT_EQ(coords->canvas.scale, 2);

    testing::LogCapture logs;
    f.fixture.host.multi.windows[3].unreadableFrame = true;
    // The displays rectangle is still present here, so the missing answer and the single warning
    // come from the frame alone.
    EXPECT_FALSE(answerRemoteWindowCoords(*f.root, 3));
    EXPECT_EQ(logs.count("Failed to get frame of window 3, it may be hidden"), 1u);

    // A fresh session, because the first one's window now has an unreadable frame and would give
    // no answer for that reason as well.
    Answering withoutDisplays;
    withoutDisplays.root->ffiModel.clear();
    EXPECT_FALSE(answerRemoteWindowCoords(*withoutDisplays.root, 3)) << "no displays rectangle";
}

TEST(WindowCoords, GatheredRecordsGetTheirOffsetFromTheTwoFrames)
{
    Answering f;
    // The asking window takes the id of the window framed at (200, 100); the expected offset is
    // measured from that corner.
    f.fixture.instance->windowId = 3;
    stateGlobal(*f.fixture.instance).windowId = 3;
    RemoteWindowCoords other;
    other.windowRect = QRectF(1000, 150, 640, 480);
    // The second entry is valid JSON but its windowRect is a number, so it passes the parser and
    // is dropped by fromJson.
    const Json list = Json::array({other.toJson().dump(), R"({"windowRect":1})"});
    // Plays the main window: whatever the call, window 0 replies with the prepared list as one
    // text.
    f.fixture.host.multi.windows[0].handler = [list](const std::string&, host::Json, int, host::Reply reply) {
        reply(host::Answer(std::optional<host::Json>(list.dump())));
    };
    std::vector<RemoteWindowCoords> records;
    std::optional<QRectF> frame;
    // The coroutine takes references as parameters rather than captures, because the closure is a
    // temporary and its captures would be gone after the first suspension. The locals referred to
    // live past runUntilIdle.
    f.fixture.instance->spawn([](FFI& root, auto& records, auto& frame) -> Task<void> {
        frame = co_await root.inputModel.fillRemoteCoordsAndGetCurFrame(records);
    }(*f.root, records, frame));
    f.fixture.scheduler->runUntilIdle();
    ASSERT_EQ(records.size(), 1u) << "the text that is no record is left out";
    // The other frame's corner minus this one's: 1000 - 200 and 150 - 100.
    EXPECT_EQ(records[0].relativeOffset, QPointF(800, 50));
    EXPECT_EQ(frame, QRectF(200, 100, 800, 600));
}

} // namespace
} // namespace ui
