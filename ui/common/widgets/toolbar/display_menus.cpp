/*
 * Builds the entry lists behind a session's display and keyboard menus and ties their callbacks to
 * the core. The asynchronous builders lock the weak root, copy what they need, release it before
 * waiting on the core, and check it again afterwards, so an open menu does not prolong the
 * session. Radio groups and toggle values are snapshots from build time. Callbacks hold the root
 * weakly and spawn coroutines that send the change to the core. The cursor builder also shares
 * flags per peer with its callbacks, and there the follow entry has to be worked out before the
 * show entry.
 */
#include "display_menus.h"

#include "privacy_mode_menu.h"
#include "session_menu_shell.h"
#include "session_reads.h"

#include <ffi.h>
#include <peer_bool_option.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <translate_options.h>

#include <ui_log.h>

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace ui {
namespace {

using toolbar::flipAndRead;
using toolbar::flipToggle;
using toolbar::kLogTarget;
using toolbar::permitted;
using toolbar::toggleOption;

// Work an entry starts on the root's instance, if the root still lives.
void spawnFor(const std::weak_ptr<FFI>& weak, Task<void> task, const char* what)
{
    // The caller has already created the task, so with a dead root it is dropped here without
    // being spawned. Callers need no result: nothing tells them which of the two happened.
    if (auto root = weak.lock()) {
        root->instance.spawn(std::move(task), what);
    }
}

// A failed call and a successful one without a value both become the empty string. Used as a radio
// group it matches none of the values offered here, so the menu opens with nothing selected.
std::string optionalText(const CoreResult<std::optional<std::string>>& answer)
{
    return answer ? answer->value_or("") : "";
}

// A toggle that is only flipped.
TToggleMenu flipEntry(UiInstance& instance, const std::weak_ptr<FFI>& weak, const bridge::SessionId& session,
                      const char* label, const std::string& option, bool value, bool enabled)
{
    // A null onChanged is what marks an entry as disabled. The value is still shown, so a user
    // without control sees the current state but cannot change it.
    TToggleMenu entry{translate(instance, label), value, nullptr};
    if (enabled) {
        // The callback tests whether a value was given but does not pass it on: flipToggle
        // receives just the option's name, because the core inverts what it has stored.
        entry.onChanged = [weak, session, option](std::optional<bool> on) {
            if (!on) {
                return;
            }
            if (auto root = weak.lock()) {
                auto& instance = root->instance;
                // The coroutine lambda captures nothing and takes its data as parameters.
                // Parameters are copied into the coroutine frame, while captures would live in a
                // closure that is destroyed at the end of this statement, before a suspended
                // coroutine resumes. The other spawned lambdas below follow the same pattern.
                spawnFor(
                    weak,
                    [](UiInstance& instance, bridge::SessionId session, std::string option) -> Task<void> {
                        co_await flipToggle(instance, session, option);
                    }(instance, session, option),
                    "toggle");
            }
        };
    }
    return entry;
}

// Sends the style to the core first and then lets the canvas update itself, so the canvas works
// after the change was requested. The style is taken by value because the lambda refers to it
// across the wait.
Task<void> setViewStyle(std::weak_ptr<FFI> weak, std::string style)
{
    auto set = [&style](auto& core, const bridge::SessionId& session) {
        return core.sessionSetViewStyle(session, style);
    };
    co_await toolbar::setOnSession(weak, "sessionSetViewStyle", set);
    // The root may have gone during the call, so it is locked anew. The update task is created
    // while the root is held, and the strong reference is released before waiting so that this
    // coroutine does not keep the session alive.
    if (auto again = weak.lock()) {
        auto update = again->canvasModel.updateViewStyle();
        again.reset();
        co_await std::move(update);
    }
}

// A failure is logged and goes no further. The menu entry that started the change gets no answer,
// so the next build of the list shows what the core really holds.
Task<void> setImageQuality(UiInstance& instance, bridge::SessionId session, std::string quality)
{
    auto set = co_await callCore(instance, [&](auto& core) { return core.sessionSetImageQuality(session, quality); });
    if (!set) {
        log::warn(kLogTarget, "sessionSetImageQuality failed: " + set.error().message);
    }
}

Task<void> changeCodec(UiInstance& instance, bridge::SessionId session, std::string codec)
{
    // The preference is stored before the codec change is requested, because the second call
    // carries no codec name, just the session. A failed store is logged and the change is still
    // requested.
    auto stored = co_await callCore(
        instance, [&](auto& core) { return core.sessionPeerOption(session, "codec-preference", codec); });
    if (!stored) {
        log::warn(kLogTarget, "codec-preference not stored: " + stored.error().message);
    }
    auto changed = co_await callCore(instance, [&](auto& core) { return core.sessionChangePreferCodec(session); });
    if (!changed) {
        log::warn(kLogTarget, "sessionChangePreferCodec failed: " + changed.error().message);
    }
}

// There is no member for VP9, since toolbarCodec offers it without asking the peer. A codec that
// the text leaves out stays false.
struct CodecAvailability
{
    bool vp8 = false;
    bool av1 = false;
    bool h264 = false;
    bool h265 = false;
};

// None, with the line, when the text does not decode or a member is not a boolean.
std::optional<CodecAvailability> decodeCodecs(const std::string& text)
{
    try {
        const auto json = nlohmann::ordered_json::parse(text);
        // An absent member counts as false, but one of another type makes get<bool> throw. So
        // {"h265":true} decodes with three codecs off, while {"vp8":"yes"} rejects the whole text.
        auto member = [&](const char* name) {
            auto it = json.find(name);
            return it != json.end() && it->get<bool>();
        };
        // Must come before the first member lookup. On an array such as [true], find gives end(),
        // so without this check the text would decode as four absent codecs and the log line would
        // be missing.
        if (!json.is_object()) {
            throw std::invalid_argument("not an object");
        }
        return CodecAvailability{member("vp8"), member("av1"), member("h264"), member("h265")};
    } catch (const std::exception& e) {
        log::info(kLogTarget, std::string("Show Codec Preference err=") + e.what());
        return std::nullopt;
    }
}

Task<bool> localScreensAreMany(UiInstance& instance)
{
    // The function is copied into this coroutine's frame before it is called, so it stays alive
    // while the returned task is awaited.
    auto list = sessionMenuShell(instance).getScreenRectList;
    auto screens = co_await list();
    co_return screens.size() > 1;
}

} // namespace

// The three entries share one group value, and the entry whose own value equals it is the selected
// one. With "custom" from the core the third is selected; with a failed read none is.
Task<RadioEntries> toolbarViewStyle(std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return RadioEntries();
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    // The strong reference is given up before the wait. From here on the code uses the instance
    // reference and the copied session id, and locks the root again whenever it needs to know that
    // the session still exists.
    root.reset();
    auto style = co_await callCore(instance, [&](auto& core) { return core.sessionGetViewStyle(session); });
    if (!weak.lock()) {
        co_return RadioEntries();
    }
    const auto group = optionalText(style);
    RadioEntries out;
    for (auto [label, value] : {std::pair{"Scale original", "original"}, std::pair{"Scale adaptive", "adaptive"},
                                std::pair{"Scale custom", "custom"}}) {
        out.push_back({translate(instance, label), value, group, [weak](std::optional<std::string> chosen) {
                           // An empty choice means nothing was picked and starts no work.
                           if (chosen) {
                               spawnFor(weak, setViewStyle(weak, *chosen), "view style");
                           }
                       }});
    }
    co_return out;
}

// Works like toolbarViewStyle, but also needs the peer id, which is handed to the dialog for
// custom quality.
Task<RadioEntries> toolbarImageQuality(std::string peerId, std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return RadioEntries();
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    root.reset();
    auto quality = co_await callCore(instance, [&](auto& core) { return core.sessionGetImageQuality(session); });
    if (!weak.lock()) {
        co_return RadioEntries();
    }
    const auto group = optionalText(quality);
    RadioEntries out;
    for (auto [label, value] : {std::pair{"Good image quality", "best"}, std::pair{"Balanced", "balanced"},
                                std::pair{"Optimize reaction time", "low"}, std::pair{"Custom", "custom"}}) {
        out.push_back({translate(instance, label), value, group,
                       [weak, peerId, &instance, session](std::optional<std::string> chosen) {
                           // The lock does two jobs: it stops a late click after the session has
                           // gone, and it supplies the root that the dialog is given.
                           auto root = weak.lock();
                           if (!chosen || !root) {
                               return;
                           }
                           instance.spawn(setImageQuality(instance, session, *chosen), "image quality");
                           // Picking "custom" spawns the store of that word and then opens the
                           // dialog in the same call, without waiting for the store's outcome. The
                           // other three values need no dialog.
                           if (*chosen == "custom") {
                               sessionMenuShell(instance).customImageQualityDialog(session, peerId, root);
                           }
                       }});
    }
    co_return out;
}

// Reads the available codecs and the stored preference in two waits, checking the root after each.
// The result of the first read is judged after the second, so a failed first read does not skip
// the second one.
Task<RadioEntries> toolbarCodec(std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return RadioEntries();
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    root.reset();
    auto codecs = co_await callCore(instance, [&](auto& core) { return core.sessionAlternativeCodecs(session); });
    if (!weak.lock()) {
        co_return RadioEntries();
    }
    auto preference =
        co_await callCore(instance, [&](auto& core) { return core.sessionGetOption(session, "codec-preference"); });
    // Locked and kept this time: the quality monitor's data is read below, and no further wait
    // follows in this function.
    root = weak.lock();
    if (!root) {
        co_return RadioEntries();
    }
    if (!codecs) {
        log::info(kLogTarget, "Show Codec Preference err=" + codecs.error().message);
        co_return RadioEntries();
    }
    const auto available = decodeCodecs(*codecs);
    // VP9 is not part of the test. If the peer reports vp8, av1, h264 and h265 all false, there is
    // nothing to choose between, and the list stays empty instead of offering "Auto" and "VP9".
    if (!available || !(available->vp8 || available->av1 || available->h264 || available->h265)) {
        co_return RadioEntries();
    }
    const auto group = optionalText(preference);
    // One callback is copied into each codec entry and the "Auto" entry. The chosen value arrives
    // as its argument, so it needs no knowledge of which entry it belongs to.
    auto onChanged = [weak, &instance, session](std::optional<std::string> chosen) {
        if (chosen && weak.lock()) {
            instance.spawn(changeCodec(instance, session, *chosen), "codec");
        }
    };
    std::string autoLabel = translate(instance, "Auto");
    const auto& format = root->qualityMonitorModel.data.codecFormat;
    // The codec in use is appended only while the preference is "auto": with format VP9 the label
    // reads "Auto (VP9)". For an explicit preference, or with no format known yet, it stays plain.
    if (group == "auto" && format && !format->empty()) {
        autoLabel += " (" + *format + ")";
    }
    RadioEntries out;
    out.push_back({autoLabel, "auto", group, onChanged});
    // The order here is the menu's order. VP9 is fixed to true, so {"h265":true} gives "Auto",
    // "VP9" and "H265". The codec names are shown untranslated.
    const std::array<std::tuple<const char*, const char*, bool>, 5> codecsShown = {{
        {"VP8", "vp8", available->vp8},
        {"VP9", "vp9", true},
        {"AV1", "av1", available->av1},
        {"H264", "h264", available->h264},
        {"H265", "h265", available->h265},
    }};
    for (const auto& [label, value, shown] : codecsShown) {
        if (shown) {
            out.push_back({label, value, group, onChanged});
        }
    }
    co_return out;
}

// Produces the show, follow and zoom entries. The follow part is computed first because it sets
// the lock flag that decides whether the show entry can be clicked, but the show entry is still
// placed ahead of it in the result.
Task<ToggleEntries> toolbarCursor(std::string peerId, std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return ToggleEntries();
    }
    auto& instance = root->instance;
    auto& registry = instance.registry();
    const auto session = root->sessionId;
    const auto& pi = root->ffiModel.pi();
    const bool viewOnly = root->ffiModel.viewOnly;
    // A failed answer counts as an ordinary session, not a multi-UI one.
    const bool multiUi =
        callCore(instance, [&](auto& core) { return core.sessionIsMultiUiSession(session); }).value_or(false);
    // The show and follow entries make sense only where the remote cursor can be drawn separately:
    // not for an Android peer, not when the cursor is already embedded in the image, and not under
    // Wayland.
    const bool cursorApplies =
        !root->ffiModel.isPeerAndroid() && !root->canvasModel.cursorEmbedded() && !pi.isWayland();
    // Following also needs a peer from version 1.2.4, more than one display to move between, and
    // one particular display in view. A current display of -1, or a multi-UI session, rules it
    // out.
    const bool followApplies = cursorApplies && toolbar::versionAtLeast(instance, pi.version, "1.2.4") &&
                               pi.displays.get().size() > 1 && pi.currentDisplay != -1 && !multiUi;
    const bool android = root->ffiModel.isPeerAndroid();
    const int currentDisplay = pi.currentDisplay;
    // Both lookups may give null, so each later use tests the pointer first. The callbacks keep
    // these handles to update the flags after the core has answered.
    auto shown = ShowRemoteCursorState::find(registry, peerId);
    auto locked = ShowRemoteCursorLockState::find(registry, peerId);
    // pi was obtained through the root and must not be used past this point. That is why the
    // current display and the Android flag were copied above.
    root.reset();

    // In these two cases no follow entry is offered, so a lock left over from earlier following
    // would keep the show entry disabled with no way to release it from this menu.
    if (cursorApplies && (currentDisplay == -1 || multiUi) && locked) {
        locked->set(false);
    }
    ToggleEntries follow;
    if (followApplies) {
        const bool following = toggleOption(instance, session, "follow-remote-cursor");
        const bool showWasOn = toggleOption(instance, session, "show-remote-cursor");
        if (locked) {
            locked->set(following);
        }
        // Following with the remote cursor hidden is not left as it is: the build itself switches
        // the cursor on and publishes the value read back from the core, so the show entry below
        // starts from the new state.
        if (following && !showWasOn) {
            const bool nowShown = co_await flipAndRead(instance, session, "show-remote-cursor", true);
            if (!weak.lock()) {
                co_return ToggleEntries();
            }
            if (shown) {
                shown->set(nowShown);
            }
        }
        follow.push_back({translate(instance, "Follow remote cursor"), following,
                          [weak, &instance, session, shown, locked, showWasOn](std::optional<bool> on) {
                              if (!on) {
                                  return;
                              }
                              spawnFor(
                                  weak,
                                  [](UiInstance& instance, bridge::SessionId session, bool on, bool showWasOn,
                                     std::shared_ptr<Rx<bool>> shown, std::shared_ptr<Rx<bool>> locked) -> Task<void> {
                                      // The lock flag takes the value the core reports after the
                                      // flip, not the one the user asked for. If the flip has no
                                      // effect, the show entry's lock agrees with the core.
                                      const bool now =
                                          co_await flipAndRead(instance, session, "follow-remote-cursor", on);
                                      if (locked) {
                                          locked->set(now);
                                      }
                                      if (!showWasOn) {
                                          const bool show =
                                              co_await flipAndRead(instance, session, "show-remote-cursor", true);
                                          if (shown) {
                                              shown->set(show);
                                          }
                                      }
                                  }(instance, session, *on, showWasOn, shown, locked),
                                  "follow remote cursor");
                          }});
        follow.push_back(flipEntry(instance, weak, session, "Follow remote window focus", "follow-remote-window",
                                   toggleOption(instance, session, "follow-remote-window"), true));
    }

    ToggleEntries out;
    if (cursorApplies) {
        // Built after the follow entry's reads: following the cursor locks this entry.
        TToggleMenu show{translate(instance, "Show remote cursor"), shown && shown->get(), nullptr};
        // Under view-only or while following, the entry keeps its tick but has no callback. A
        // missing lock flag counts as unlocked.
        if (!viewOnly && !(locked && locked->get())) {
            show.onChanged = [weak, &instance, session, shown](std::optional<bool> on) {
                if (!on) {
                    return;
                }
                spawnFor(
                    weak,
                    [](UiInstance& instance, bridge::SessionId session, bool on,
                       std::shared_ptr<Rx<bool>> shown) -> Task<void> {
                        const bool now = co_await flipAndRead(instance, session, "show-remote-cursor", on);
                        if (shown) {
                            shown->set(now);
                        }
                    }(instance, session, *on, shown),
                    "show remote cursor");
            };
        }
        out.push_back(std::move(show));
    }
    for (auto& entry : follow) {
        out.push_back(std::move(entry));
    }
    if (!android) {
        auto style = co_await callCore(instance, [&](auto& core) { return core.sessionGetViewStyle(session); });
        if (!weak.lock()) {
            co_return ToggleEntries();
        }
        // Zooming the cursor is offered only when the image is scaled. A failed read gives the
        // empty string, which differs from "original", so the entry is then shown.
        if (optionalText(style) != "original") {
            auto zoom = PeerBoolOption::find(registry, peerId);
            out.push_back({translate(instance, "Zoom cursor"), zoom && zoom->get(),
                           [weak, &instance, session, zoom](std::optional<bool> on) {
                               if (!on) {
                                   return;
                               }
                               spawnFor(
                                   weak,
                                   [](UiInstance& instance, bridge::SessionId session, bool on,
                                      std::shared_ptr<Rx<bool>> zoom) -> Task<void> {
                                       const bool now = co_await flipAndRead(instance, session, "zoom-cursor", on);
                                       if (zoom) {
                                           zoom->set(now);
                                       }
                                   }(instance, session, *on, zoom),
                                   "zoom cursor");
                           }});
        }
    }
    co_return out;
}

// Gathers everything that needs the model while the root is held, releases it for the one wait on
// the local screens, and locks it again for the codec format at the end.
Task<ToggleEntries> toolbarDisplayToggle(std::string peerId, std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return ToggleEntries();
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    const auto& pi = root->ffiModel.pi();
    const bool desktop = toolbar::isRemoteDesktop(*root);
    const bool keyboard = root->ffiModel.keyboard();
    const bool viewOnly = root->ffiModel.viewOnly;
    ToggleEntries out;

    TToggleMenu monitor{translate(instance, "Show quality monitor"),
                        toggleOption(instance, session, "show-quality-monitor"), nullptr};
    monitor.onChanged = [weak, &instance, session](std::optional<bool> on) {
        if (!on) {
            return;
        }
        spawnFor(
            weak,
            [](UiInstance& instance, bridge::SessionId session, std::weak_ptr<FFI> weak) -> Task<void> {
                // The flip has to finish before the model checks the option, otherwise the monitor
                // would act on the old value. The root is then released before the check is
                // awaited, as in setViewStyle.
                co_await flipToggle(instance, session, "show-quality-monitor");
                if (auto root = weak.lock()) {
                    auto check = root->qualityMonitorModel.checkShowQualityMonitor(session);
                    root.reset();
                    co_await std::move(check);
                }
            }(instance, session, weak),
            "quality monitor");
    };
    out.push_back(std::move(monitor));
    if (desktop && permitted(*root, "audio")) {
        out.push_back(flipEntry(instance, weak, session, "Mute", "disable-audio",
                                toggleOption(instance, session, "disable-audio"), true));
    }
    // Three parties must agree: the peer's version, the local core's file clipboard, and the
    // peer's own announcement. For the last one the presence of the key is enough; its value is
    // not looked at.
    const bool fileClipboard =
        toolbar::versionAtLeast(instance, pi.version, "1.2.4") &&
        callCore(instance, [](auto& core) { return core.mainHasFileClipboard(); }).value_or(false) &&
        pi.platformAdditions.contains("has_file_clipboard");
    if (desktop && keyboard && permitted(*root, "file") && fileClipboard) {
        out.push_back(flipEntry(instance, weak, session, "Enable file copy and paste", "enable-file-copy-paste",
                                toggleOption(instance, session, "enable-file-copy-paste"), !viewOnly));
    }
    if (desktop && keyboard && permitted(*root, "clipboard")) {
        // In view-only mode the entry is shown ticked whatever the stored option says, and it
        // cannot be changed.
        out.push_back(flipEntry(instance, weak, session, "Disable clipboard", "disable-clipboard",
                                viewOnly || toggleOption(instance, session, "disable-clipboard"), !viewOnly));
    }
    if (desktop && keyboard && !root->ffiModel.isPeerAndroid()) {
        out.push_back(flipEntry(instance, weak, session, "Lock after session end", "lock-after-session-end",
                                toggleOption(instance, session, "lock-after-session-end"), !viewOnly));
    }
    // Unlike the flipped toggles, these settings are written as an explicit "Y" or "N", so the
    // requested state does matter. The setter is generic over the core type and is passed to the
    // coroutine as a parameter, so it lives in the frame.
    auto yesNoEntry = [&](const char* label, bool value, auto setter) {
        return TToggleMenu{
            translate(instance, label), value, [weak, &instance, session, setter](std::optional<bool> on) {
                if (!on || !weak.lock()) {
                    return;
                }
                instance.spawn(
                    [](UiInstance& instance, bridge::SessionId session, std::string value,
                       decltype(setter) setter) -> Task<void> {
                        auto set =
                            co_await callCore(instance, [&](auto& core) { return setter(core, session, value); });
                        if (!set) {
                            log::warn(kLogTarget, "display setting not stored: " + set.error().message);
                        }
                    }(instance, session, *on ? "Y" : "N", setter),
                    "display setting");
            }};
    };
    // An empty key means that privacy mode is off, and so does a peer without a state.
    const auto privacyKey = [&] {
        auto state = PrivacyModeState::find(instance.registry(), peerId);
        return state ? state->get() : std::string();
    }();
    const bool monitorsToolbar = callCore(instance, [](auto& core) {
                                     return core.mainGetUserDefaultOption("show_monitors_toolbar");
                                 }).value_or("") == "Y";
    // With privacy mode active, separate windows are offered only if the active implementation
    // permits switching displays. The user must also have enabled the monitors toolbar, and there
    // must be at least two displays.
    if (pi.isSupportMultiUiSession &&
        (privacyKey.empty() || allowDisplaySwitchInPrivacyMode(instance, pi, privacyKey)) &&
        pi.displays.get().size() > 1 && monitorsToolbar) {
        // Two layers can be empty: a failed call and an unset option. Both compare unequal to "Y",
        // so both read as off.
        const bool value = callCore(instance, [&](auto& core) {
                               return core.sessionGetDisplaysAsIndividualWindows(session);
                           }).value_or(std::nullopt) == std::optional<std::string>("Y");
        out.push_back(yesNoEntry("Show displays as individual windows", value,
                                 [](auto& core, const bridge::SessionId& s, const std::string& v) {
                                     return core.sessionSetDisplaysAsIndividualWindows(s, v);
                                 }));
    }
    // Copied before the root is released, because pi is not to be used after the wait below.
    const bool multiUi = pi.isSupportMultiUiSession;
    const auto version = pi.version;
    root.reset();
    if (multiUi) {
        const bool many = co_await localScreensAreMany(instance);
        if (!weak.lock()) {
            co_return ToggleEntries();
        }
        if (many) {
            const bool value = callCore(instance, [&](auto& core) {
                                   return core.sessionGetUseAllMyDisplaysForTheRemoteSession(session);
                               }).value_or(std::nullopt) == std::optional<std::string>("Y");
            out.push_back(yesNoEntry("Use all my displays for the remote session", value,
                                     [](auto& core, const bridge::SessionId& s, const std::string& v) {
                                         return core.sessionSetUseAllMyDisplaysForTheRemoteSession(s, v);
                                     }));
        }
    }
    // Needed on both paths, since the root was released above even when no wait took place.
    root = weak.lock();
    if (!root) {
        co_return ToggleEntries();
    }
    const auto& format = root->qualityMonitorModel.data.codecFormat;
    // True color is offered for a stream currently in AV1 or VP9. With H264, or before a format is
    // known, the entry is absent.
    if (toolbar::versionAtLeast(instance, version, "1.2.4") && format && (*format == "AV1" || *format == "VP9")) {
        TToggleMenu i444{translate(instance, "True color (4:4:4)"), toggleOption(instance, session, "i444"), nullptr};
        i444.onChanged = [weak, &instance, session](std::optional<bool> on) {
            if (!on) {
                return;
            }
            spawnFor(
                weak,
                [](UiInstance& instance, bridge::SessionId session) -> Task<void> {
                    // The option is flipped first, and the codec is then chosen again with the new
                    // setting in place.
                    co_await flipToggle(instance, session, "i444");
                    auto changed =
                        co_await callCore(instance, [&](auto& core) { return core.sessionChangePreferCodec(session); });
                    if (!changed) {
                        log::warn(kLogTarget, "sessionChangePreferCodec failed: " + changed.error().message);
                    }
                }(instance, session),
                "i444");
        };
        out.push_back(std::move(i444));
    }
    co_return out;
}

// The one synchronous builder: the caller holds the root during the whole call, so nothing has to
// be checked again. The callbacks get a weak reference, which keeps the list from holding the
// session alive.
ToggleEntries toolbarKeyboardToggles(const std::shared_ptr<FFI>& root)
{
    ToggleEntries out;
    if (!root) {
        return out;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    const std::weak_ptr<FFI> weak = root;
    const auto& model = root->ffiModel;
    const bool keyboard = model.keyboard();
    const bool viewOnly = model.viewOnly;
    if (keyboard && model.pi().platform != "Mac OS") {
        out.push_back(flipEntry(instance, weak, session, "Swap control-command key", "allow_swap_key",
                                toggleOption(instance, session, "allow_swap_key"), !viewOnly));
    }
    auto& input = root->inputModel;
    if (toolbar::isRemoteDesktop(*root) && keyboard && !viewOnly && input.isRelativeMouseModeSupported()) {
        out.push_back({translate(instance, "Relative mouse mode"), input.relativeMouseModeEnabled.get(),
                       [weak](std::optional<bool> on) {
                           auto root = weak.lock();
                           if (!on || !root) {
                               return;
                           }
                           auto& input = root->inputModel;
                           // The value is remembered before the request, so that a refused switch
                           // puts the observable flag back to what it was and the tick does not
                           // show a mode that is not active.
                           const bool previous = input.relativeMouseModeEnabled.get();
                           if (!input.setRelativeMouseMode(*on)) {
                               input.relativeMouseModeEnabled.set(previous);
                           }
                       }});
    }
    if (keyboard) {
        // The session's own setting wins when it is not empty; otherwise the user default decides.
        // With a default of "Y", an own "N" gives off, while an unset or empty own value gives on.
        auto own = callCore(instance, [&](auto& core) { return core.sessionGetReverseMouseWheelSync(session); })
                       .value_or(std::nullopt)
                       .value_or("");
        if (own.empty()) {
            own = callCore(instance, [](auto& core) {
                      return core.mainGetUserDefaultOption("reverse_mouse_wheel");
                  }).value_or("");
        }
        TToggleMenu reverse{translate(instance, "Reverse mouse wheel"), own == "Y", nullptr};
        // View-only leaves the callback null, so the direction can be seen but not changed.
        if (!viewOnly) {
            reverse.onChanged = [weak, &instance, session](std::optional<bool> on) {
                if (!on || !weak.lock()) {
                    return;
                }
                instance.spawn(
                    [](UiInstance& instance, bridge::SessionId session, std::string value) -> Task<void> {
                        auto set = co_await callCore(
                            instance, [&](auto& core) { return core.sessionSetReverseMouseWheel(session, value); });
                        if (!set) {
                            log::warn(kLogTarget, "sessionSetReverseMouseWheel failed: " + set.error().message);
                        }
                    }(instance, session, *on ? "Y" : "N"),
                    "reverse mouse wheel");
            };
        }
        out.push_back(std::move(reverse));
        out.push_back(flipEntry(instance, weak, session, "swap-left-right-mouse", "swap-left-right-mouse",
                                toggleOption(instance, session, "swap-left-right-mouse"), !viewOnly));
    }
    return out;
}

} // namespace ui
