/*
 * Shows session toasts and a session box in a test window and checks how long they last, what
 * replaces them and in which order closing and an action happen. Time moves only through the
 * fixture's advance(), so the limits can be tested to the millisecond.
 */
#include "session_boxes.h"

#include <window_fixture.h>

#include <QPushButton>
#include <QTest>

#include <vector>

namespace ui {
namespace {

class SessionBoxes : public testing::WindowFixture
{
protected:
    QList<QWidget*> toasts() { return window()->findChildren<QWidget*>("sessionToast"); }

    OverlayDialogManager manager{*instance};
};

TEST_F(SessionBoxes, ToastsLastTheirTimeOneOfEachKind)
{
    showSessionToast(*instance, SessionToastKind::plain, "Copied", 500);
    showSessionToast(*instance, SessionToastKind::error, "Failed", 2000);
    // Replaces the first plain toast, so two cards remain of the three shown: this one and the
    // error.
    showSessionToast(*instance, SessionToastKind::plain, "Copied again", 500);
    settle();
    ASSERT_EQ(toasts().size(), 2);
    advance(499);
    EXPECT_EQ(toasts().size(), 2);
    // Exactly 500 ms have passed, which ends the plain toast. The error has 1500 ms left, so its
    // removal below is the click's doing.
    advance(1);
    ASSERT_EQ(toasts().size(), 1);
    clickCentre(toasts()[0]);
    EXPECT_TRUE(toasts().empty());
    showSessionToast(*instance, SessionToastKind::loading, "", 300);
    settle();
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_NE(toasts()[0]->findChild<QWidget*>("sessionToastLoading"), nullptr);
}

TEST_F(SessionBoxes, AnActionClosesTheBoxThenRuns)
{
    std::vector<std::string> pressed;
    SessionContentBox box{"s-relay-hint", "relay-hint", "Connection Error", "Failed", 500, {}, {}};
    // The relay action looks for its own box when it runs: "relay" in the list, and not "open",
    // proves that the box was closed first.
    box.actions = {BoxAction{"Close", true, std::nullopt, [&] { pressed.push_back("close"); }},
                   BoxAction{"Connect via relay", false, 0xFF388E3C,
                             [&] { pressed.push_back(manager.existing("s-relay-hint") ? "open" : "relay"); }}};
    box.onCancel = [&] { pressed.push_back("cancel"); };
    showSessionContentBox(*instance, manager, box);
    settle();
    auto* relay = window()->findChild<QPushButton*>("dialogButton:Connect via relay");
    ASSERT_NE(relay, nullptr);
    clickCentre(relay);
    EXPECT_EQ(pressed, std::vector<std::string>{"relay"});
    // The box is passed by value, so the same description serves again after the first one has
    // closed.
    showSessionContentBox(*instance, manager, box);
    settle();
    // Falls back to the window itself when no widget holds the focus.
    QTest::keyClick(window()->focusWidget() ? window()->focusWidget() : window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(pressed, (std::vector<std::string>{"relay", "cancel"}));
    EXPECT_FALSE(manager.existing("s-relay-hint"));
}

} // namespace
} // namespace ui
