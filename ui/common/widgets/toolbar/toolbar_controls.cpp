/*
 * Builds the control menu as a flat list and holds the work behind its entries. toolbarControls
 * reads the model, the permissions and a few core answers once and pushes entries in display
 * order; their actions hold the root weakly, so an open menu does not keep a closed window's
 * session alive. A press locks the root again, then opens a shell dialog, fires a core call or
 * spawns a coroutine. State shared between presses lies outside the list: the pencil flag and
 * prompt marks in SessionMenuState, the block-input state in the registry, the screenshot timer in
 * the model.
 */
#include "toolbar_controls.h"

#include "session_menu_shell.h"
#include "session_menu_state.h"
#include "session_reads.h"
#include "wayland_keyboard_consent.h"

#include <clipboard.h>
#include <ffi.h>
#include <fire_core.h>
#include <monitors.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <toasts.h>
#include <translate_options.h>
#include <window_calls.h>

#include <ui_log.h>

#include <utility>

namespace ui {
namespace {

using toolbar::kLogTarget;
using toolbar::permitted;

constexpr const char* kWaylandKeyboardOption = "allow-wayland-keyboard";

// Runs an entry's work on the root's instance, if the root still lives.
std::function<void()> spawnOn(std::weak_ptr<FFI> weak, std::function<Task<void>(std::shared_ptr<FFI>)> work,
                              const char* what)
{
    return [weak = std::move(weak), work = std::move(work), what] {
        if (auto root = weak.lock()) {
            root->instance.spawn(work(root), what);
        }
    };
}

// Shows the OS-password dialog and waits until it closes. The instance is a parameter of its own
// because it is needed after the root has been released.
Task<void> openOsPasswordDialog(UiInstance& instance, std::weak_ptr<FFI> weak, OsPasswordDialogRequest request)
{
    {
        auto root = weak.lock();
        if (!root) {
            co_return;
        }
        // The callback is copied into this coroutine's frame, since a coroutine lambda keeps using
        // its closure while it is suspended, and the shell's copy could be replaced meanwhile.
        auto show = sessionMenuShell(instance).showSetOSPassword;
        auto closed = show(std::move(request), root->dialogManager());
        root.reset();
        co_await std::move(closed);
    }
    // If the pencil was pressed but the entry's own action did not follow, the flag is still set
    // here; left on, it would make the next press of the entry do nothing.
    sessionMenuState(instance).osPasswordEditIconPressed = false;
}

Task<void> clipboardKeystrokes(std::weak_ptr<FFI> weak, std::string peerId, bool wayland)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    const bool allowed = mainGetPeerBoolOptionSync(instance, peerId);
    if (shouldShowWaylandKeyboardPrompt(instance, allowed, session.toString(), wayland)) {
        // Keyboard input is switched off before the warning is shown. The dialog gets the sending
        // as a callback, and this path returns without sending anything itself.
        root->inputModel.keyboardInputAllowed = false;
        showWaylandKeyboardInputWarningDialog(session.toString(), root, peerId, [&instance, session] {
            return sendClipboardKeystrokes(instance, session);
        });
        co_return;
    }
    root.reset();
    auto sent = co_await sendClipboardKeystrokes(instance, session);
    if (!sent) {
        log::warn(kLogTarget, "clipboard keystrokes not sent: " + sent.error().message);
    }
}

// Undoes a Wayland keyboard choice in three places: the peer's stored option, the session's
// suppressed prompt and the live input model. The last two are cleared even when storing fails;
// the toast reports only whether the option was stored.
Task<void> resetWaylandChoice(std::weak_ptr<FFI> weak, std::string peerId)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId.toString();
    root.reset();
    const auto off = bool2option(instance, kWaylandKeyboardOption, false);
    auto stored = co_await callCore(
        instance, [&](auto& core) { return core.mainSetPeerOption(peerId, kWaylandKeyboardOption, off); });
    if (!stored) {
        log::warn(kLogTarget, "Failed to clear persisted Wayland keyboard permission: " + stored.error().message);
    }
    clearWaylandKeyboardPromptSuppressedForConnection(instance, session);
    // Locked anew because the window may have closed during the wait; the mark above needs only
    // the session's text and is cleared either way.
    if (auto again = weak.lock()) {
        again->inputModel.keyboardInputAllowed = false;
    }
    showToast(instance, translate(instance, stored ? "Successful" : "Failed"));
}

// Adds the session's connection token to the sibling request and hands it to the shell. Without a
// token the connection is still attempted, with connToken left as it was.
Task<void> connectWithToken(std::shared_ptr<FFI> root, SiblingSession sibling)
{
    auto& instance = root->instance;
    auto token = callCore(instance, [&](auto& core) { return core.sessionGetConnToken(root->sessionId); });
    if (token) {
        sibling.connToken = *token;
    } else {
        log::warn(kLogTarget, "no connection token: " + token.error().message);
    }
    root.reset();
    auto connect = sessionMenuShell(instance).connect;
    co_await connect(std::move(sibling));
}

// Opens the note dialog, asking for a login first when there is no access token. A refused login
// ends it; a failed user refresh is logged and the note still opens.
Task<void> noteAction(std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    root.reset();
    // The token is a secret: only whether there is one is looked at.
    const bool signedIn =
        !callCore(instance, [](auto& core) { return core.mainGetLocalOption("access_token"); }).value_or("").empty();
    if (!signedIn) {
        auto login = sessionMenuShell(instance).loginDialog;
        const bool ok = co_await login();
        if (!ok) {
            co_return;
        }
        auto call = callWindow(instance, 0, "refresh_current_user", "");
        auto refreshed = co_await awaitReply(instance.scheduler(), std::move(call));
        if (!refreshed) {
            log::warn(kLogTarget, "refresh_current_user failed: " + refreshed.error().message);
        }
    }
    root = weak.lock();
    if (!root) {
        co_return;
    }
    sessionMenuShell(instance).showAuditDialog(root);
}

void toggleInputBlocking(FFI& root, const std::string& peerId)
{
    auto& instance = root.instance;
    auto state = BlockInputState::find(instance.registry(), peerId);
    // No state found counts as not blocked: the request is then "block-input" and there is no
    // state to update. With a state of true the request is "unblock-input" and the state becomes
    // false.
    const bool blocked = state && state->get();
    const std::string option = blocked ? "unblock-input" : "block-input";
    instance.spawn(
        fireCore(instance, "sessionToggleOption",
                 [session = root.sessionId, option](auto& core) { return core.sessionToggleOption(session, option); }),
        "block input");
    // The peer's answer comes later; the label follows the request at once.
    if (state) {
        state->set(!blocked);
    }
}

void takeScreenshot(const std::shared_ptr<FFI>& root)
{
    auto& instance = root->instance;
    auto& model = root->ffiModel;
    const int display = model.pi().currentDisplay;
    // A current display of -1 names no single screen to capture; cast to size_t below it would
    // turn into a huge index, so it has to leave here.
    if (display == -1) {
        msgBox(instance, root->sessionId, "custom-nook-nocancel-hasclose-info", "Take screenshot",
               "screenshot-merged-screen-not-supported-tip", "", root->dialogManager());
        return;
    }
    instance.spawn(fireCore(instance, "sessionTakeScreenshot",
                            [session = root->sessionId, display](auto& core) {
                                return core.sessionTakeScreenshot(session, std::size_t(display));
                            }),
                   "screenshot");
    std::weak_ptr<FFI> weak = root;
    // This timer is the busy mark that toolbarControls reads: while it is active the entry is
    // disabled. It ends after 30000 ms even if no answer arrives, and its callback holds the root
    // weakly because the root's own model keeps the timer.
    model.screenshotTimer = instance.scheduler().singleShot(kScreenshotBusyMs, [weak] {
        if (auto r = weak.lock()) {
            r->ffiModel.screenshotTimer = TimerHandle();
        }
    });
}

// A session-id call with nothing to wait for.
template <class F>
std::function<void()> fireOn(std::weak_ptr<FFI> weak, const char* what, F call)
{
    return [weak = std::move(weak), what, call] {
        if (auto root = weak.lock()) {
            root->instance.spawn(
                fireCore(root->instance, what,
                         [session = root->sessionId, call](auto& core) { return call(core, session); }),
                what);
        }
    };
}

} // namespace

std::string inputBlockingLabel(UiInstance& instance, bool blocked)
{
    // The parts join to "Unblock user input" or "Block user input", and the joined text is the
    // translation key, so joining has to come before translating.
    return translate(instance, std::string(blocked ? "Unb" : "B") + "lock user input");
}

void handleOsPasswordEditIcon(const std::shared_ptr<FFI>& root)
{
    auto& instance = root->instance;
    // Set before anything is spawned: the entry's own action follows in the same click and must
    // find the flag already on, or it would type the stored password as well.
    sessionMenuState(instance).osPasswordEditIconPressed = true;
    instance.spawn(openOsPasswordDialog(instance, root, OsPasswordDialogRequest{root->sessionId, false, std::nullopt}),
                   "os password dialog");
}

// Types the stored OS password, or opens the dialog with login on when there is none. A press that
// follows the pencil's only uses up the flag.
Task<void> handleOsPasswordAction(std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    auto& state = sessionMenuState(instance);
    if (state.osPasswordEditIconPressed) {
        state.osPasswordEditIconPressed = false;
        co_return;
    }
    const auto session = root->sessionId;
    root.reset();
    auto stored =
        co_await callCore(instance, [&](auto& core) { return core.sessionGetOption(session, "os-password"); });
    if (!weak.lock()) {
        co_return;
    }
    // A failed read and a missing option both become the empty text and so lead to the dialog.
    const std::string password = stored ? stored->value_or("") : "";
    if (!password.empty()) {
        instance.spawn(
            fireCore(instance, "sessionInputOsPassword",
                     [session, password](auto& core) { return core.sessionInputOsPassword(session, password); }),
            "os password");
        co_return;
    }
    OsPasswordDialogRequest request{session, true, std::string()};
    auto dialog = openOsPasswordDialog(instance, weak, std::move(request));
    co_await std::move(dialog);
}

Task<CoreResult<void>> sendClipboardKeystrokes(UiInstance& instance, bridge::SessionId session)
{
    const auto text = clipboard(instance).text().toStdString();
    if (text.empty()) {
        co_return CoreResult<void>();
    }
    auto sent = co_await callCore(instance, [&](auto& core) { return core.sessionInputString(session, text); });
    co_return sent;
}

std::vector<TTextMenu> toolbarControls(const std::string& peerId, const std::shared_ptr<FFI>& root)
{
    std::vector<TTextMenu> out;
    if (!root) {
        return out;
    }
    auto& instance = root->instance;
    auto& model = root->ffiModel;
    const auto& pi = model.pi();
    const auto session = root->sessionId;
    const std::weak_ptr<FFI> weak = root;
    const bool desktop = toolbar::isRemoteDesktop(*root);
    // Two separate keyboard checks: the permission map decides on elevation, OS password and
    // clipboard keystrokes, model.keyboard() on the system keys, input blocking and switching
    // sides.
    const bool keyboardPermitted = permitted(*root, "keyboard");
    const bool keyboard = model.keyboard();
    auto add = [&](const char* label, std::function<void()> action) {
        out.push_back(TTextMenu{translate(instance, label), std::move(action), std::nullopt, false});
    };

    if (desktop && keyboardPermitted && root->elevationModel.canElevate && !root->elevationModel.running) {
        add("Request Elevation", [weak] {
            if (auto r = weak.lock()) {
                sessionMenuShell(r->instance).showRequestElevationDialog(r->sessionId, r->dialogManager());
            }
        });
    }
    if (desktop && keyboardPermitted) {
        add("OS Password", [weak] {
            if (auto r = weak.lock()) {
                r->instance.spawn(handleOsPasswordAction(weak), "os password");
            }
        });
        // Attaches to the entry just added, so nothing may be pushed between the two steps.
        out.back().trailing = TrailingAction{"edit", 0.8, [weak] {
                                                 if (auto r = weak.lock()) {
                                                     handleOsPasswordEditIcon(r);
                                                 }
                                             }};
    }
    const bool wayland = pi.platform == "Linux" && pi.isWayland();
    if (desktop && !model.isPeerAndroid() && keyboardPermitted) {
        add("Send clipboard keystrokes",
            spawnOn(
                weak,
                [weak, peerId, wayland](std::shared_ptr<FFI>) { return clipboardKeystrokes(weak, peerId, wayland); },
                "clipboard keystrokes"));
    }
    // Offered only when there is something to reset: a choice kept for the peer or a prompt
    // suppressed for this session.
    if (desktop && wayland &&
        (mainGetPeerBoolOptionSync(instance, peerId) ||
         isWaylandKeyboardPromptSuppressedForConnection(instance, session.toString()))) {
        add("wayland-keyboard-input-reset-choice-tip",
            spawnOn(
                weak, [weak, peerId](std::shared_ptr<FFI>) { return resetWaylandChoice(weak, peerId); },
                "wayland reset"));
    }
    if (desktop) {
        // The pointer to member picks the one flag to raise: &SiblingSession::isTerminal yields a
        // request with isTerminal set and the token still to be read at press time.
        auto sibling = [&](std::string label, bool SiblingSession::*flag) {
            SiblingSession kind;
            kind.peerId = peerId;
            kind.*flag = true;
            out.push_back(
                TTextMenu{std::move(label),
                          spawnOn(
                              weak, [kind](std::shared_ptr<FFI> r) { return connectWithToken(std::move(r), kind); },
                              "sibling session"),
                          std::nullopt, false});
        };
        sibling(translate(instance, "Transfer file"), &SiblingSession::isFileTransfer);
        sibling(translate(instance, "View camera"), &SiblingSession::isViewCamera);
        sibling(translate(instance, "Terminal") + " (beta)", &SiblingSession::isTerminal);
        sibling(translate(instance, "TCP tunneling"), &SiblingSession::isTcpTunneling);
    }
    if (desktop && !callCore(instance, [](auto& core) { return core.isDisableAccount(); }).value_or(false)) {
        add("Note", spawnOn(
                        weak, [weak](std::shared_ptr<FFI>) { return noteAction(weak); }, "note"));
    }
    if (desktop) {
        out.push_back(TTextMenu{std::string(), [] {}, std::nullopt, true});
    }
    if (desktop && !model.viewOnly && keyboard && (model.isPeerLinux() || pi.sasEnabled)) {
        add("Insert Ctrl + Alt + Del", fireOn(weak, "sessionCtrlAltDel", [](auto& core, const bridge::SessionId& s) {
                return core.sessionCtrlAltDel(s);
            }));
    }
    if (desktop && permitted(*root, "restart") &&
        (pi.platform == "Linux" || pi.platform == "Windows" || pi.platform == "Mac OS")) {
        add("Restart remote device", [weak] {
            if (auto r = weak.lock()) {
                sessionMenuShell(r->instance)
                    .showRestartRemoteDevice(r->ffiModel.pi(), r->id, r->sessionId, r->dialogManager());
            }
        });
    }
    if (desktop && !model.viewOnly && keyboard) {
        add("Insert Lock", fireOn(weak, "sessionLockScreen",
                                  [](auto& core, const bridge::SessionId& s) { return core.sessionLockScreen(s); }));
    }
    if (desktop && keyboard && permitted(*root, "block_input") && pi.platform == "Windows") {
        // The label shows the state at build time, while a press reads it again, so the request
        // fits the state at that moment.
        auto state = BlockInputState::find(instance.registry(), peerId);
        out.push_back(TTextMenu{inputBlockingLabel(instance, state && state->get()),
                                [weak, peerId] {
                                    if (auto r = weak.lock()) {
                                        toggleInputBlocking(*r, peerId);
                                    }
                                },
                                std::nullopt, false});
    }
    // Needs exactly one session of this kind to the peer; a failed count becomes 0 and hides the
    // entry just as 2 does. Version "1.2.0" passes, "1.1.9" and an empty one do not.
    if (desktop && keyboard && !model.isPeerAndroid() && toolbar::versionAtLeast(instance, pi.version, "1.2.0") &&
        callCore(instance, [&](auto& core) {
            return core.peerGetSessionsCount(peerId, helpers::connTypeIndex(root->connType));
        }).value_or(0) == 1) {
        add("Switch Sides", [weak, peerId] {
            if (auto r = weak.lock()) {
                sessionMenuShell(r->instance).showConfirmSwitchSidesDialog(r->sessionId, peerId, r->dialogManager());
            }
        });
    }
    if (!pi.version.empty()) {
        add("Refresh", [weak] {
            if (auto r = weak.lock()) {
                sessionRefreshVideo(*r);
            }
        });
    }
    // A failed call, a missing value and any text but "true", even "True", all hide the entry.
    const bool screenshotSupported = callCore(instance, [&](auto& core) {
                                         return core.sessionGetCommonSync(session, "is_screenshot_supported", "");
                                     }).value_or(std::nullopt) == std::optional<std::string>("true");
    if ((desktop || root->connType == helpers::ConnType::ViewCamera) && screenshotSupported) {
        // While the timer runs the entry has a null action, which makes it disabled, and a label
        // that tells a capture is under way.
        if (model.screenshotTimer.active()) {
            out.push_back(TTextMenu{translate(instance, "Taking screenshot") + " ...", nullptr, std::nullopt, false});
        } else {
            add("Take screenshot", [weak] {
                if (auto r = weak.lock()) {
                    takeScreenshot(r);
                }
            });
        }
    }
    return out;
}

} // namespace ui
