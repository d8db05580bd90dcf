/*
 * Builds the toolbar's smaller items: pin, mobile actions, control actions, chat, voice call,
 * recording and close. An item whose look depends on state connects its rebuild to the change
 * signals of that state and calls it once itself, and a rebuild replaces the whole button, or
 * removes it when there is nothing to offer. A press does not redraw the button but changes the
 * model, whose signal brings the rebuild. Items tied to a session hold it weakly and look it up
 * again on each press or menu build, so a button left over from a closed session does nothing.
 * Core calls and other slow work run as tasks spawned on the instance.
 */
#include "small_menus.h"

#include "menu_assets.h"
#include "menu_neighbours.h"
#include "pencil_menu_row.h"

#include <dialog_manager.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <session_reads.h>
#include <session_shell.h>
#include <toolbar_controls.h>
#include <toolbar_state.h>
#include <toolbar_theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QFontMetrics>
#include <QMenu>
#include <QPointer>

namespace ui {
namespace {

// The theme's packed colour values, converted once for the buttons below.
const QColor kInactive = QColor::fromRgba(ToolbarTheme::kInactiveColor);
const QColor kHoverInactive = QColor::fromRgba(ToolbarTheme::kHoverInactiveColor);
const QColor kRed = QColor::fromRgba(ToolbarTheme::kRedColor);
const QColor kHoverRed = QColor::fromRgba(ToolbarTheme::kHoverRedColor);

// A core call of a press that nobody waits for; its failure is logged.
void spawnVoiceCall(const std::weak_ptr<FFI>& weak, bool start)
{
    // Captures start by value, because the call runs inside the spawned task, after this function
    // may have returned.
    auto call = [start](auto& core, const bridge::SessionId& session) {
        return start ? core.sessionRequestVoiceCall(session) : core.sessionCloseVoiceCall(session);
    };
    // The lock only serves to reach the instance. The task is given the weak pointer, so a pending
    // call does not keep the session alive through it.
    if (auto root = weak.lock()) {
        root->instance.spawn(
            toolbar::setOnSession(weak, start ? "sessionRequestVoiceCall" : "sessionCloseVoiceCall", call),
            start ? "voice call" : "end call");
    }
}

// Only an exact "Y" counts as yes; an unset option or a call that brings no value reads as no.
bool localOptionYes(UiInstance& instance, const std::string& key)
{
    return callCore(instance, [&](auto& core) { return core.mainGetLocalOption(key); }).value_or("") == "Y";
}

} // namespace

PinMenu::PinMenu(UiInstance& instance, ToolbarState& state, QWidget* parent)
    : ToolbarItem(parent)
    , m_instance(instance)
    , m_state(state)
{
    setObjectName("pinMenu");
    connect(&state.pinValue(), &RxBase::changed, this, &PinMenu::rebuild);
    rebuild();
}

// Draws the button for the current pin state. A press calls switchPin, and the change of the pin
// value leads back here, so the icon, tooltip and colour follow the state even when something else
// changes it.
void PinMenu::rebuild()
{
    const bool pinned = m_state.pin();
    // The press holds the state by reference, so the ToolbarState has to outlive this item.
    setButton(new IconMenuButton(m_instance,
                                 {.icon = {.svg = menuAsset(pinned ? "pinned" : "unpinned")},
                                  .tooltip = pinned ? "Unpin Toolbar" : "Pin Toolbar",
                                  .color = pinned ? ToolbarTheme::blue() : kInactive,
                                  .hoverColor = pinned ? ToolbarTheme::blue() : kHoverInactive,
                                  .onPressed = [&state = m_state] { state.switchPin(); }},
                                 this));
}

MobileActionMenu::MobileActionMenu(std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_root(root)
{
    setObjectName("mobileActionMenu");
    connect(&root->dialogManager().mobileActionsVisible, &RxBase::changed, this, &MobileActionMenu::rebuild);
    // Whether the peer is Android is read from this model, so a change there can make the button
    // appear or go.
    connect(&root->ffiModel, &RxBase::changed, this, &MobileActionMenu::rebuild);
    rebuild();
}

// Offers the button for an Android peer only, in blue while the overlay is shown and grey
// otherwise.
void MobileActionMenu::rebuild()
{
    auto root = m_root.lock();
    if (!root || !root->ffiModel.isPeerAndroid()) {
        setButton(nullptr);
        return;
    }
    const bool shown = root->dialogManager().mobileActionsVisible.get();
    setButton(new IconMenuButton(root->instance,
                                 {.icon = {.svg = menuAsset("actions_mobile")},
                                  .tooltip = "Mobile Actions",
                                  .color = shown ? ToolbarTheme::blue() : kInactive,
                                  .hoverColor = shown ? ToolbarTheme::blue() : kHoverInactive,
                                  .onPressed =
                                      [weak = m_root] {
                                          if (auto live = weak.lock()) {
                                              auto& dialogs = live->dialogManager();
                                              // Reads the visibility at the time of the press, not
                                              // the value the button was drawn with.
                                              dialogs.setMobileActionsOverlayVisible(
                                                  !dialogs.mobileActionsVisible.get());
                                          }
                                      }},
                                 this));
}

ControlMenu::ControlMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
{
    setObjectName("controlMenu");
    // The children are made by a callback that asks toolbarControls afresh each time it runs, so
    // the entries match the session at that moment. It holds the session weakly and returns an
    // empty menu once the session is gone.
    setButton(new IconSubmenuButton(
        root->instance, *root,
        [peerId, weak = std::weak_ptr<FFI>(root)](std::function<void()>) {
            ToolbarMenuChildren out;
            auto live = weak.lock();
            if (!live) {
                return out;
            }
            // A divider is tested for first, as it needs no label or press. An entry with a
            // trailing action becomes a row with two separate presses, one for the label and one
            // for the pencil.
            for (auto& entry : toolbarControls(peerId, live)) {
                if (entry.divider) {
                    out.push_back(std::make_unique<ToolbarMenuDivider>());
                } else if (entry.trailing) {
                    out.push_back(std::make_unique<PencilMenuRow>(QString::fromStdString(entry.label), entry.onPressed,
                                                                  entry.trailing->onPressed));
                } else {
                    out.push_back(
                        std::make_unique<ToolbarMenuItemButton>(QString::fromStdString(entry.label), entry.onPressed));
                }
            }
            return out;
        },
        {.icon = {.svg = menuAsset("actions")}, .tooltip = "Control Actions"}, this));
}

ChatMenu::ChatMenu(std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_root(root)
{
    setObjectName("chatMenu");
    auto& instance = root->instance;
    // The callback uses this and the instance directly. The button is created as a child of this
    // item, so it does not outlive it.
    setButton(new IconSubmenuButton(
        instance, *root,
        [this, &instance](std::function<void()>) {
            ToolbarMenuChildren out;
            out.push_back(std::make_unique<ToolbarMenuItemButton>(
                QString::fromStdString(translate(instance, "Text chat")), [this] { textChatOnPressed(); }));
            out.push_back(
                std::make_unique<ToolbarMenuItemButton>(QString::fromStdString(translate(instance, "Voice call")),
                                                        [weak = m_root] { spawnVoiceCall(weak, true); }));
            return out;
        },
        {.icon = {.svg = menuAsset("chat")}, .tooltip = "Chat"}, this));
}

// Opens or closes the chat overlay for this session, placed by the chat button when that is on
// screen. Without a usable button the position stays empty and the overlay is toggled without one.
void ChatMenu::textChatOnPressed()
{
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    std::optional<QPoint> position;
    // A button never laid out has no box to place the chat window by.
    if (QWidget* chatButton = button(); chatButton && chatButton->isVisible() && !chatButton->geometry().isEmpty()) {
        // The button's top left corner in global coordinates, moved 12 down: a button at 400, 50
        // gives 400, 62.
        position = chatButton->mapToGlobal(QPoint(0, 0)) + QPoint(0, 12);
    }
    // The key is changed before the toggle, so the overlay already has this session's conversation
    // as the current one when it opens.
    root->chatModel.changeCurrentKey(MessageKey(root->id, ChatModel::clientModeID));
    root->chatModel.toggleChatOverlay(position);
}

VoiceCallMenu::VoiceCallMenu(std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_root(root)
{
    setObjectName("voiceCallMenu");
    connect(&root->chatModel.voiceCallStatus, &RxBase::changed, this, &VoiceCallMenu::rebuild);
    rebuild();
}

// Chooses the button by call status: a red one that ends the call while waiting for the response,
// a submenu once connected, and none otherwise.
void VoiceCallMenu::rebuild()
{
    auto root = m_root.lock();
    if (!root) {
        setButton(nullptr);
        return;
    }
    auto& instance = root->instance;
    switch (root->chatModel.voiceCallStatus.get()) {
    case VoiceCallStatus::waitingForResponse:
        setButton(new IconMenuButton(instance,
                                     {.icon = {.svg = menuAsset("call_wait")},
                                      .tooltip = "Waiting",
                                      .color = kRed,
                                      .hoverColor = kHoverRed,
                                      .onPressed = [weak = m_root] { spawnVoiceCall(weak, false); }},
                                     this));
        return;
    case VoiceCallStatus::connected: {
        // A list left from an earlier call must not show up in the new submenu.
        m_devices.reset();
        auto* submenu = new IconSubmenuButton(
            instance, *root, [this](std::function<void()> rebuildMenu) { return connectedChildren(rebuildMenu); },
            {.icon = {.svg = menuAsset("voice_call")}, .tooltip = "Voice call"}, this);
        // A list loaded by now is dropped when the menu hides, so the next build asks for the
        // devices again and picks up one plugged in meanwhile.
        connect(&submenu->menu(), &QMenu::aboutToHide, this, [this] { m_devices.reset(); });
        setButton(submenu);
        return;
    }
    // An incoming call gets no button here, just as when there is no call.
    case VoiceCallStatus::notStarted:
    case VoiceCallStatus::incoming:
        break;
    }
    setButton(nullptr);
}

// Fills the submenu in two passes. The first finds no device list, starts loading it and returns
// just "End call", so the call can be ended without waiting. When the list arrives rebuildMenu is
// called, and the second pass puts the devices and a divider above that entry.
ToolbarMenuChildren VoiceCallMenu::connectedChildren(const std::function<void()>& rebuildMenu)
{
    ToolbarMenuChildren out;
    auto root = m_root.lock();
    if (!root) {
        return out;
    }
    auto& instance = root->instance;
    if (!m_devices) {
        // A build that happens while the list is still loading must not start a second request.
        if (!m_loadingDevices) {
            m_loadingDevices = true;
            // The lambda captures nothing and takes what it needs as parameters. Parameters are
            // kept in the coroutine's frame, whereas captures would be gone with the temporary
            // lambda after the first suspension.
            instance.spawn(
                [](QPointer<VoiceCallMenu> self, UiInstance& instance,
                   std::function<void()> rebuildMenu) -> Task<void> {
                    auto info = co_await AudioInput::getDevicesInfo(instance, false);
                    // The QPointer turns null if the item was destroyed during the wait, and then
                    // neither its fields nor the menu may be touched.
                    if (!self) {
                        co_return;
                    }
                    self->m_loadingDevices = false;
                    // Stored before rebuildMenu is called, because that pass looks at m_devices
                    // and would otherwise ask for the list again.
                    self->m_devices = std::move(info);
                    rebuildMenu();
                }(this, instance, rebuildMenu),
                "voice call devices");
        }
    } else if (!m_devices->devices.empty()) {
        // Reached only with a list that has entries. A list that loaded empty adds no rows and no
        // divider, and does not cause another request.
        const QFontMetrics metrics(font());
        for (const auto& device : m_devices->devices) {
            // Only the label is shortened to kDeviceNameWidth. The row's value stays the full
            // device name, which is what is compared with the current device and passed to
            // setDevice.
            out.push_back(std::make_unique<RdoMenuButton<std::string>>(
                device, m_devices->current,
                [&instance](const std::string& chosen) {
                    instance.spawn(AudioInput::setDevice(instance, chosen, false), "voice call device");
                },
                metrics.elidedText(QString::fromStdString(device), Qt::ElideRight, kDeviceNameWidth)));
        }
        out.push_back(std::make_unique<ToolbarMenuDivider>());
    }
    out.push_back(std::make_unique<ToolbarMenuItemButton>(QString::fromStdString(translate(instance, "End call")),
                                                          [weak = m_root] { spawnVoiceCall(weak, false); }));
    return out;
}

RecordMenu::RecordMenu(std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_root(root)
{
    setObjectName("recordMenu");
    // Two sources can change the button: the permission, which belongs to the session, and the
    // recording state itself.
    connect(&root->ffiModel, &RxBase::changed, this, &RecordMenu::rebuild);
    connect(&root->recordingModel, &RxBase::changed, this, &RecordMenu::rebuild);
    rebuild();
}

// Shows a blue button to start a recording or a red one to stop it, or none when recording is
// hidden or not permitted.
void RecordMenu::rebuild()
{
    auto root = m_root.lock();
    if (!root) {
        setButton(nullptr);
        return;
    }
    auto& instance = root->instance;
    const bool recording = root->recordingModel.recording;
    // A running recording keeps its button after the permission is withdrawn, so that it can still
    // be stopped. The hide option is stronger and removes the button in either state. It is read
    // only here, so a change to it shows at the next rebuild.
    if (localOptionYes(instance, "hide-recording-button") || (!recording && !toolbar::permitted(*root, "recording"))) {
        setButton(nullptr);
        return;
    }
    setButton(new IconMenuButton(instance,
                                 {.icon = {.svg = menuAsset("rec")},
                                  .tooltip = recording ? "Stop session recording" : "Start session recording",
                                  .color = recording ? kRed : ToolbarTheme::blue(),
                                  .hoverColor = recording ? kHoverRed : ToolbarTheme::blue(),
                                  .onPressed =
                                      [weak = m_root] {
                                          // Toggles from the model's state at the time of the
                                          // press, whatever the tooltip said when the button was
                                          // drawn.
                                          if (auto live = weak.lock()) {
                                              live->instance.spawn(live->recordingModel.toggle(), "recording");
                                          }
                                      }},
                                 this));
}

// Closes the connection on a press, after the dialog for the end-of-connection note has had its
// chance to cancel. The item has no state to follow, so its button is built once.
CloseMenu::CloseMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
{
    setObjectName("closeMenu");
    auto& instance = root->instance;
    setButton(new IconMenuButton(
        instance,
        {.icon = {.svg = menuAsset("close")},
         .tooltip = "Close",
         .color = kRed,
         .hoverColor = kHoverRed,
         .onPressed =
             [&instance, peerId, weak = std::weak_ptr<FFI>(root)] {
                 // As with the device list, the coroutine gets its values as parameters, so they
                 // last through both waits.
                 instance.spawn(
                     [](UiInstance& instance, std::string peerId, std::weak_ptr<FFI> weak) -> Task<void> {
                         auto live = weak.lock();
                         if (!live) {
                             co_return;
                         }
                         auto note = remoteMenuNeighbours(instance).showConnEndAuditDialogCloseCanceled(live);
                         // The strong reference is given up before waiting, so this task does not
                         // keep the session alive through it while the dialog is open.
                         live.reset();
                         const bool cancelled = co_await std::move(note);
                         // Cancelling the dialog leaves the connection open.
                         if (cancelled) {
                             co_return;
                         }
                         // The shell's close handler may not be set, and the press then ends here
                         // without closing anything.
                         if (auto& close = sessionShell(instance).closeConnection) {
                             co_await close(peerId);
                         }
                     }(instance, peerId, weak),
                     "close");
             }},
        this));
}

} // namespace ui
