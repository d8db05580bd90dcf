// Pictures of the toolbar over a session image, for a camera and a remote-desktop session:
// docked at the top and at the left, collapsed, and mid-drag with the drop preview.

#include <remote_toolbar_host.h>

#include <screenshot.h>

#include <QAbstractButton>

namespace ui {
namespace {

class RemoteToolbarScreenshot : public ::testing::TestWithParam<helpers::ConnType>, public testing::RemoteToolbarHost
{
protected:
    RemoteToolbarScreenshot()
        : RemoteToolbarHost(GetParam())
    {
        // The demo peer's two displays bring the monitor items, and the switchers are allowed.
        EXPECT_EQ(model().pi().displays.get().size(), 2u);
        setLocal("allow-monitor-switch-main-toolbar", "Y");
        setLocal("allow-monitor-switch-min-toolbar", "Y");
        setLocal(kMultiEdge, "Y");
    }
    std::string kind() const { return GetParam() == helpers::ConnType::ViewCamera ? "camera" : "remote_desktop"; }
    void shoot(const std::string& what)
    {
        settle();
        EXPECT_FALSE(testing::screenshot(*window(), "remote_toolbar_" + kind() + "_" + what).empty());
    }
};

TEST_P(RemoteToolbarScreenshot, DockedCollapsedAndMidDrag)
{
    make();
    ASSERT_NE(toolbar->toolbarFrame(), nullptr);
    shoot("top");

    startDrag();
    moveTo(inView({body->width() - 30, body->height() / 2 + 40}));
    ASSERT_EQ(toolbar->docking().previewEdge.get(), ToolbarEdge::right);
    ASSERT_TRUE(toolbar->dragPreview()->isVisible());
    shoot("drag");
    moveTo(inView({10, body->height() / 3}));
    release(inView({10, body->height() / 3}));
    ASSERT_EQ(toolbar->docking().dockEdge.get(), ToolbarEdge::left);
    shoot("left");

    QTest::mouseClick(toolbar->collapseBar()->collapseButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(toolbar->toolbarFrame(), nullptr);
    shoot("left_collapsed");
    toolbar->docking().dockEdge.set(ToolbarEdge::top);
    shoot("top_collapsed");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteToolbarScreenshot,
                         ::testing::Values(helpers::ConnType::ViewCamera, helpers::ConnType::RemoteDesktop),
                         [](const auto& info) {
                             return info.param == helpers::ConnType::ViewCamera ? "Camera" : "RemoteDesktop";
                         });

} // namespace
} // namespace ui
