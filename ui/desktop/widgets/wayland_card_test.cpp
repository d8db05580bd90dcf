/*
 * Runs a real WaylandCard against a scripted core: one function answers each restore-token call by
 * its last argument, and the tests check the card's visibility, the confirmation box and the
 * recorded calls. A test sets its answers, makes the card, runs the scheduler until idle so that
 * the reply lands, and then clicks through the box. Answers are looked up at the moment of the
 * call, so a test can change the token between the first load and the one that follows a clear.
 */
#include "wayland_card.h"

#include <app_harness.h>
#include <control.h>
#include <ffi.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace ui {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;

// The settings window's instance with its global root and dialogs; the core's token answers by
// value ("get" or "clear") come from `answers`, a failure where the text is "fail".
struct Card : testing::InstanceFixture
{
    Card()
    {
        init();
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        instance->registry().put<FFI>("", FFI::create(*instance), true);
        installRootOverlay(*instance);
        instance->window()->resize(700, 500);
        instance->window()->show();
        standin_core::setAnswerFunction(symbol, [this](const standin_core::RecordedCall& call) {
            const auto& value = call.arguments.back().bytes;
            // Reads the live map on each call. A value without an entry gives an empty text, which
            // counts as a success and not as a failure.
            const std::string answer = answers[value];
            return answer == "fail" ? Answer::failure("no portal") : Answer::value(CoreValue::text(answer));
        });
    }

    WaylandCard* make()
    {
        auto* card = new WaylandCard(*instance, instance->window());
        // The card asks the core as it is made, but the answer comes through the scheduler;
        // without this run the tests would look at a card still waiting.
        scheduler->runUntilIdle();
        return card;
    }
    // A dialog's button while the dialog is on screen.
    QPushButton* button(const char* name) const
    {
        // A dismissed dialog can still be waiting for its deferred deletion, and findChild would
        // then return its button. Delivering those events first removes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* found = instance->window()->findChild<QPushButton*>(name);
        return found && found->isVisibleTo(instance->window()) ? found : nullptr;
    }
    std::size_t asked(const std::string& value) const
    {
        const auto calls = core.calls();
        return std::count(calls.begin(), calls.end(),
                          "mainHandleWaylandScreencastRestoreToken(wayland-restore-token, " + value + ")");
    }

    const std::string symbol{standin_core::symbolOf("mainHandleWaylandScreencastRestoreToken")};
    std::map<std::string, std::string> answers{{"get", "restore-token-1"}, {"clear", ""}};
};

TEST(WaylandCard, ShownOnlyWithAToken)
{
    {
        Card c;
        c.answers["get"] = "";
        EXPECT_TRUE(c.make()->isHidden()) << "no token";
    }
    {
        Card c;
        c.answers["get"] = "fail";
        EXPECT_TRUE(c.make()->isHidden()) << "the call failed";
    }
    {
        Card c;
        // The reply is held back, so the scheduler goes idle with the question still open.
        standin_core::setReplyMode(c.symbol, standin_core::ReplyMode::Manual);
        EXPECT_TRUE(c.make()->isHidden()) << "pending";
    }
    {
        Card c;
        auto* card = c.make();
        EXPECT_FALSE(card->isHidden());
        EXPECT_EQ(c.asked("get"), 1u);
        card->build();
        c.scheduler->runUntilIdle();
        EXPECT_EQ(c.asked("get"), 2u) << "every build asks";
    }
}

TEST(WaylandCard, OkClearsDismissesAndAsksAgain)
{
    Card c;
    auto* card = c.make();
    card->clearButton()->click();
    c.scheduler->runUntilIdle();
    ASSERT_NE(c.button("waylandOk"), nullptr);
    // Set before OK is pressed, because the reload that follows a clear must already find no
    // token.
    c.answers["get"] = "";
    c.button("waylandOk")->click();
    c.scheduler->runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(c.asked("clear"), 1u);
    EXPECT_EQ(c.button("waylandOk"), nullptr) << "every dialog dismissed";
    EXPECT_EQ(c.asked("get"), 2u);
    EXPECT_TRUE(card->isHidden()) << "the token is gone";
}

TEST(WaylandCard, AnErrorAnswerShowsTheErrorBox)
{
    Card c;
    // For "clear" a non-empty answer is an error text and the empty one means success, while for
    // "get" a non-empty answer is the token.
    c.answers["clear"] = "Permission denied";
    auto* card = c.make();
    card->clearButton()->click();
    c.scheduler->runUntilIdle();
    c.button("waylandOk")->click();
    c.scheduler->runUntilIdle();
    QApplication::processEvents();
    bool shown = false;
    for (auto* label : c.instance->window()->findChildren<QLabel*>()) {
        shown = shown || label->text() == "Permission denied";
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(c.asked("get"), 1u) << "the card stays as it was";
    EXPECT_FALSE(card->isHidden());
}

TEST(WaylandCard, CancelDismissesAll)
{
    Card c;
    auto* card = c.make();
    card->clearButton()->click();
    c.scheduler->runUntilIdle();
    ASSERT_NE(c.button("waylandCancel"), nullptr);
    c.button("waylandCancel")->click();
    c.scheduler->runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(c.button("waylandOk"), nullptr);
    EXPECT_EQ(c.asked("clear"), 0u);
}

} // namespace
} // namespace ui
