// Auto-hide in virtual time: 5 s after the pointer entered the image, unless it left, the toolbar
// is pinned or dragged; a rebuild of the bar restarts the wait; the stored toggle stays.

#include <remote_toolbar_host.h>

#include <state_global.h>

#include <QAbstractButton>

namespace ui {
namespace {

class RemoteToolbarAutoHide : public ::testing::Test, public testing::RemoteToolbarHost
{
protected:
    RemoteToolbarAutoHide()
    {
        make();
        EXPECT_TRUE(hoverKey.has_value());
        EXPECT_NE(toolbar->toolbarFrame(), nullptr);
    }
    bool collapsed() { return state.collapse.get(); }
    void noToggleStored()
    {
        EXPECT_EQ(core.callCount("sessionToggleOption"), 0u);
        EXPECT_FALSE(toggle("collapse_toolbar"));
    }
};

TEST_F(RemoteToolbarAutoHide, PointerStayingCollapsesAtFiveSecondsWithoutTheToggle)
{
    hover(true);
    advance(4900);
    EXPECT_FALSE(collapsed());
    advance(200);
    EXPECT_TRUE(collapsed());
    EXPECT_EQ(toolbar->toolbarFrame(), nullptr) << "the bar alone";
    ASSERT_NE(toolbar->collapseBar(), nullptr);
    noToggleStored();
}

TEST_F(RemoteToolbarAutoHide, LeavingAtThreeSecondsStaysExpanded)
{
    hover(true);
    advance(3000);
    hover(false);
    advance(5000);
    EXPECT_FALSE(collapsed());
}

TEST_F(RemoteToolbarAutoHide, ARebuildOfTheBarRestartsTheWait)
{
    hover(true);
    advance(3000);
    // Full screen redraws the bar's button, which rebuilds it.
    QTest::mouseClick(toolbar->collapseBar()->fullscreenButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(stateGlobal(*instance).fullscreen.get());
    advance(4000);
    EXPECT_FALSE(collapsed()) << "7 s after entering, 4 s after the rebuild";
    advance(1100);
    EXPECT_TRUE(collapsed());
    noToggleStored();
}

TEST_F(RemoteToolbarAutoHide, PinnedNeverCollapsesWhileTheButtonStillWorks)
{
    state.switchPin();
    ASSERT_TRUE(state.pin());
    hover(true);
    advance(6000);
    hover(true);
    advance(6000);
    EXPECT_FALSE(collapsed());
    QTest::mouseClick(toolbar->collapseBar()->collapseButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(collapsed());
    EXPECT_TRUE(toggle("collapse_toolbar"));
}

TEST_F(RemoteToolbarAutoHide, ADragInProgressAtTheEndOfTheWaitPreventsTheCollapse)
{
    hover(true);
    advance(1000);
    startDrag();
    ASSERT_TRUE(toolbar->docking().dragging.get());
    advance(4500);
    EXPECT_FALSE(collapsed());
    release(handleCentre() + QPoint(12, 0));
    EXPECT_FALSE(toolbar->docking().dragging.get());
    EXPECT_FALSE(collapsed());
    // The release rebuilt the bar, and the wait began again.
    advance(5100);
    EXPECT_TRUE(collapsed());
    noToggleStored();
}

TEST_F(RemoteToolbarAutoHide, CallbacksAfterDisposalAreIgnored)
{
    auto callback = hoverCallback;
    toolbar.reset();
    EXPECT_FALSE(hoverKey.has_value());
    callback(true);
    advance(6000);
    EXPECT_FALSE(collapsed());
}

} // namespace
} // namespace ui
