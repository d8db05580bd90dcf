/*
 * Puts each small toolbar item into the host's toolbar row, changes the model, an option or a
 * status, and checks the button that results and the core calls or stored options a press
 * produces. Every test runs once for a remote-desktop and once for a camera connection, given by
 * the test parameter. Since an item may replace its button, the tests ask the item for it again
 * after a change. Menu entries are looked up by their text after an opening has filled them.
 */
#include "small_menus.h"

#include <toolbar_host.h>

#include <dialog_manager.h>
#include <toolbar_controls.h>
#include <toolbar_state.h>

#include <QToolButton>
#include <QWidgetAction>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Every item over both connection kinds that show the remote toolbar.
class SmallToolbarMenus : public ::testing::TestWithParam<helpers::ConnType>, public testing::ToolbarHost
{
protected:
    SmallToolbarMenus()
        : ToolbarHost(GetParam())
    {
        // The answers must be in place before the voice menu opens: these two names are the device
        // entries that VoiceCallFollowsItsStatus expects.
        core.answer("mainGetSoundInputs", Json::array({"Mic A", "Mic B"}));
        core.answer("mainAudioSupportLoopback", false);
    }
    // A hidden item has a null button and qobject_cast passes null on, so the result is null
    // rather than a crash here.
    IconMenuButton* plain(ToolbarItem* item) { return qobject_cast<IconMenuButton*>(item->button()); }
    // layOut() also settles, so the rebuild that the status causes is finished when this returns.
    void setVoice(VoiceCallStatus status)
    {
        root->chatModel.voiceCallStatus.set(status);
        layOut();
    }
};

TEST_P(SmallToolbarMenus, PinIsBlueWithUnpinRightAfterPinningAndStored)
{
    ToolbarState state(*instance);
    auto* pin = add(new PinMenu(*instance, state));
    EXPECT_EQ(plain(pin)->toolTip(), "Pin Toolbar");
    clickCentre(pin->button());
    EXPECT_TRUE(state.pin());
    // The button is fetched again because the press may have replaced it; setButton() deletes the
    // old one later.
    ASSERT_NE(plain(pin), nullptr);
    EXPECT_EQ(plain(pin)->toolTip(), "Unpin Toolbar");
    // The point (4, 16) is near the left edge, and its colour is taken as that of the button's
    // background.
    EXPECT_EQ(plain(pin)->grab().toImage().pixelColor(4, 16), ToolbarTheme::blue());
    // A missing option parses as an empty object, so it fails the comparison instead of throwing
    // in the parser.
    EXPECT_EQ(Json::parse(core.option("local_ui", "remoteMenubarState").value_or("{}")), (Json{{"pin", true}}));
}

TEST_P(SmallToolbarMenus, MobileActionsOnlyForAndroidPeersTogglingTheOverlayFlag)
{
    auto* mobile = add(new MobileActionMenu(root));
    EXPECT_EQ(mobile->button(), nullptr) << "a Windows peer";
    model().pi().platform = "Android";
    // Assigning the platform tells nobody, so the model's signal is emitted by hand to make the
    // item look again.
    Q_EMIT model().changed();
    layOut();
    ASSERT_NE(plain(mobile), nullptr);
    auto& flag = root->dialogManager().mobileActionsVisible;
    // The starting value is read, not assumed; the test only needs the press to invert it, so true
    // before must store "N".
    const bool before = flag.get();
    clickCentre(mobile->button());
    EXPECT_EQ(flag.get(), !before);
    EXPECT_EQ(
        core.option("local_ui", "showMobileActions").value_or(core.option("local", "showMobileActions").value_or("")),
        before ? "N" : "Y");
}

TEST_P(SmallToolbarMenus, ControlEntriesInOrderWithThePencil)
{
    auto* control = add(new ControlMenu(kPeer, root));
    QMenu* menu = open(control->submenuButton());
    const auto got = entries(menu);
    std::vector<std::string> want;
    // The expected list comes from the same source as the menu, so this checks order and mapping:
    // a divider gives "--", an entry with a trailing part gives the pencil row, and the rest give
    // their label.
    for (const auto& e : toolbarControls(kPeer, root)) {
        want.push_back(e.divider ? "--" : e.trailing ? "[pencilMenuRow]" : e.label);
    }
    EXPECT_EQ(got, want);
    if (GetParam() != helpers::ConnType::RemoteDesktop) {
        return;
    }
    EXPECT_EQ(std::count(got.begin(), got.end(), "[pencilMenuRow]"), 1);

    // The count above expects one pencil row, so the loop can run on without a break.
    QWidget* row = nullptr;
    for (QAction* a : menu->actions()) {
        if (auto* w = qobject_cast<QWidgetAction*>(a); w && w->defaultWidget()) {
            row = w->defaultWidget();
        }
    }
    ASSERT_NE(row, nullptr);
    auto* pencil = row->findChild<QToolButton*>("pencil");
    ASSERT_NE(pencil, nullptr);
    pencil->click();
    settle();
    // The whole list is compared, so a press that opened the dialog twice would fail.
    EXPECT_EQ(asked, std::vector<std::string>{"os password, login off"}) << "the pencil opens the dialog once";
}

TEST_P(SmallToolbarMenus, TextChatAtTheButtonAndWithoutAPositionWhenNotLaidOut)
{
    std::vector<QPoint> placed;
    // Stands in for the real chat window: it notes the requested position and returns a bare
    // widget.
    root->chatModel.chatWindowFactory = [&placed](ChatModel&, QPoint at, QSize) {
        placed.push_back(at);
        return new QWidget;
    };
    auto* chat = add(new ChatMenu(root));
    QMenu* menu = open(chat->submenuButton());
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Text chat", "Voice call"}));
    action(menu, "Text chat")->trigger();
    settle();
    EXPECT_EQ(root->chatModel.currentKey(), MessageKey(kPeer, ChatModel::clientModeID));
    ASSERT_EQ(placed.size(), 1u);
    // The window is asked for at the button's left edge, 12 px below its top, in screen
    // coordinates.
    EXPECT_EQ(placed[0], chat->button()->mapToGlobal(QPoint(0, 12)));

    // Never laid out: the chat window opens where it was last.
    auto* hidden = new ChatMenu(root);
    // This item has no parent and cannot be clicked, so its menu is taken directly and the opening
    // signal, on which the entries are built, is sent by hand.
    QMenu* detached = &hidden->submenuButton()->menu();
    Q_EMIT detached->aboutToShow();
    action(detached, "Text chat")->trigger();
    settle();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1], root->chatModel.chatWindowPosition);
    // Nothing owns an item without a parent, so the test deletes it.
    delete hidden;

    // Cleared so that only the calls of the coming press are counted.
    core.clearCalls();
    open(chat->submenuButton());
    action(menu, "Voice call")->trigger();
    settle();
    EXPECT_EQ(callsOf("sessionRequestVoiceCall").size(), 1u);
}

TEST_P(SmallToolbarMenus, VoiceCallFollowsItsStatus)
{
    auto* voice = add(new VoiceCallMenu(root));
    // In both states there is no call to wait for or to end from the toolbar, so the item holds no
    // button.
    for (auto status : {VoiceCallStatus::notStarted, VoiceCallStatus::incoming}) {
        setVoice(status);
        EXPECT_EQ(voice->button(), nullptr);
    }

    setVoice(VoiceCallStatus::waitingForResponse);
    ASSERT_NE(plain(voice), nullptr);
    EXPECT_EQ(plain(voice)->toolTip(), "Waiting");
    EXPECT_EQ(plain(voice)->grab().toImage().pixelColor(4, 16), QColor::fromRgba(ToolbarTheme::kRedColor));
    core.clearCalls();
    clickCentre(voice->button());
    EXPECT_EQ(callsOf("sessionCloseVoiceCall").size(), 1u);

    // Stored before the menu opens, so the check mark is already on this device at the first
    // opening.
    core.setOption("local", "voice-call-input", "Mic B");
    setVoice(VoiceCallStatus::connected);
    auto* submenu = qobject_cast<IconSubmenuButton*>(voice->button());
    QMenu* menu = open(submenu);
    // An assertion that stops the test, because the lines below use the entries without checking
    // for null.
    ASSERT_EQ(entries(menu), (std::vector<std::string>{"Mic A", "Mic B", "--", "End call"}));
    EXPECT_TRUE(action(menu, "Mic B")->isChecked());
    EXPECT_FALSE(action(menu, "Mic A")->isChecked());
    action(menu, "Mic A")->trigger();
    settle();
    EXPECT_EQ(core.option("local", "voice-call-input"), "Mic A");
    core.clearCalls();
    // The entries are rebuilt on each opening, so "End call" is looked up afresh rather than kept
    // from before.
    open(submenu);
    action(menu, "End call")->trigger();
    settle();
    EXPECT_EQ(callsOf("sessionCloseVoiceCall").size(), 1u);
}

TEST_P(SmallToolbarMenus, RecordingHideRules)
{
    struct Case
    {
        const char* name;
        const char* hideOption;
        // No value leaves the permission out altogether, while false is an explicit denial; the
        // first case shows that a missing permission counts as granted.
        std::optional<bool> permission;
        bool recording;
        bool shown;
    };
    const Case cases[] = {
        {"shown by default", "", std::nullopt, false, true},
        {"no permission, not recording: hidden", "", false, false, false},
        {"no permission while recording: shown to stop it", "", false, true, true},
        {"hidden by the local option even while recording", "Y", true, true, false},
    };
    auto* record = add(new RecordMenu(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the model changes below, so a rebuild they cause already reads the new
        // value.
        core.setOption("local", "hide-recording-button", c.hideOption);
        std::map<std::string, bool> granted;
        if (c.permission) {
            granted["recording"] = *c.permission;
        }
        // Cleared first so that no permission from the previous case carries over.
        model().clearPermissions();
        model().setPermissions(granted);
        root->recordingModel.updateStatus(c.recording);
        layOut();
        EXPECT_EQ(record->button() != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(plain(record)->toolTip(), c.recording ? "Stop session recording" : "Start session recording");
            EXPECT_EQ(plain(record)->grab().toImage().pixelColor(4, 16),
                      c.recording ? QColor::fromRgba(ToolbarTheme::kRedColor) : ToolbarTheme::blue());
        }
    }
    // The last case left the button hidden by the option, so it is brought back, not recording,
    // before it can be pressed.
    core.setOption("local", "hide-recording-button", "");
    root->recordingModel.updateStatus(false);
    layOut();
    core.clearCalls();
    clickCentre(record->button());
    EXPECT_EQ(callsOf("sessionRecordScreen").size(), 1u);
}

TEST_P(SmallToolbarMenus, ACancelledCloseKeepsTheTab)
{
    auto* close = add(new CloseMenu(kPeer, root));
    // The fixture's note dialog returns this flag, so the first press is turned down: the note is
    // asked for and nothing is closed. The second press goes through and reports the peer.
    closeCancelled = true;
    clickCentre(close->button());
    EXPECT_EQ(neighbourCalls, std::vector<std::string>{"note"});
    EXPECT_TRUE(shown.empty());
    closeCancelled = false;
    clickCentre(close->button());
    EXPECT_EQ(shown, std::vector<std::string>{std::string("close ") + kPeer});
}

INSTANTIATE_TEST_SUITE_P(ConnectionTypes, SmallToolbarMenus,
                         ::testing::Values(helpers::ConnType::RemoteDesktop, helpers::ConnType::ViewCamera),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so each connection kind is spelled out.
                             return info.param == helpers::ConnType::RemoteDesktop ? "RemoteDesktop" : "ViewCamera";
                         });

} // namespace
} // namespace ui
