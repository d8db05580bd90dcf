// Message boxes and the mobile bar against the stand-in core (demo profile): translations
// computed by an answer function, a held sessionSetCommon, the local UI option of the bar.

#include "connection_seam.h"
#include "mobile_actions.h"
#include "msg_box.h"

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <draggable_mobile_actions.h>
#include <draggable_positions.h>
#include <overlay_host.h>
#include <theme.h>

#include <control.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>

namespace ui {
namespace {

const bridge::SessionId kSession = *bridge::SessionId::parse("6a1f0d3c-2b4e-4c7a-8e59-0f3b2d1c4a77");

// Gives each test an 800 x 600 remote-session window with a root overlay, on which a manager can
// show real dialogs. The tests click the actual buttons and then compare the calls recorded by the
// core with what is left on screen.
class MsgBoxCore : public ::testing::Test
{
protected:
    MsgBoxCore()
    {
        f.init("remote");
        f.instance->desktopType = DesktopType::remote;
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        f.instance->window()->resize(800, 600);
        f.instance->window()->show();
        QApplication::setActiveWindow(f.instance->window());
        installRootOverlay(*f.instance);
        settle();
    }
    ~MsgBoxCore() override { standin_core::clearAnswer("wire_translate"); }

    // Runs scheduler work and Qt events in turn, three rounds, because either can queue more of
    // the other. Deferred deletions are asked for by name: without a running event loop Qt does
    // not deliver them otherwise, and dismissed dialogs would still be found.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            f.scheduler->runUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Null when no dialog is open, which is how the tests tell that a box has gone.
    CustomAlertDialog* frame() { return f.instance->window()->findChild<CustomAlertDialog*>(); }
    QPushButton* button(const char* label)
    {
        // Needs an open box. The lookup goes by the untranslated label in the object name, so "OK"
        // is found even when the button shows "Gut".
        return frame()->findChild<QPushButton*>(QString("dialogButton:") + label);
    }

    // Declared before the manager, which is built from its instance and must be destroyed before
    // it.
    testing::InstanceFixture f;
    OverlayDialogManager manager{*f.instance};
};

TEST_F(MsgBoxCore, TitleAndTextAreTranslatedPieceByPiece)
{
    // The core's table; every key it does not know echoes.
    const std::map<std::string, std::string> table = {
        {"Connection Error", "Verbindungsfehler"}, {"Failed to connect", "Verbindung fehlgeschlagen"},
        {"timed out", "Zeitüberschreitung"},       {"relay_hint_tip", "Relais-Hinweis"},
        {"try again", "erneut versuchen"},         {"OK", "Gut"},
    };
    standin_core::setAnswerFunction("wire_translate", [table](const standin_core::RecordedCall& call) {
        const std::string& key = call.arguments.at(0).bytes;
        auto it = table.find(key);
        return standin_core::Answer::value(standin_core::CoreValue::text(it == table.end() ? key : it->second));
    });
    struct Case
    {
        const char* name;
        const char* text;
        const char* shown;
    };
    // The first text is looked up as "Failed to connect" and "timed out", with the colon kept
    // between them. The second splits after the word ending in "_tip". Neither whole text is in
    // the table, so a single lookup would echo the English.
    const Case cases[] = {
        {"Failed to … pieces", "Failed to connect: timed out", "Verbindung fehlgeschlagen: Zeitüberschreitung"},
        {"_tip and the rest", "relay_hint_tip try again", "Relais-Hinweis erneut versuchen"},
        {"unknown text echoes", "Something else", "Something else"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass dismisses the box of the previous one, so after settling frame() finds the box
        // for the current case.
        msgBox(*f.instance, kSession, "error", "Connection Error", c.text, "", manager);
        settle();
        ASSERT_NE(frame(), nullptr);
        EXPECT_EQ(frame()->findChild<QLabel*>("msgboxTitle")->text(), "Verbindungsfehler");
        EXPECT_EQ(frame()->findChild<QLabel*>("dialogContent")->text(), c.shown);
        EXPECT_EQ(button("OK")->text(), "Gut");
    }
}

TEST_F(MsgBoxCore, DisconnectClosesOnlyAfterTheCoreTookTheAnswer)
{
    // Holds the reply back, which leaves the disconnect task suspended at its await until the test
    // posts a value.
    standin_core::setReplyMode("wire_session_set_common", standin_core::ReplyMode::Manual);
    msgBox(*f.instance, kSession, "insecure-connection", "Insecure", "Not encrypted", "", manager);
    settle();
    ASSERT_NE(frame(), nullptr);
    button("Disconnect")->click();
    settle();
    const auto held = standin_core::heldPorts("wire_session_set_common");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(f.core.calls().back(), "sessionSetCommon(" + kSession.toString() + ", continue-insecure-connection, N)");
    EXPECT_NE(frame(), nullptr) << "still open while the core has not answered";
    EXPECT_EQ(closedConnections(*f.instance).count, 0);

    // Releases the held call. The task resumes, finds the manager alive, dismisses the box and
    // closes the connection, in that order.
    ASSERT_TRUE(standin_core::postValue(held.front(), standin_core::CoreValue::null()));
    settle();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(closedConnections(*f.instance).count, 1);
    standin_core::setReplyMode("wire_session_set_common", standin_core::ReplyMode::Immediate);
}

TEST_F(MsgBoxCore, ContinueAnswersYesAndKeepsTheSession)
{
    msgBox(*f.instance, kSession, "insecure-connection", "Insecure", "Not encrypted", "", manager);
    settle();
    button("Continue")->click();
    settle();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(f.core.calls().back(), "sessionSetCommon(" + kSession.toString() + ", continue-insecure-connection, Y)");
    // Continue takes the same path to the core as Disconnect but never reaches closeConnection.
    EXPECT_EQ(closedConnections(*f.instance).count, 0);
}

TEST_F(MsgBoxCore, EscapeOnTheInsecureBoxDisconnectsToo)
{
    msgBox(*f.instance, kSession, "insecure-connection", "Insecure", "Not encrypted", "", manager);
    settle();
    // Sent to the focused widget, as a real key press would be, so this also depends on the box
    // having taken the focus. Esc is bound to the same function as the Disconnect button.
    QTest::keyClick(f.instance->window()->focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(closedConnections(*f.instance).count, 1);
}

TEST_F(MsgBoxCore, TheMobileBarFlagIsStoredAndLoaded)
{
    // The flag changes within the call, while the write to the core is only checked after
    // settling.
    manager.setMobileActionsOverlayVisible(false);
    EXPECT_FALSE(manager.mobileActionsVisible.get()) << "at once";
    settle();
    EXPECT_EQ(f.core.option("local_ui", "showMobileActions"), std::optional<std::string>("N"));
    // Set to the opposite of the stored "N", so the false that follows can only come from loading.
    manager.mobileActionsVisible.set(true);
    manager.loadMobileActionsOverlayVisible();
    EXPECT_FALSE(manager.mobileActionsVisible.get());
    f.core.setOption("local_ui", "showMobileActions", "");
    manager.loadMobileActionsOverlayVisible();
    EXPECT_TRUE(manager.mobileActionsVisible.get()) << "anything but N shows the bar";
    // Forgets the earlier write, so the count below covers only the call that must not store
    // anything.
    f.core.clearCalls();
    manager.setMobileActionsOverlayVisible(true, false);
    settle();
    EXPECT_EQ(f.core.callCount("setLocalUiOption"), 0u) << "store false writes nothing";
}

TEST_F(MsgBoxCore, TheMobileBarIsTheDraggableOneSendingThroughTheSessionAndHides)
{
    auto root = FFI::create(*f.instance);
    root->id = "peer-1";
    int hidden = 0;
    QWidget* bar = makeMobileActionsOverlayEntry(
        *f.instance, [&] { ++hidden; }, *root, f.instance->window()->size());
    ASSERT_NE(dynamic_cast<DraggableMobileActions*>(bar), nullptr) << "the draggable bar";
    // A canvas scale of 1 gives scale 2, hence 400 x 90. The place is (800 - 400) / 2 = 200 across
    // and 600 - 125 * 2 = 350 down.
    EXPECT_EQ(bar->geometry(), QRect(200, 350, 400, 90)) << "200 x 45 at scale 2 (canvas scale 1)";
    EXPECT_EQ(DraggablePositions::of(*f.instance).mobileActions.position(), QPointF(200, 350)) << "its first place";
    rootOverlay(*f.instance)->insertPositioned(bar);
    // The manager has to know the bar, since hideMobileActionsOverlay at the end is expected to
    // remove it.
    manager.mobileActionsOverlayEntry = bar;
    settle();
    EXPECT_EQ(bar->geometry(), QRect(200, 350, 400, 90)) << "the overlay keeps the bar's place";
    f.core.clearCalls();
    // Settling after each click lets that button's task finish before the next starts, so the
    // recorded calls come in click order.
    for (const char* action : {"back", "home", "apps", "hide"}) {
        bar->findChild<QAbstractButton*>(QString("mobileAction:") + action)->click();
        settle();
    }
    // Builds the exact record of one mouse call. Three buttons with a press and a release each
    // make six records; the hide click adds none and shows up only in the counter.
    auto mouse = [&](const std::string& type, const std::string& buttons) {
        return "sessionSendMouse(" + root->sessionId.toString() + ", {\"type\":\"" + type + "\",\"buttons\":\"" +
               buttons + "\"})";
    };
    // Back is the right button for a peer of unknown version; home and recent apps are the wheel.
    EXPECT_EQ(f.core.callsOf({"sessionSendMouse"}),
              (std::vector<std::string>{mouse("down", "right"), mouse("up", "right"), mouse("down", "wheel"),
                                        mouse("up", "wheel"), mouse("down", "wheel"), mouse("up", "wheel")}))
        << "through the session's input model";
    EXPECT_EQ(hidden, 1);
    manager.hideMobileActionsOverlay(false);
    settle();
    EXPECT_EQ(f.instance->window()->findChild<QWidget*>("mobileActions"), nullptr);
    EXPECT_FALSE(manager.mobileActionsVisible.get());
}

} // namespace
} // namespace ui
