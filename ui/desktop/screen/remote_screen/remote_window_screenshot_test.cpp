// The remote-desktop window with two tabs over demo peers, their connection badges, the first
// badge's tooltip with the demo peer's fingerprint, and the relative-mouse hint of the selected peer.

#include "testing/remote_window_fixture.h"

#include <connection_tab_label.h>
#include <screenshot.h>
#include <shared_states.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

namespace ui {
namespace {

using testing::RemoteWindowFixture;
using Json = nlohmann::ordered_json;

constexpr const char* kPeer = RemoteWindowFixture::kDemoPeer;
constexpr const char* kOtherPeer = "123456789";

QWidget* shownToolTip()
{
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(RemoteWindowScreenshot, TwoTabsTheirBadgesAndTheFingerprintTooltip)
{
    RemoteWindowFixture w;
    w.call("new_remote_desktop", Json{{"id", kOtherPeer}}.dump());
    auto* window = w.instance.window();
    window->resize(1100, 640);
    window->show();
    // Past the introduction to frames: the selected tab shows its picture.
    for (int i = 0; i < 8; ++i) {
        for (const char* peer : {kPeer, kOtherPeer}) {
            standin_core::stepDemoPeer(w.sessionOf(peer));
        }
        w.settle();
    }
    w.controller().jumpToByKey(kPeer);
    for (int i = 0; i < 4; ++i) {
        standin_core::stepDemoPeer(w.sessionOf(kPeer));
        w.settle();
    }
    // Relative mouse mode on for the selected peer, as its input model sets it.
    stateGlobal(w.instance).relativeMouseModeState.set(kPeer, true);
    w.settle();
    auto* hint = window->findChild<QWidget*>("relativeMouseModeHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    ASSERT_EQ(FingerprintState::find(w.instance.registry(), kPeer)->get().size(), 49u);
    const auto labels = window->findChildren<ConnectionTabLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (auto* label : labels) {
        ASSERT_NE(label->badge(), nullptr);
        EXPECT_TRUE(label->badge()->isVisibleTo(label));
    }
    QWidget* badge = labels.front()->badge();
    const QString tip = badge->toolTip();
    EXPECT_TRUE(tip.contains("3F9A 71C2 0B8E D4A6 5E17 C93B 28F0 A6D1")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("7B4E 9C05")) << "the fingerprint's rest on its own line";

    QToolTip::showText(badge->mapToGlobal(QPoint(9, 22)), tip, badge);
    w.settle();
    QWidget* shown = shownToolTip();
    ASSERT_NE(shown, nullptr);
    window->repaint();
    QPixmap shot = window->grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(shown->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), shown->grab());
    }
    QToolTip::hideText();
    QLabel composed;
    composed.setPixmap(shot);
    composed.resize(shot.size() / shot.devicePixelRatio());
    EXPECT_FALSE(testing::screenshot(composed, "remote_window_tabs").empty());
}

} // namespace
} // namespace ui
