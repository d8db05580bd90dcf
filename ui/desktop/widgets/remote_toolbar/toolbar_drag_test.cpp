// The handle's drag through Qt's pointer events: the preview follows the pointer with the
// hysteresis, the bar hides and its picture moves, and the release commits wherever it happens.

#include <remote_toolbar_host.h>

#include <real_text.h>

#include <QLabel>

namespace ui {
namespace {

using E = ToolbarEdge;

// Each test calls make() itself, so that local options can be set before the docking reads them in
// its constructor and first sync. Positions passed to the pointer helpers are in window
// coordinates, hence the inView calls around body points.
class ToolbarDrag : public ::testing::Test, public testing::RemoteToolbarHost
{
protected:
    ToolbarDocking& docking() { return toolbar->docking(); }
};

TEST_F(ToolbarDrag, PreviewFollowsThePointerWithTheHysteresisAndTheReleaseCommits)
{
    setLocal(kMultiEdge, "Y");
    make();
    ASSERT_NE(toolbar->content(), nullptr);
    ASSERT_EQ(docking().dockEdge.get(), E::top);
    const double before = docking().dockFraction.get();

    // The press and a move of 12 pixels sideways start the drag; the pointer is still near the
    // top, so the preview begins on the docked edge.
    startDrag();
    ASSERT_TRUE(docking().dragging.get());
    EXPECT_EQ(docking().previewEdge.get(), E::top);
    // Concealed is not the same as hidden: Qt still reports the bar as visible, while its picture
    // is what moves.
    EXPECT_TRUE(toolbar->collapseBarConcealed()) << "the bar is hidden in place while dragging";
    EXPECT_TRUE(toolbar->collapseBar()->isVisible());
    ASSERT_NE(toolbar->collapseBar()->dragImage(), nullptr);
    EXPECT_TRUE(toolbar->collapseBar()->dragImage()->isVisible());
    ASSERT_TRUE(toolbar->dragPreview()->isVisible());
    const QSize measured(int(docking().toolbarSize.get()->w), int(docking().toolbarSize.get()->h));
    EXPECT_EQ(toolbar->dragPreview()->size(), measured) << "the preview has the toolbar's size";
    EXPECT_EQ(toolbar->dragPreview()->y(), 0);

    const int w = body->width();
    // The top edge is previewed: 60 - 50 = 10 beats 40 from the right, 95 - 50 = 45 does not.
    moveTo(inView({w - 40, 60}));
    EXPECT_EQ(docking().previewEdge.get(), E::top);
    // Taken at y 60; the next move goes to y 95 with the same x, so the picture must travel 95 -
    // 60 = 35 pixels down.
    QPoint picture = toolbar->collapseBar()->dragImage()->pos();
    moveTo(inView({w - 40, 95}));
    EXPECT_EQ(docking().previewEdge.get(), E::right);
    EXPECT_EQ(toolbar->collapseBar()->dragImage()->pos().y() - picture.y(), 35) << "moves freely";
    EXPECT_EQ(toolbar->dragPreview()->x() + toolbar->dragPreview()->width(), w) << "drawn at the right edge";
    EXPECT_GT(toolbar->dragPreview()->height(), toolbar->dragPreview()->width());
    // Back towards the top, the right edge now holds on: 80 - 50 = 30 < 40 from the top.
    moveTo(inView({w - 80, 40}));
    EXPECT_EQ(docking().previewEdge.get(), E::right);
    moveTo(inView({w - 40, 95}));

    // Read after returning to the release point and before the release, because endDrag empties
    // the preview. The release at the same spot must then commit exactly this value.
    const double f = *docking().previewFraction.get();
    release(inView({w - 40, 95}));
    EXPECT_FALSE(docking().dragging.get());
    EXPECT_FALSE(toolbar->dragPreview()->isVisible());
    EXPECT_EQ(docking().dockEdge.get(), E::right);
    EXPECT_EQ(docking().dockFraction.get(), f);
    EXPECT_NE(f, before);
    // The commit has to reach the cache as well as the peer's options, since a rebuilt toolbar
    // starts from the cached record.
    const auto& record = toolbarDockingCache(*instance).bySession.at(session());
    EXPECT_EQ(record.edge, E::right);
    EXPECT_EQ(record.fraction, f);
    EXPECT_EQ(peerOption("remote-menubar-edge"), "right");
    EXPECT_EQ(peerOption("remote-menubar-frac"), realText(f));
    EXPECT_EQ(peerOption("remote-menubar-drag-x"), "") << "drag-x only on the single edge";
    ASSERT_NE(toolbar->collapseBar(), nullptr);
    EXPECT_FALSE(toolbar->collapseBarConcealed());
    EXPECT_EQ(toolbar->content()->x() + toolbar->content()->width(), w) << "docked at the right edge";
}

TEST_F(ToolbarDrag, SingleEdgeReleaseOutsideTheViewStillCommitsWithDragX)
{
    make();
    const QPoint start = handleCentre();
    startDrag();
    QPoint picture = toolbar->collapseBar()->dragImage()->pos();
    // Moving 200 pixels down would bring other edges into play with several allowed; here only the
    // 100 pixels to the left count and take the fraction below one half.
    moveTo(start + QPoint(-100, 200));
    EXPECT_EQ(docking().previewEdge.get(), E::top) << "one edge only";
    EXPECT_EQ(toolbar->collapseBar()->dragImage()->pos().y(), picture.y()) << "moves horizontally only";
    const double mid = *docking().previewFraction.get();
    EXPECT_LT(mid, 0.5);
    EXPECT_GT(mid, 0);

    // Released beyond the window's left side: raised to the lower bound, and committed.
    const QPoint outside(-80, start.y());
    moveTo(outside);
    release(outside);
    EXPECT_FALSE(docking().dragging.get());
    // No drag bounds are stored in this test, so the lower bound is 0, and it is written as the
    // text "0.0".
    EXPECT_EQ(docking().dockFraction.get(), 0);
    EXPECT_EQ(peerOption("remote-menubar-edge"), "top");
    EXPECT_EQ(peerOption("remote-menubar-frac"), "0.0");
    EXPECT_EQ(peerOption("remote-menubar-drag-x"), "0.0");
    EXPECT_EQ(toolbar->content()->x(), 0);
}

// With bounds 0.3 and 0.6, a pointer at the far left is raised to 0.3 and one at the far right is
// lowered to 0.6. The second half shrinks the body to 300 pixels, where the bar has no room to
// move and each pointer position has to give 0.5.
TEST_F(ToolbarDrag, DragBoundsHoldAndAViewNarrowerThanTheToolbarGivesHalf)
{
    setLocal("remote-menubar-drag-left", "0.3");
    setLocal("remote-menubar-drag-right", "0.6");
    make();
    startDrag();
    moveTo(inView({0, 10}));
    EXPECT_EQ(*docking().previewFraction.get(), 0.3);
    moveTo(inView({body->width(), 10}));
    EXPECT_EQ(*docking().previewFraction.get(), 0.6);
    release(inView({body->width(), 10}));

    body->resize(300, body->height());
    settle();
    ASSERT_GE(toolbar->content()->width(), body->width()) << "the toolbar takes the whole width";
    startDrag();
    for (int x : {0, 150, 300}) {
        moveTo(inView({x, 10}));
        EXPECT_EQ(*docking().previewFraction.get(), 0.5) << x;
    }
    release(inView({300, 10}));
    EXPECT_EQ(peerOption("remote-menubar-drag-x"), "0.5");
}

TEST_F(ToolbarDrag, AToolbarTakenAwayUnderItsDragStillEndsIt)
{
    make();
    const QPoint start = handleCentre();
    startDrag();
    moveTo(start + QPoint(60, 0));
    // Kept now, as the docking state goes away with the toolbar. Destroying the toolbar in
    // mid-drag has to commit this preview as a release would.
    const double f = *docking().previewFraction.get();
    toolbar.reset();
    settle();
    EXPECT_EQ(peerOption("remote-menubar-drag-x"), realText(f)) << "the drag's place is kept";
    // The button is still down for the window; letting it go with the toolbar gone must not touch
    // the destroyed objects.
    release(start + QPoint(60, 0));
}

} // namespace
} // namespace ui
