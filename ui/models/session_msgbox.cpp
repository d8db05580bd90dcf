// The "msgbox" events of a session and its reconnection policy: the silent reconnection after the
// peer restarts, the retry count-down of error boxes, the retries while a peer that was seen is
// reported offline, and the box that waits for the first image.

#include "end_of_connection_note.h"
#include "ffi.h"
#include "ffi_model.h"
#include "fire_core.h"
#include "session_event.h"
#include "session_shell.h"

#include <dialog_manager.h>
#include <translate_options.h>

#include <algorithm>

namespace ui {

namespace {

constexpr char kConnectionError[] = "Connection Error";
constexpr char kWaitingForImage[] = "Connected, waiting for image...";

// Maps a box type to its login prompt by exact comparison, so "re-input-password" is not taken for
// "input-password". Any other type gives nullopt, and handleMsgBox goes on to its other branches.
std::optional<LoginPrompt> loginPromptOf(const std::string& type)
{
    static const std::pair<const char*, LoginPrompt> kRows[] = {
        {"re-input-password", LoginPrompt::wrongPassword},
        {"input-2fa", LoginPrompt::enter2Fa},
        {"input-password", LoginPrompt::enterPassword},
        {"terminal-admin-login", LoginPrompt::enterUserLogin},
        {"terminal-admin-login-password", LoginPrompt::enterUserLoginAndPassword},
        {"wait-remote-accept-nook", LoginPrompt::waitForApproval},
    };
    for (const auto& [name, prompt] : kRows) {
        if (type == name) {
            return prompt;
        }
    }
    return std::nullopt;
}

} // namespace

// Sorts one event into the box or action it calls for. The event and session are taken by value
// because the coroutine can suspend, and the locked root keeps the session alive until it ends.
// All fields are read before any state changes, so a field of the wrong kind throws with nothing
// half done.
Task<void> FfiModel::handleMsgBox(Event evt, bridge::SessionId session)
{
    auto root = parent.lock();
    if (!root) {
        co_return;
    }
    const std::string type = evtText(evt, "type");
    const std::string title = evtText(evt, "title");
    const std::string text = evtText(evt, "text");
    const std::string link = evtText(evt, "link");
    const bool hasRetry = evtIsTrue(evt, "hasRetry");
    auto& shell = sessionShell(instance);

    // "error" is searched anywhere in the type, so "elevation-error" also releases the mouse here
    // although it gets the elevation box below. "restarting-show" does not match, but reconnect()
    // releases the mouse itself.
    if (title == kConnectionError || type == "restarting" || type.find("error") != std::string::npos) {
        root->inputModel.setRelativeMouseMode(false);
    }
    if (title == kConnectionError) {
        root->chatModel.isChatInputEnabled.set(false);
        root->chatModel.micOn.set(false);
        // The flag is cleared on first use, so a run of failed retries plays the disconnect sound
        // once, until a connect sound has set it again.
        if (connectSoundPlayed) {
            connectSoundPlayed = false;
            instance.spawn(
                fireCore(instance, "mainPlaySound", [](auto& core) { return core.mainPlaySound("disconnect"); }),
                "disconnect sound");
        }
        // A deliberate end by the peer gets no message box and arms no retry.
        if (text == "Closed manually by the peer") {
            if (shell.sessionEndedByPeer) {
                shell.sessionEndedByPeer(session, root->dialogManager());
            }
            co_return;
        }
    }

    if (auto prompt = loginPromptOf(type)) {
        if (auto& dialog = shell.loginDialog) {
            co_await dialog(*prompt, session, root->dialogManager());
        }
    } else if (type == "restarting") {
        // Reconnects without a dialog now and leaves a second, visible attempt to a timer.
        silentReconnectAfterRestart(session);
    } else if (type == "restarting-show") {
        // The silent round is reset first, then the visible reconnection takes its place.
        resetRestartReconnectState();
        reconnect(session, false);
    } else if (type == "on-uac" || type == "on-foreground-elevated" || type == "wait-uac" ||
               type == "elevation-error") {
        if (shell.elevationBox) {
            shell.elevationBox(session, root->dialogManager(), type, title, text);
        }
    } else if (type == "relay-hint" || type == "relay-hint2") {
        co_await showRelayHintDialog(session, type, title, text);
    } else if (text == kWaitingForImage) {
        showConnectedWaitingForImage(session, type, title, text);
    } else if (title == "Privacy mode") {
        co_await showPrivacyFailedDialog(session, type, title, text, link, hasRetry);
    } else {
        // The short circuit matters: when the event already allows a retry, the offline check does
        // not run and so does not start its time window.
        const bool retry = hasRetry || shouldAutoRetryOnOffline(type, title, text);
        co_await showMsgBox(session, type, title, text, link, retry);
    }
}

// Sends one reconnect at once without touching the dialogs, then arms a timer that runs the full
// reconnect() with its "Connecting..." box.
void FfiModel::silentReconnectAfterRestart(const bridge::SessionId& session)
{
    // A repeated "restarting" event while the timer runs is ignored; otherwise each one would send
    // another reconnect and push the visible attempt further away.
    if (restartReconnectTimer.active()) {
        return;
    }
    if (auto root = parent.lock()) {
        root->inputModel.setRelativeMouseMode(false);
    }
    cancelPendingMonitorRestore();
    instance.spawn(
        fireCore(instance, "sessionReconnect", [session](auto& core) { return core.sessionReconnect(session, false); }),
        "silent reconnect");
    // Permissions belong to the connection that ended and must not be read as granted by the next
    // one.
    permissions.clear();
    restartReconnectTimer = instance.scheduler().singleShot(kRestartReconnectMs, [weak = parent, session] {
        // A missing root is a closed tab: nothing reconnects it.
        auto root = weak.lock();
        if (!root) {
            return;
        }
        // Empties the slot before reconnecting, so a later "restarting" event is not stopped by
        // the check for an active timer.
        root->ffiModel.restartReconnectTimer = {};
        if (!root->closed) {
            root->ffiModel.reconnect(session, false);
        }
    });
}

// Asks the core for a new connection and replaces the session's dialogs with a loading box. When
// the root is gone the core call is still spawned and only the dialogs are skipped.
void FfiModel::reconnect(const bridge::SessionId& session, bool forceRelay)
{
    auto root = parent.lock();
    if (root) {
        root->inputModel.setRelativeMouseMode(false);
    }
    cancelPendingMonitorRestore();
    instance.spawn(fireCore(instance, "sessionReconnect",
                            [session, forceRelay](auto& core) { return core.sessionReconnect(session, forceRelay); }),
                   "reconnect");
    permissions.clear();
    if (!root) {
        return;
    }
    auto& manager = root->dialogManager();
    // Must come before showLoading, or it would dismiss the new loading box as well.
    manager.dismissAll();
    // The callback holds the root weakly: an open dialog must not keep a closed session alive.
    manager.showLoading("Connecting...", [weak = parent] {
        if (auto root = weak.lock()) {
            root->ffiModel.closeTab();
        }
    });
}

// Hands the session's id to the shell's close hook. Without a root or a hook nothing happens.
void FfiModel::closeTab()
{
    auto root = parent.lock();
    if (!root) {
        return;
    }
    if (auto& close = sessionShell(instance).closeConnection) {
        instance.spawn(close(root->id), "close connection");
    }
}

// Closes the tab unless the note dialog reports a cancel. With no note hook, cancelled stays false
// and the tab closes directly. The texts are taken by value because they must outlive the wait for
// the dialog.
Task<void> FfiModel::askNoteThenCloseTab(std::string type, std::string title, std::string text)
{
    auto root = parent.lock();
    if (!root) {
        co_return;
    }
    bool cancelled = false;
    if (auto& note = sessionShell(instance).connEndNote) {
        cancelled = co_await note(root, std::move(type), std::move(title), std::move(text));
    }
    if (!cancelled) {
        closeTab();
    }
}

// Shows the box and owns the retry timer: a box with retry arms it and doubles the next delay, one
// without ends the series. After a reset the delays are 1, 2, 4 seconds and so on, up to
// kMaxReconnectTimeoutS.
Task<void> FfiModel::showMsgBox(bridge::SessionId session, std::string type, std::string title, std::string text,
                                std::string link, bool hasRetry)
{
    auto root = parent.lock();
    // True when the connection is ending and the user may be asked for a note. Without a retry the
    // note replaces the box; with one, the box stays and the note waits for its OK.
    const bool closing =
        root && allowAskForNoteAtEndOfConnection(root, false) && (title == kConnectionError || type == "restarting");
    if (closing && !hasRetry) {
        co_await askNoteThenCloseTab(type, title, text);
        co_return;
    }
    auto& shell = sessionShell(instance);
    if (root && shell.msgBox) {
        SessionMsgBox box{type, title, text, link, {}, {}, {}};
        if (hasRetry) {
            // The box gets the delay before it is doubled below, so its count-down matches the
            // timer armed in this same call.
            box.reconnectTimeout = reconnectTimeout;
            box.reconnect = [weak = parent, session](bool forceRelay) {
                if (auto root = weak.lock()) {
                    root->ffiModel.reconnect(session, forceRelay);
                }
            };
        }
        if (closing) {
            box.onOk = [weak = parent, type, title, text] {
                if (auto root = weak.lock()) {
                    // The pending retry is stopped first, or it could reconnect the session while
                    // the user is still writing the note.
                    root->ffiModel.retryTimer.cancel();
                    root->instance.spawn(root->ffiModel.askNoteThenCloseTab(type, title, text), "note at close");
                }
            };
        }
        shell.msgBox(session, root->dialogManager(), std::move(box));
    }
    // Each new box replaces the pending retry, so two boxes in a row cannot both reconnect.
    retryTimer.cancel();
    if (hasRetry) {
        // Seconds become milliseconds, widened before the multiplication: a delay of 4 waits 4000
        // ms.
        retryTimer = instance.scheduler().singleShot(std::int64_t(reconnectTimeout) * 1000, [weak = parent, session] {
            if (auto root = weak.lock()) {
                root->ffiModel.reconnect(session, false);
            }
        });
        reconnectTimeout = std::min(reconnectTimeout * 2, kMaxReconnectTimeoutS);
    } else {
        // The next series starts again at one second, and with a new window for offline retries.
        reconnectTimeout = 1;
        firstOfflineRetryAt.reset();
    }
}

// Allows retries for the offline error only when peer info has been set, so a peer that was never
// reached is not retried. The first report starts the window and is itself retried; later ones are
// retried while the window lasts.
bool FfiModel::shouldAutoRetryOnOffline(const std::string& type, const std::string& title, const std::string& text)
{
    if (type != "error" || title != kConnectionError || text != "Remote desktop is offline" || !pi().isSet.get()) {
        return false;
    }
    const std::int64_t now = instance.scheduler().nowMs();
    if (!firstOfflineRetryAt) {
        firstOfflineRetryAt = now;
        return true;
    }
    // Both sides are cut to whole seconds: a report 2999 ms after the first counts as 2. The
    // comparison is strict, so the second in which the window ends is already outside.
    return (now - *firstOfflineRetryAt) / 1000 < kOfflineRetryWindowMs / 1000;
}

// Waits before showing the box. The arguments are held by value across the delay and then moved
// on.
Task<void> FfiModel::showPrivacyFailedDialog(bridge::SessionId session, std::string type, std::string title,
                                             std::string text, std::string link, bool hasRetry)
{
    co_await instance.delay(kPrivacyBoxDelayMs);
    co_await showMsgBox(std::move(session), std::move(type), std::move(title), std::move(text), std::move(link),
                        hasRetry);
}

// Offers a retry that can go through a relay. When peer info is set and a note may be asked for,
// the note dialog takes the place of this box.
Task<void> FfiModel::showRelayHintDialog(bridge::SessionId session, std::string type, std::string title,
                                         std::string text)
{
    // A text containing either number is shown translated but without the relay tip; other texts
    // get the tip after an empty line.
    const bool noTip = text.find("10054") != std::string::npos || text.find("104") != std::string::npos;
    const std::string fullText =
        translate(instance, text) + (noTip ? "" : "\n\n" + translate(instance, "relay_hint_tip"));
    auto root = parent.lock();
    if (!root) {
        co_return;
    }
    if (allowAskForNoteAtEndOfConnection(root, false) && pi().isSet.get()) {
        co_await askNoteThenCloseTab(type, title, fullText);
        co_return;
    }
    auto& shell = sessionShell(instance);
    if (!shell.contentBox) {
        co_return;
    }
    const std::weak_ptr<FFI> weak = parent;
    // Makes the callback for one button: run(false) reconnects without forcing the relay,
    // run(true) forces it. The session is copied in, since the box outlives this call.
    auto run = [weak, session](bool relay) {
        return [weak, session, relay] {
            if (auto root = weak.lock()) {
                root->ffiModel.reconnect(session, relay);
            }
        };
    };
    auto close = [weak] {
        if (auto root = weak.lock()) {
            root->ffiModel.closeTab();
        }
    };
    BoxAction closeAction{"Close", true, std::nullopt, close};
    BoxAction retry{"Retry", false, std::nullopt, run(false)};
    // Outlined beside the default "Retry" in the first form, the filled default of the second.
    BoxAction relay{"Connect via relay", type == "relay-hint", kRelayGreen, run(true)};
    // The first field is the tag, session id and type joined by "-", which cancelMsgBox rebuilds
    // to dismiss the box. The same close callback serves the box itself and its "Close" button.
    SessionContentBox box{session.toString() + "-" + type, type, title, fullText, 500, {}, close};
    // The default action stands last: "Retry" for "relay-hint", "Connect via relay" for the other
    // type.
    box.actions = type == "relay-hint" ? std::vector<BoxAction>{closeAction, relay, retry}
                                       : std::vector<BoxAction>{closeAction, retry, relay};
    shell.contentBox(root->dialogManager(), std::move(box));
}

void FfiModel::showConnectedWaitingForImage(const bridge::SessionId& session, const std::string& type,
                                            const std::string& title, const std::string& text)
{
    // An event that arrives after the first image must not cover the picture with a waiting box.
    if (!waitForFirstImage.get()) {
        return;
    }
    auto root = parent.lock();
    if (!root) {
        return;
    }
    auto close = [weak = parent] {
        if (auto root = weak.lock()) {
            root->ffiModel.closeTab();
        }
    };
    if (auto& show = sessionShell(instance).contentBox) {
        show(root->dialogManager(), SessionContentBox{session.toString() + "-waiting-for-image",
                                                      type,
                                                      title,
                                                      text,
                                                      std::nullopt,
                                                      {BoxAction{"Cancel", true, std::nullopt, close}},
                                                      close});
    }
    // Set even when the shell has no content box, and the follow-up below is armed in that case
    // too.
    waitForImageDialogShown.set(true);
    waitForImageTimer.cancel();
    waitForImageTimer = instance.scheduler().singleShot(kWaitForImageFollowUpMs, [weak = parent, session] {
        auto root = weak.lock();
        // Looked up again when the timer fires: the tab may have closed or the image arrived
        // meanwhile. A pending refresh after a renderer change also skips the call, as that wait
        // has another cause.
        if (!root || !root->ffiModel.waitForFirstImage.get() || root->ffiModel.imageRefreshPending) {
            return;
        }
        UiInstance& instance = root->instance;
        instance.spawn(fireCore(instance, "sessionInputOsPassword",
                                [session](auto& core) { return core.sessionInputOsPassword(session, ""); }),
                       "empty os password");
    });
    instance.spawn(fireCore(instance, "sessionOnWaitingForImageDialogShow",
                            [session](auto& core) { return core.sessionOnWaitingForImageDialogShow(session); }),
                   "waiting for image shown");
}

// Switches the renderer and then waits for an image as after a new connection. Only the exact text
// "Y" selects textures; a missing field selects the other way.
void FfiModel::_handleUseTextureRender(const Event& evt, const bridge::SessionId& session)
{
    const bool textures = evtText(evt, "v") == "Y";
    if (auto root = parent.lock()) {
        root->imageModel.setUseTextureRender(textures);
    }
    // Must precede the call below, which returns at once while no first image is awaited.
    waitForFirstImage.set(true);
    // Keeps the follow-up timer of the waiting box from sending the OS password call for a mere
    // change of renderer.
    imageRefreshPending = true;
    showConnectedWaitingForImage(session, "success", "Successful", kWaitingForImage);
}

// Dismisses one box of this session by its tag. With the tag "waiting-for-image" the name becomes
// the session id plus "-waiting-for-image", the one given to the waiting box above; the session id
// keeps boxes of other sessions untouched.
void FfiModel::cancelMsgBox(const Event& evt, const bridge::SessionId& session)
{
    const std::string tag = evtText(evt, "tag");
    if (auto root = parent.lock()) {
        root->dialogManager().dismissByTag(session.toString() + "-" + tag);
    }
}

} // namespace ui
