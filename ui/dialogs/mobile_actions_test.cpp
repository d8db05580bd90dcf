#include "mobile_actions.h"

#include <dialog_manager.h>
#include <window_fixture.h>

#include <QPushButton>

namespace ui {
namespace {

TEST(DialogManagerMobileBar, ScaleFloorAndDefaultPosition)
{
    EXPECT_DOUBLE_EQ(mobileActionsScale(1.0), 2.0);
    EXPECT_DOUBLE_EQ(mobileActionsScale(0.4), 0.85) << "never below 0.85";
    EXPECT_DOUBLE_EQ(mobileActionsScale(0.425), 0.85);
    const QPointF at = mobileActionsDefaultPosition(QSizeF(800, 600), 2.0);
    EXPECT_DOUBLE_EQ(at.x(), 200);
    EXPECT_DOUBLE_EQ(at.y(), 350);
    const QPointF small = mobileActionsDefaultPosition(QSizeF(1000, 700), 0.85);
    EXPECT_DOUBLE_EQ(small.x(), (1000 - 170) / 2.0);
    EXPECT_DOUBLE_EQ(small.y(), 700 - 125 * 0.85);
}

class DialogManagerMobileBarEntry : public testing::WindowFixture
{
protected:
    std::shared_ptr<FFI> sessionRoot = FFI::create(*instance);
    FFI& session = *sessionRoot;
    OverlayDialogManager manager{*instance};
};

TEST_F(DialogManagerMobileBarEntry, TheBarRecordsItsButtonsAndHides)
{
    session.id = "peer-1";
    int hidden = 0;
    QWidget* bar = makeMobileActionsOverlayEntry(
        *instance, [&] { ++hidden; }, session, window()->size());
    EXPECT_EQ(bar->geometry(), QRect(200, 350, 400, 90)) << "200 x 45 at scale 2 (canvas scale 1)";
    rootOverlay(*instance)->insertPositioned(bar);
    manager.mobileActionsOverlayEntry = bar;
    settle();
    EXPECT_EQ(bar->geometry(), QRect(200, 350, 400, 90)) << "the overlay keeps the bar's place";
    for (const char* action : {"back", "home", "apps", "hide"}) {
        bar->findChild<QPushButton*>(QString("mobileAction:") + action)->click();
    }
    EXPECT_EQ(mobileActionsTrace(*instance, session).pressed, (std::vector<std::string>{"back", "home", "apps"}));
    EXPECT_EQ(hidden, 1);
    manager.hideMobileActionsOverlay(false);
    settle();
    EXPECT_EQ(window()->findChild<QWidget*>("mobileActions"), nullptr);
    EXPECT_FALSE(manager.mobileActionsVisible.get());
}

} // namespace
} // namespace ui
