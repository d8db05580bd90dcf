/*
 * Checks decoding, loading, delayed storing, clamping and number formatting of overlay positions.
 * The storage tests run on a harness instance with a scheduler advanced by hand, so delays are
 * exact to the millisecond and calls to the core can be counted. After advancing time they call
 * settle() before looking at the core, since the write runs as a spawned task. The formatting test
 * compares against a python3 process and fails when that cannot be started.
 */
#include "draggable_positions.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;

struct Fixture
{
    Fixture() { fx.init("main"); }
    void settle()
    {
        // Several rounds, because a task or posted event that runs in one round may queue work for
        // the next.
        for (int i = 0; i < 3; ++i) {
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
        }
    }
    std::optional<std::string> stored(const std::string& key) const { return fx.core.option("local_ui", key); }

    InstanceFixture fx;
};

TEST(DraggablePositions, DecodeTable)
{
    struct Case
    {
        const char* stored;
        std::optional<QPointF> position;
    };
    // "nan" is tried on both sides because each part is checked on its own. "1," and ",1" have the
    // right number of commas but an empty part, and the last row is the exponent form the
    // formatter itself writes.
    const Case cases[] = {
        {"", std::nullopt},
        {"1", std::nullopt},
        {"1,2,3", std::nullopt},
        {"nan,1", std::nullopt},
        {"1,nan", std::nullopt},
        {"inf,2", std::nullopt},
        {"-inf,2", std::nullopt},
        {"a,b", std::nullopt},
        {"1,", std::nullopt},
        {",1", std::nullopt},
        {"1e999,2", std::nullopt},
        {"20.0,80.0", QPointF(20, 80)},
        {"-12.5,3", QPointF(-12.5, 3)},
        {"1e+16,1.5e-05", QPointF(1e16, 1.5e-5)},
    };
    for (const auto& c : cases) {
        // Names the input in a failure, which the comparison alone would not show.
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(decodeDraggablePosition(c.stored), c.position);
    }
}

TEST(DraggablePositions, LoadReadsTheWindowsThreeKeys)
{
    Fixture f;
    // The options go in before load(), which is the one place that reads them. The second is
    // malformed on purpose and must leave its position unset without disturbing the other two.
    f.fx.core.setOption("local_ui", "draggablePositionChat", "20.0,80.0");
    f.fx.core.setOption("local_ui", "draggablePositionMobile", "nan,1");
    f.fx.core.setOption("local_ui", "draggablePositionIOS", "5.5,6.0");
    auto& positions = DraggablePositions::of(*f.fx.instance);
    // The same object is looked at before and after load(), so this also shows that of() hands out
    // the instance's one set of positions.
    EXPECT_FALSE(positions.chat.loaded());
    EXPECT_TRUE(positions.chat.isInvalid());
    DraggablePositions::load(*f.fx.instance);
    EXPECT_EQ(positions.chat.position(), QPointF(20, 80));
    EXPECT_TRUE(positions.mobileActions.isInvalid());
    EXPECT_EQ(positions.mobileActions.position(), DraggableKeyPosition::kUnset);
    EXPECT_EQ(positions.iOS.position(), QPointF(5.5, 6));
    EXPECT_TRUE(positions.iOS.loaded());
}

TEST(DraggablePositions, TenUpdatesWithin500msStoreOnceTheLastValue500msAfterTheLast)
{
    Fixture f;
    DraggablePositions::load(*f.fx.instance);
    auto& chat = DraggablePositions::of(*f.fx.instance).chat;
    f.fx.core.clearCalls();
    for (int i = 1; i <= 10; ++i) {
        chat.update(QPointF(i, i * 2.5));
        // Updates fall at 0, 40, ... 360 ms, each well inside the delay started by the one before.
        // The clock stands at 400 when the loop ends.
        f.fx.scheduler->advance(40);
        f.settle();
    }
    EXPECT_EQ(f.fx.core.callCount("setLocalUiOption"), 0u);
    // 40 ms have passed since the last update.
    f.fx.scheduler->advance(459);
    f.settle();
    EXPECT_EQ(f.fx.core.callCount("setLocalUiOption"), 0u);
    // 40 + 459 made 499 ms since the last update; this one completes the 500.
    f.fx.scheduler->advance(1);
    f.settle();
    EXPECT_EQ(f.fx.core.callCount("setLocalUiOption"), 1u);
    EXPECT_EQ(f.stored("draggablePositionChat"), "10.0,25.0");
    // A long further wait shows that the delay fires once and does not repeat.
    f.fx.scheduler->advance(2000);
    f.settle();
    EXPECT_EQ(f.fx.core.callCount("setLocalUiOption"), 1u);
}

TEST(DraggablePositions, TryAdjustKeepsTheBox28pxAboveTheBottomAndStoresTheMove)
{
    Fixture f;
    DraggablePositions::load(*f.fx.instance);
    auto& mobile = DraggablePositions::of(*f.fx.instance).mobileActions;
    mobile.update(QPointF(100, 700));
    // The lowest bottom edge is 720 - 28 = 692, and 700 + 45 passes it, so y becomes 692 - 45 =
    // 647. x fits and stays.
    mobile.tryAdjust(200, 45, 1, QSizeF(1280, 720));
    EXPECT_EQ(mobile.position(), QPointF(100, 647));
    // Twice the size at scale 2, pushed left and up by the right and bottom edges.
    mobile.update(QPointF(1200, 700));
    // The box is now 400 × 90: x becomes 1280 - 400 = 880 and y becomes 692 - 90 = 602.
    mobile.tryAdjust(200, 45, 2, QSizeF(1280, 720));
    EXPECT_EQ(mobile.position(), QPointF(880, 602));
    // Larger than the view: the top-left corner wins.
    mobile.tryAdjust(2000, 1000, 1, QSizeF(1280, 720));
    EXPECT_EQ(mobile.position(), QPointF(0, 0));
    // No time has passed since the first update, so all the moves above end in one write of the
    // last value.
    f.fx.scheduler->advance(500);
    f.settle();
    EXPECT_EQ(f.stored("draggablePositionMobile"), "0.0,0.0");
    // Inside already: nothing changes, nothing is stored.
    f.fx.core.clearCalls();
    mobile.tryAdjust(200, 45, 1, QSizeF(1280, 720));
    f.fx.scheduler->advance(500);
    f.settle();
    EXPECT_EQ(f.fx.core.callCount("setLocalUiOption"), 0u);
}

TEST(DraggablePositions, DragClampsToTheViewsEdges)
{
    const QSizeF chat(250, 350);
    const QSizeF view(1000, 800);
    // 600 + 300 + 250 = 1150 passes the right edge at 1000, so x stops at 1000 - 250 = 750.
    EXPECT_EQ(draggedBy(QPointF(600, 100), QPointF(300, 0), chat, view), QPointF(750, 100));
    EXPECT_EQ(draggedBy(QPointF(600, 100), QPointF(0, -150), chat, view), QPointF(600, 0));
    EXPECT_EQ(draggedBy(QPointF(10, 100), QPointF(-40, 0), chat, view), QPointF(0, 100));
    // No bottom margin for a drag.
    EXPECT_EQ(draggedBy(QPointF(10, 400), QPointF(0, 100), chat, view), QPointF(10, 450));
    // The bottom edge lands at 770.25, inside 800, so the fractions come through unrounded.
    EXPECT_EQ(draggedBy(QPointF(10, 400), QPointF(5.5, 20.25), chat, view), QPointF(15.5, 420.25));
}

// python3's repr of each double, one a line, from their bit patterns.
std::vector<std::string> pythonRepr(const std::vector<double>& values)
{
    std::string input;
    for (double value : values) {
        // Bit patterns carry each value over exactly; decimal text would bring in a second
        // formatter and could hide an error in the one under test.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        input += std::to_string(bits) + "\n";
    }
    QProcess python;
    python.start("python3", {"-c", "import struct,sys\n"
                                   "for line in sys.stdin:\n"
                                   "    print(repr(struct.unpack('<d', struct.pack('<Q', int(line)))[0]))\n"});
    // An empty result makes the size check in the calling test fail, so a missing python3 is not
    // taken for a pass.
    if (!python.waitForStarted()) {
        return {};
    }
    python.write(QByteArray::fromStdString(input));
    // The script reads until end of input, so without closing the channel it would never finish
    // and the wait below would run to its limit.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    std::vector<std::string> lines;
    for (const auto& line : python.readAllStandardOutput().split('\n')) {
        // The output ends in a newline, which leaves an empty piece after the last split.
        if (!line.isEmpty()) {
            lines.push_back(line.toStdString());
        }
    }
    return lines;
}

TEST(DraggablePositions, TenThousandDoublesFormatAsPythonRepr)
{
    // A fixed seed gives the same random sequence on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20261227);
    // Picked for the edges of the layout: both sides of the switch to exponent form at 1e16 and
    // 1e-4, negative zero, and the smallest and largest positive doubles.
    std::vector<double> values = {0.0,     -0.0,
                                  20,      80,
                                  0.1,     1e16,
                                  1e15,    9999999999999998.0,
                                  1e-4,    1e-5,
                                  123.456, -1.5e-7,
                                  5e-324,  1.7976931348623157e308};
    std::uniform_real_distribution<double> pixels(-5000, 5000);
    std::uniform_int_distribution<int> whole(-100000, 100000);
    while (values.size() < 10000) {
        // The size picks the kind of value. When a bit pattern is infinite or not a number nothing
        // is added, so the next round comes back to the same case and draws again.
        switch (values.size() % 3) {
        case 0: {
            // Any finite bit pattern: every exponent.
            std::uint64_t bits = random();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value)) {
                values.push_back(value);
            }
            break;
        }
        case 1:
            values.push_back(pixels(random));
            break;
        default:
            // Quarters are exact in binary, so these cover short fractions and whole numbers in
            // the plain layout.
            values.push_back(whole(random) / 4.0);
        }
    }
    const auto expected = pythonRepr(values);
    // Stops the test here, since the loop below indexes both lists by the same number.
    ASSERT_EQ(expected.size(), values.size()) << "python3 did not answer";
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The counter moves on mismatches alone: they are all counted, but only the first ten are
        // printed.
        if (formatShortestDouble(values[i]) != expected[i] && ++mismatches <= 10) {
            ADD_FAILURE() << expected[i] << " formatted as " << formatShortestDouble(values[i]);
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(formatDraggablePosition(QPointF(20, 80)), "20.0,80.0");
}

} // namespace
} // namespace ui
