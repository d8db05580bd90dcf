/*
 * Drives the toasts in a test window with a clock moved by hand, checking place, colour, stacking,
 * pointer handling and removal time. Widgets are found by the object names the toast code gives
 * them, so renaming those breaks the lookups. Times are checked one millisecond before and exactly
 * at the limit.
 */
#include "toasts.h"

#include "theme_style.h"

#include <window_fixture.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace ui {
namespace {

class Toasts : public testing::WindowFixture
{
protected:
    QList<QLabel*> toasts() { return window()->findChildren<QLabel*>("toast"); }
    QWidget* actionToast() { return window()->findChild<QWidget*>("actionToast"); }
};

TEST_F(Toasts, RemovedAfterThreeSecondsAtTheirAlignment)
{
    showToast(*instance, "Copied");
    settle();
    ASSERT_EQ(toasts().size(), 1);
    QLabel* toast = toasts().front();
    EXPECT_EQ(toast->text(), "Copied");
    // Half the window height is 300, so the centre lies at 300 + 240 - 1 = 539. The 1 comes off
    // because QRect::center() rounds down for even sizes, as with 399 instead of 400 across.
    EXPECT_EQ(toast->mapTo(window(), toast->rect().center()).y(), 300 + int(0.8 * 300) - 1)
        << "the centre 0.8 of the way from the window's centre to its bottom edge";
    EXPECT_EQ(toast->mapTo(window(), toast->rect().center()).x(), 399);
    advance(2999);
    EXPECT_EQ(toasts().size(), 1);
    advance(1);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(Toasts, AGivenTextColourIsTheLabels)
{
    showToast(*instance, "Failed", kToastAlignment, QColor(Qt::red));
    showToast(*instance, "Plain");
    settle();
    auto labels = toasts();
    ASSERT_EQ(labels.size(), 2);
    // The style sheet's colour reaches the palette only when the label is polished.
    labels[0]->ensurePolished();
    labels[1]->ensurePolished();
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(labels[1]->palette().color(QPalette::WindowText), MyTheme::color(*instance).toastText);
}

TEST_F(Toasts, StackUpwardsInInsertionOrder)
{
    showToast(*instance, "first");
    showToast(*instance, "second");
    settle();
    auto labels = toasts();
    ASSERT_EQ(labels.size(), 2);
    // y grows downwards, so the newer toast ends above the top of the older one.
    EXPECT_LT(labels[1]->geometry().bottom(), labels[0]->geometry().top());
}

TEST_F(Toasts, AClickPassesToTheButtonBeneath)
{
    auto* button = new QPushButton("beneath", window());
    // Spans the full width from y = 500 to 580, so the toast's centre near y = 539 lies over it.
    button->setGeometry(0, 500, 800, 80);
    button->show();
    showToast(*instance, "over the button");
    settle();
    QSignalSpy clicked(button, &QPushButton::clicked);
    clickCentre(toasts().front());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ToastsWithoutOverlay, AreDroppedUntilTheOverlayExists)
{
    auto scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    UiInstance instance(host, scheduler);
    showToast(instance, "too early");
    showActionToast(instance, "too early", "Open", [] {});
    EXPECT_TRUE(instance.window()->findChildren<QLabel*>().isEmpty());
    installRootOverlay(instance);
    showToast(instance, "now");
    // Exactly one label shows that the earlier calls were dropped, not queued for the overlay.
    EXPECT_EQ(instance.window()->findChildren<QLabel*>("toast").size(), 1);
}

TEST_F(Toasts, TheActionRunsOnceAndTheTimerThenDoesNothing)
{
    int ran = 0;
    showActionToast(*instance, "Received 2 files", "Show in Finder", [&ran] { ++ran; });
    settle();
    ASSERT_NE(actionToast(), nullptr);
    auto* button = actionToast()->findChild<QPushButton*>("actionToastButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Show in Finder");
    auto* outside = new QPushButton("elsewhere", window());
    outside->setGeometry(0, 0, 100, 40);
    outside->show();
    QSignalSpy outsideClicked(outside, &QPushButton::clicked);
    clickCentre(outside);
    EXPECT_EQ(outsideClicked.count(), 1) << "the card takes clicks only where it lies";

    clickCentre(button);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(actionToast(), nullptr);
    // Lets the first card's timer run out after its button was used; the count must stay at 1.
    advance(8000);
    EXPECT_EQ(ran, 1);

    showActionToast(*instance, "again", "Open", [&ran] { ++ran; });
    advance(7999);
    EXPECT_NE(actionToast(), nullptr);
    advance(1);
    EXPECT_EQ(actionToast(), nullptr) << "gone after 8 s without running the action";
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace ui
