/*
 * Walks one window through the changes the hint depends on: no tab, a remote tab with its peer's
 * state off and then on, another tab selected, and the state removed.
 */
#include "relative_mouse_hint.h"
#include "remote_tab_fixture.h"

#include <remote_page.h>
#include <state_global.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using testing::RemoteTabFixture;

TEST(RemoteWindowHint, OnlyWhileTheSelectedRemoteSessionIsInRelativeMouseMode)
{
    RemoteTabFixture w;
    auto* hint = new RelativeMouseModeHint(w.instance(), w.controller, w.instance().window());
    auto& relative = stateGlobal(w.instance()).relativeMouseModeState;
    // Settles before each look, so the hint has handled the last change when its visibility is
    // read.
    const auto shown = [&] {
        w.settle();
        return hint->isVisible();
    };
    EXPECT_FALSE(shown()) << "no tab";

    RemotePageArgsFull args;
    args.id = "987654321";
    args.tabController = w.controller.get();
    auto* page = new RemotePage(w.instance(), args, w.instance().window());
    w.addTab(args.id, page);
    relative.set(args.id, false);
    EXPECT_FALSE(shown()) << "not in relative mouse mode";
    relative.set(args.id, true);
    ASSERT_TRUE(shown());
    EXPECT_EQ(hint->text()->text().toStdString(), "Press Cmd+G to leave relative mouse mode");

    // The new tab takes the selection while the peer's state stays true, so that state alone must
    // not show the hint.
    w.addTab("111111111", new QWidget(w.instance().window()));
    EXPECT_FALSE(shown()) << "the selected page is no remote page";
    w.controller->jumpToByKey(args.id);
    EXPECT_TRUE(shown());
    relative.remove(args.id);
    EXPECT_FALSE(shown());
}

} // namespace
} // namespace ui
