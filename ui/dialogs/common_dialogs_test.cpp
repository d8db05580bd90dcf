/*
 * Opens the shared dialogs in a shown window, works their buttons and keys, and checks what the
 * callbacks received and which tags the manager still holds; an empty tag list means that nothing
 * is open. The tests call settle() after showing a dialog, before they look for its widgets, and
 * advance() moves timed callbacks on. Where the order of callback and close matters, the callback
 * itself reads the tags, since afterwards both orders would look the same.
 */
#include "common_dialogs.h"
#include "connection_seam.h"

#include <log_capture.h>
#include <window_fixture.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {
namespace {

// Dialogs through a manager of a shown window.
class CommonDialogs : public testing::WindowFixture
{
protected:
    // Returns the first visible match, or null. The text is read through Qt's property system, so
    // one template serves labels, buttons and line edits; an empty `text` accepts whichever widget
    // of the type comes first.
    template <class W>
    W* find(const QString& text = {})
    {
        for (W* w : window()->findChildren<W*>()) {
            if (w->isVisible() && (text.isEmpty() || w->property("text").toString() == text)) {
                return w;
            }
        }
        return nullptr;
    }
    QPushButton* button(const char* label) { return find<QPushButton>(label); }
    QLineEdit* input() { return find<QLineEdit>(); }

    // Passed to the dialogs explicitly, since the fixture has no window-wide root to fall back on.
    OverlayDialogManager manager{*instance};
};

TEST_F(CommonDialogs, RenameSavesTheTrimmedNameAndClosesWithoutWaiting)
{
    std::vector<QString> renamed;
    renameDialog(*instance, "Old name", [&renamed](const QString& name) { renamed.push_back(name); },
                 {.manager = &manager});
    settle();
    ASSERT_NE(input(), nullptr);
    EXPECT_EQ(input()->text(), "Old name");
    EXPECT_TRUE(input()->hasFocus());
    // setText emits textChanged just as typing does, so the dialog's state follows.
    input()->setText("  New name  ");
    clickCentre(button("Save"));
    EXPECT_EQ(renamed, std::vector<QString>({"New name"}));
    EXPECT_TRUE(manager.tags().empty());
}

TEST_F(CommonDialogs, RenameCutsAPasteToItsLimitAndKeepsTheDialogWhileTheValidatorRefuses)
{
    std::vector<QString> renamed;
    renameDialog(*instance, "", [&renamed](const QString& name) { renamed.push_back(name); },
                 {.validator = [](const QString& t) -> std::optional<QString> {
                      return t.contains('/') ? std::optional<QString>("No slashes") : std::nullopt;
                  },
                  .maxLength = 40,
                  .manager = &manager});
    settle();
    // insert() respects the field's limit as a paste does: 50 characters go in and 40 stay.
    input()->insert(QString(50, 'x'));
    EXPECT_EQ(input()->text().size(), 40);
    input()->setText("a/b");
    clickCentre(button("Save"));
    EXPECT_TRUE(renamed.empty());
    // Still one tag: the refusal rebuilt the open dialog and did not add another.
    EXPECT_EQ(manager.tags().size(), 1u);
    EXPECT_NE(find<QLabel>("No slashes"), nullptr);
    EXPECT_EQ(input()->text(), "a/b") << "the rebuilt dialog keeps the text";
    // The field is looked up again, because the rebuild replaced the earlier one.
    input()->setText("ab");
    QTest::keyClick(input(), Qt::Key_Return);
    settle();
    EXPECT_EQ(renamed, std::vector<QString>({"ab"}));
}

TEST_F(CommonDialogs, CancelAndEscapeRunOnCancelBeforeTheDialogCloses)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        bool openDuringCancel = false;
        int cancels = 0;
        renameDialog(*instance, "x", [](const QString&) {},
                     {.onCancel =
                          [&] {
                              ++cancels;
                              openDuringCancel = !manager.tags().empty();
                          },
                      .manager = &manager});
        settle();
        if (escape) {
            QTest::keyClick(input(), Qt::Key_Escape);
            settle();
        } else {
            clickCentre(button("Cancel"));
        }
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(openDuringCancel);
        EXPECT_TRUE(manager.tags().empty());
    }
}

TEST_F(CommonDialogs, DeleteConfirmationStaysUntilTheCallbackEnds)
{
    bool done = false;
    int calls = 0;
    deleteConfirmDialog(
        *instance,
        [this, &done, &calls]() -> Task<void> {
            ++calls;
            co_await instance->delay(100);
            done = true;
        },
        "Delete \"Office\"?", &manager);
    settle();
    EXPECT_NE(find<QLabel>("Delete \"Office\"?"), nullptr);
    // The pointer is kept for the second click below; the dialog is not rebuilt in between.
    QPushButton* ok = button("OK");
    clickCentre(ok);
    // Half of the callback's 100 ms, so it is still suspended. The second advance of 50 completes
    // the delay and lets the dialog close.
    advance(50);
    EXPECT_EQ(manager.tags().size(), 1u) << "still waiting for the callback";
    clickCentre(ok);
    EXPECT_EQ(calls, 1) << "a second OK while it runs starts nothing";
    advance(50);
    EXPECT_TRUE(done);
    EXPECT_TRUE(manager.tags().empty());
}

TEST_F(CommonDialogs, DeleteConfirmationClosesWhenTheCallbackFails)
{
    deleteConfirmDialog(
        *instance,
        [this]() -> Task<void> {
            co_await instance->delay(10);
            // Thrown after a suspension, so the failure arrives when the callback is resumed and
            // not during the click.
            throw std::runtime_error("server refused");
        },
        "Delete?", &manager);
    settle();
    clickCentre(button("OK"));
    advance(10);
    EXPECT_TRUE(manager.tags().empty());
}

TEST_F(CommonDialogs, WithoutAManagerOrAWindowRootNothingShows)
{
    testing::LogCapture log;
    // The empty callback is never reached, since the function returns as soon as it finds no
    // manager.
    renameDialog(*instance, "x", {});
    deleteConfirmDialog(
        *instance, []() -> Task<void> { co_return; }, "Delete?");
    settle();
    // Both dialogs have a Cancel button, so one lookup covers the two.
    EXPECT_EQ(button("Cancel"), nullptr);
    EXPECT_TRUE(log.mentions("renameDialog: no dialog manager before start-up"));
    EXPECT_TRUE(log.mentions("deleteConfirmDialog: no dialog manager before start-up"));
}

TEST_F(CommonDialogs, OneSentenceConfirmationClosesFirstThenCalls)
{
    bool closedBefore = false;
    CommonConfirmDialog(manager, "Remove this device?", [&] { closedBefore = manager.tags().empty(); });
    settle();
    EXPECT_NE(find<QLabel>("Remove this device?"), nullptr);
    clickCentre(button("OK"));
    EXPECT_TRUE(closedBefore);
}

TEST_F(CommonDialogs, SessionEndedReplacesOtherDialogsAndEnterClosesTheSession)
{
    CommonConfirmDialog(manager, "Something else", {});
    renameDialog(*instance, "x", {}, {.manager = &manager});
    settle();
    // Makes sure that there are two dialogs to replace; otherwise the single tag checked below
    // would prove little.
    ASSERT_EQ(manager.tags().size(), 2u);
    showSessionEndedByPeerDialog("3b0c9a1e-5d27-4f88-b6a4-91e2c07d5f13", manager);
    settle();
    EXPECT_EQ(manager.tags(), std::vector<std::string>({"3b0c9a1e-5d27-4f88-b6a4-91e2c07d5f13-closed-by-peer"}));
    EXPECT_NE(find<QLabel>("Session ended"), nullptr);
    EXPECT_NE(find<QLabel>("The remote PC user ended the session."), nullptr);
    // Showing the notice must not close the session by itself.
    EXPECT_EQ(closedConnections(*instance).count, 0);
    QTest::keyClick(button("Close"), Qt::Key_Return);
    settle();
    EXPECT_EQ(closedConnections(*instance).count, 1);
    EXPECT_EQ(manager.tags().size(), 1u) << "it stays until the tab closes";
    // The notice is still open after Enter, so Escape on the same button makes a second request.
    QTest::keyClick(button("Close"), Qt::Key_Escape);
    settle();
    EXPECT_EQ(closedConnections(*instance).count, 2);
}

} // namespace
} // namespace ui
