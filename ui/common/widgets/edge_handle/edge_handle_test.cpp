/*
 * Drives the handle with a manual scheduler, so that breathing and resting are tested without real
 * waiting. The fixture records reveals and sink values, and tests advance the time and compare
 * them with breathingOpacity() at the same moment. Times that are multiples of the 16 ms tick
 * allow exact comparison, since the opacity changes only on a tick.
 */
#include "edge_handle.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <memory>
#include <vector>

namespace ui {
namespace {

class FakeAnimationsSetting : public AnimationsSetting
{
public:
    bool animationsDisabled() const override { return disabled; }
    // Announces a change even when the value is the same, which lets a test check that the handle
    // ignores repeats.
    void set(bool value)
    {
        disabled = value;
        Q_EMIT changed();
    }
    bool disabled = false;
};

// The handle is declared after the scheduler, setting and page, so it is destroyed before them. It
// must go before the page, its parent, which would otherwise delete it as well.
struct Handle
{
    explicit Handle(bool withSink, bool disabled = false)
    {
        // Set before the handle exists, because its constructor reads the setting.
        setting.disabled = disabled;
        EdgeHandleSpec spec;
        spec.label = "Show the toolbar";
        spec.reveal = [this] { ++reveals; };
        spec.padding = QMargins(0, 0, 0, 8);
        if (withSink) {
            spec.opacitySink = [this](double v) { sink.push_back(v); };
        }
        handle = std::make_unique<EdgeHandle>(scheduler, setting, spec, &page);
        page.show();
    }
    void enter()
    {
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(handle.get(), &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(handle.get(), &event);
    }

    ManualScheduler scheduler;
    FakeAnimationsSetting setting;
    QWidget page;
    std::unique_ptr<EdgeHandle> handle;
    int reveals = 0;
    std::vector<double> sink;
};

TEST(EdgeHandle, BreathingCurve)
{
    struct Case
    {
        std::int64_t ms;
        double want;
    };
    // The cases cover the first rise from 0, the rest at 0.4 and later rises from 0.4: halfway is
    // 0.5 at 500 ms but 0.7 at 4500.
    for (const auto& c : {Case{0, 0}, Case{500, 0.5}, Case{1000, 1}, Case{3000, 0.4}, Case{4500, 0.7}, Case{5000, 1},
                          Case{7000, 0.4}, Case{9000, 1}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_NEAR(breathingOpacity(c.ms), c.want, 1e-6);
    }
    EXPECT_GT(breathingOpacity(1500), 0.4);
    EXPECT_LT(breathingOpacity(1500), 1.0);
}

TEST(EdgeHandle, TheClockDrivesThePillOrTheSink)
{
    Handle own(false);
    EXPECT_TRUE(own.handle->clockRunning());
    EXPECT_EQ(own.handle->sizeHint(), QSize(56, 32)) << "the pill and its padding";
    own.scheduler.advance(496);
    EXPECT_NEAR(own.handle->opacity(), breathingOpacity(496), 1e-9);
    // This reaches 3000 ms. The last tick falls at 2992, already in the rest at 0.4.
    own.scheduler.advance(2504);
    EXPECT_NEAR(own.handle->opacity(), 0.4, 1e-6);

    Handle sunk(true);
    sunk.scheduler.advance(1008);
    // 1008 / 16 = 63 ticks, and starting the clock sends no value itself.
    ASSERT_EQ(sunk.sink.size(), 63u) << "a value every 16 ms";
    EXPECT_NEAR(sunk.sink.back(), breathingOpacity(1008), 1e-9);
    EXPECT_EQ(sunk.handle->opacity(), 1) << "with a sink the pill stays opaque";
}

TEST(EdgeHandle, RevealOnRestOrTap)
{
    Handle h(false);
    h.enter();
    h.scheduler.advance(900);
    h.leave();
    h.scheduler.advance(2000);
    EXPECT_EQ(h.reveals, 0) << "0.9 s and leave";

    h.enter();
    h.scheduler.advance(1000);
    EXPECT_EQ(h.reveals, 1);
    // The pointer is still inside, but the timer fires once for each entry.
    h.scheduler.advance(3000);
    EXPECT_EQ(h.reveals, 1) << "once";

    QTest::mouseClick(h.handle.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(h.reveals, 2) << "a tap reveals at once";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h.handle.get())->text(QAccessible::Name), "Show the toolbar");
    EXPECT_EQ(h.handle->cursor().shape(), Qt::PointingHandCursor);
}

TEST(EdgeHandle, AnimationsDisabledAndReenabled)
{
    Handle h(true, true);
    // The constructor sends this single 1, as no clock will follow.
    EXPECT_EQ(h.sink, std::vector<double>{1});
    EXPECT_FALSE(h.handle->clockRunning());
    h.scheduler.advance(2000);
    h.setting.set(true);
    EXPECT_EQ(h.sink, std::vector<double>{1}) << "unchanged: nothing more";

    h.setting.set(false);
    EXPECT_TRUE(h.handle->clockRunning());
    // The clock restarted at 2000 ms, so the expected value counts 496 ms from there and not from
    // the handle's creation.
    h.scheduler.advance(496);
    EXPECT_NEAR(h.sink.back(), breathingOpacity(496), 1e-9) << "the fade-in restarts";

    h.setting.set(true);
    EXPECT_FALSE(h.handle->clockRunning());
    EXPECT_EQ(h.sink.back(), 1);
    EXPECT_EQ(h.handle->opacity(), 1);

    Handle own(false, true);
    EXPECT_EQ(own.handle->opacity(), 1) << "fully opaque without the clock";
}

TEST(EdgeHandle, NoTicksAfterDestruction)
{
    Handle h(true);
    h.enter();
    // At 160 ms both the clock and the reveal timer are pending, so the destructor has two timers
    // to cancel.
    h.scheduler.advance(160);
    const auto ticks = h.sink.size();
    EXPECT_EQ(ticks, 10u);
    h.handle.reset();
    h.scheduler.advance(5000);
    EXPECT_EQ(h.sink.size(), ticks);
    EXPECT_EQ(h.reveals, 0) << "the reveal timer went with it";
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace ui
