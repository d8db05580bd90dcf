#include "auto_hide_toolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

namespace ui {
namespace {

// A 900 x 500 page with the bar over it, in virtual time.
struct Page
{
    explicit Page(bool keep = false)
        : keepVisible(keep)
    {
        page.resize(900, 500);
        auto* view = new QWidget;
        view->setFixedSize(320, 64);
        bar = new AutoHideToolbar(
            scheduler, animations, view, keepVisible, [](const std::string& key) { return "«" + key + "»"; }, &page);
        bar->setGeometry(page.rect());
        page.show();
    }
    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&bar->band(), &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&bar->band(), &event);
    }
    // The slide's end: tests check where the band rests, not its frames.
    QRect settledBand()
    {
        if (bar->slide().state() == QAbstractAnimation::Running) {
            bar->slide().setCurrentTime(bar->slide().duration());
        }
        return bar->band().geometry();
    }

    ManualScheduler scheduler;
    PlatformAnimationsSetting animations;
    Rx<bool> keepVisible;
    QWidget page;
    AutoHideToolbar* bar = nullptr;
};

TEST(AutoHideToolbar, HidesOneSecondAfterCreationLeavingTheHandle)
{
    Page p;
    EXPECT_EQ(p.settledBand(), QRect(16, 420, 868, 80));
    EXPECT_EQ(p.bar->handle(), nullptr);
    // Around the band the page's image takes the pointer.
    EXPECT_FALSE(p.bar->mask().contains(QPoint(450, 100)));
    EXPECT_TRUE(p.bar->mask().contains(QPoint(450, 460)));
    p.scheduler.advance(999);
    EXPECT_TRUE(p.bar->barVisible());
    p.scheduler.advance(1);
    EXPECT_FALSE(p.bar->barVisible());
    EXPECT_EQ(p.settledBand(), QRect(16, 508, 868, 80));
    ASSERT_NE(p.bar->handle(), nullptr);
    EXPECT_EQ(p.bar->handle()->accessibleName().toStdString(), "«Show the toolbar»");
    const QRect handle = p.bar->handle()->geometry();
    EXPECT_EQ(handle.bottom() + 1, 500 - 8);
    EXPECT_EQ(handle.left() + handle.width() / 2, 450);
    // The handle's reveal brings the bar back and the handle goes.
    p.bar->handle()->click();
    EXPECT_TRUE(p.bar->barVisible());
    EXPECT_EQ(p.settledBand(), QRect(16, 420, 868, 80));
    EXPECT_EQ(p.bar->handle(), nullptr);
}

TEST(AutoHideToolbar, HoverKeepsItAndEachLeaveRestartsTheDelay)
{
    Page p;
    p.enter();
    p.scheduler.advance(5000);
    EXPECT_TRUE(p.bar->barVisible());
    p.leave();
    p.scheduler.advance(600);
    // Back within the second: the pending hide is cancelled.
    p.enter();
    p.scheduler.advance(2000);
    EXPECT_TRUE(p.bar->barVisible());
    p.leave();
    p.scheduler.advance(600);
    p.enter();
    p.leave();
    p.scheduler.advance(600);
    EXPECT_TRUE(p.bar->barVisible());
    p.scheduler.advance(400);
    EXPECT_FALSE(p.bar->barVisible());
}

TEST(AutoHideToolbar, KeepVisibleHoldsItAndTheMenuClosingHidesAgain)
{
    Page p(true);
    p.scheduler.advance(5000);
    EXPECT_TRUE(p.bar->barVisible());
    // The menu closes with the pointer elsewhere: hidden one second later.
    p.keepVisible.set(false);
    p.scheduler.advance(999);
    EXPECT_TRUE(p.bar->barVisible());
    p.scheduler.advance(1);
    EXPECT_FALSE(p.bar->barVisible());
    // Keep-visible turning on shows the hidden bar.
    p.keepVisible.set(true);
    EXPECT_TRUE(p.bar->barVisible());
    EXPECT_EQ(p.bar->handle(), nullptr);
    // With the pointer on the bar, the menu closing hides nothing.
    p.enter();
    p.keepVisible.set(false);
    p.scheduler.advance(3000);
    EXPECT_TRUE(p.bar->barVisible());
}

TEST(AutoHideToolbar, RestingOnTheHandleRevealsTheBar)
{
    Page p;
    p.scheduler.advance(1000);
    ASSERT_NE(p.bar->handle(), nullptr);
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(p.bar->handle(), &event);
    p.scheduler.advance(1000);
    EXPECT_TRUE(p.bar->barVisible());
}

} // namespace
} // namespace ui
