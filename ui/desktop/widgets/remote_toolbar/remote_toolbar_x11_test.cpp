// The handle dragged by a real pointer on Xvfb with openbox: xdotool presses it, moves to the
// left edge and lets go, and the toolbar docks there with its place stored for the peer.

#include <remote_toolbar_host.h>

#include <real_text.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QTest>

namespace ui {
namespace {

using testing::runCommand;
using testing::waitForReal;

class RemoteToolbarX11 : public ::testing::Test, public testing::RemoteToolbarHost
{
protected:
    RemoteToolbarX11()
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
        setLocal(kMultiEdge, "Y");
        make();
        EXPECT_TRUE(waitFor([&] { return toolbar->collapseBar() != nullptr; }));
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return waitForReal(done, 5000, [&] { settle(); });
    }
    // A point of the body on the screen, for xdotool.
    std::string at(QPoint p) const
    {
        const QPoint global = body->mapToGlobal(p);
        return std::to_string(global.x()) + " " + std::to_string(global.y());
    }
    // Gives the window time to take each step, as a hand would.
    void pointer(const std::string& step)
    {
        runCommand("xdotool " + step);
        waitForReal([] { return false; }, 80, [&] { settle(); });
    }
};

TEST_F(RemoteToolbarX11, DraggingTheHandleToTheLeftEdgeDocksItThere)
{
    ASSERT_EQ(toolbar->docking().dockEdge.get(), ToolbarEdge::top);
    QWidget* handle = toolbar->collapseBar()->handle();
    const QPoint grip = handle->mapTo(body, handle->rect().center());
    pointer("mousemove " + at(grip));
    pointer("mousedown 1");
    pointer("mousemove " + at(grip + QPoint(-20, 20)));
    ASSERT_TRUE(waitFor([&] { return toolbar->docking().dragging.get(); })) << "the drag started";
    pointer("mousemove " + at({200, 250}));
    pointer("mousemove " + at({12, 260}));
    ASSERT_TRUE(waitFor([&] { return toolbar->docking().previewEdge.get() == ToolbarEdge::left; }));
    EXPECT_TRUE(toolbar->dragPreview()->isVisible());
    pointer("mouseup 1");
    ASSERT_TRUE(waitFor([&] { return !toolbar->docking().dragging.get(); }));

    EXPECT_EQ(toolbar->docking().dockEdge.get(), ToolbarEdge::left);
    const double f = toolbar->docking().dockFraction.get();
    EXPECT_GT(f, 0);
    EXPECT_LT(f, 1);
    EXPECT_EQ(peerOption("remote-menubar-edge"), "left");
    EXPECT_EQ(peerOption("remote-menubar-frac"), realText(f));
    ASSERT_TRUE(waitFor([&] { return toolbar->content() && toolbar->content()->x() == 0; }))
        << "laid out along the left edge";
    EXPECT_GT(toolbar->content()->height(), toolbar->content()->width());
}

} // namespace
} // namespace ui
