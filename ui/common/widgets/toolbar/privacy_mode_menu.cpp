/*
 * Builds the privacy-mode entries of a session's menu and carries their toggles to the core. The
 * peer's additions decide the shape: no implementation list gives one entry for the default key, a
 * single usable pair gives one entry for that key, and several give an entry each. Permission,
 * view-only state and the active key are read once while the list is built, and the callbacks work
 * from those copies. A toggle passes the display check first, then stamps the toggle time and
 * spawns the core call.
 */
#include "privacy_mode_menu.h"

#include "session_menu_state.h"
#include "session_reads.h"

#include <ffi.h>
#include <fire_core.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <redact.h>
#include <translate_options.h>

#include <ui_log.h>

#include <functional>
#include <utility>

namespace ui {
namespace {

using toolbar::kLogTarget;

struct PrivacyImpl
{
    std::string key;
    std::string name;
};

// None when the peer names no implementations; pairs that are not two non-empty texts are dropped.
std::optional<std::vector<PrivacyImpl>> supportedImpls(const PeerInfo& pi)
{
    auto it = pi.platformAdditions.find("supported_privacy_mode_impl");
    if (it == pi.platformAdditions.end()) {
        return std::nullopt;
    }
    std::vector<PrivacyImpl> out;
    // An addition of the wrong type gives an empty list, not nullopt: the caller then shows no
    // entry at all instead of falling back to the default one.
    if (!it->is_array()) {
        log::debug(kLogTarget, "supported_privacy_mode_impl is not a list: " + redactedDump(*it));
        return out;
    }
    for (const auto& pair : *it) {
        // The order of the tests matters: the size is known before the indexing, and the type
        // before get_ref, which throws on a value that is not text. ["a", "B"] is kept; ["a"],
        // ["a", 1] and ["", "B"] are dropped.
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string() &&
            !pair[0].get_ref<const std::string&>().empty() && !pair[1].get_ref<const std::string&>().empty()) {
            out.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
        } else {
            log::debug(kLogTarget, "privacy mode implementation dropped: " + redactedDump(pair));
        }
    }
    return out;
}

// Turning on is refused, with the box, unless the peer's first display is shown or the peer
// keeps display switching under privacy mode.
bool checkDisplayAllowedForPrivacyMode(FFI& root, const std::string& implKey, bool on)
{
    auto& instance = root.instance;
    const auto& pi = root.ffiModel.pi();
    // Turning off passes whatever display is shown.
    if (!on || allowDisplaySwitchInPrivacyMode(instance, pi, implKey)) {
        return true;
    }
    // A core call that gives no value counts as not multi-UI, so the display index alone then
    // decides.
    const bool multiUi =
        callCore(instance, [&](auto& core) { return core.sessionIsMultiUiSession(root.sessionId); }).value_or(false);
    // currentDisplay counts from 0 while the message counts from 1: index 0 passes, index 1 gets
    // the box and false.
    if (pi.currentDisplay == 0 && !multiUi) {
        return true;
    }
    msgBox(instance, root.sessionId, "custom-nook-nocancel-hasclose", "info", "Please switch to Display 1 first", "",
           root.dialogManager());
    return false;
}

void togglePrivacyMode(FFI& root, const std::string& implKey, bool on)
{
    auto& instance = root.instance;
    markPrivacyModeToggled(instance);
    // The session id and key are captured by value, because the call may run after the caller's
    // references are gone.
    instance.spawn(fireCore(instance, "sessionTogglePrivacyMode",
                            [session = root.sessionId, implKey, on](auto& core) {
                                return core.sessionTogglePrivacyMode(session, implKey, on);
                            }),
                   "privacy mode");
}

} // namespace

bool allowDisplaySwitchInPrivacyMode(UiInstance& instance, const PeerInfo& pi, const std::string& implKey)
{
    // The platform alone decides here; the key and version matter only for Windows. There,
    // kDefaultPrivacyModeImpl with version 1.4.8 allows switching, and any other key refuses it
    // whatever the version.
    if (pi.platform == "Mac OS") {
        return true;
    }
    const bool windowsMode1 = implKey == "privacy_mode_impl_mag" || implKey == "privacy_mode_impl_exclude_from_capture";
    return pi.platform == "Windows" && windowsMode1 && toolbar::versionAtLeast(instance, pi.version, "1.4.8");
}

std::vector<TToggleMenu> toolbarPrivacyMode(const Rx<std::string>& privacyMode, const std::shared_ptr<FFI>& root)
{
    std::vector<TToggleMenu> out;
    if (!root) {
        return out;
    }
    auto& instance = root->instance;
    // The callbacks hold the session weakly, so a menu left open does not keep it alive; a click
    // after it is gone does nothing.
    const std::weak_ptr<FFI> weak = root;
    const bool permitted = toolbar::permitted(*root, "privacy_mode");
    const std::string active = privacyMode.get();
    const bool on = !active.empty();
    const bool locked = root->ffiModel.viewOnly;
    // Without the permission the entries still appear while privacy mode is on, so that the user
    // can turn it off.
    if (!permitted && !on) {
        return out;
    }
    // One "Privacy mode" entry whose toggle runs `toggle` for `implKey`.
    auto defaultMenu = [&](std::string implKey, std::function<void(FFI&)> toggle) {
        TToggleMenu entry{translate(instance, "Privacy mode"), on, nullptr};
        // In a view-only session the entry stays visible with its check mark, but has no callback
        // and is therefore disabled.
        if (!locked && (permitted || on)) {
            entry.onChanged = [weak, implKey, toggle](std::optional<bool> state) {
                auto root = weak.lock();
                if (!state || !root) {
                    return;
                }
                if (checkDisplayAllowedForPrivacyMode(*root, implKey, *state)) {
                    toggle(*root);
                }
            };
        }
        out.push_back(std::move(entry));
    };

    const auto impls = supportedImpls(root->ffiModel.pi());
    if (!impls) {
        // This core call flips a named option and takes no target state; the new state is used
        // only by the display check before it.
        defaultMenu(kDefaultPrivacyModeImpl, [](FFI& r) {
            markPrivacyModeToggled(r.instance);
            r.instance.spawn(fireCore(r.instance, "sessionToggleOption",
                                      [session = r.sessionId](auto& core) {
                                          return core.sessionToggleOption(session, "privacy-mode");
                                      }),
                             "privacy mode");
        });
        return out;
    }
    if (impls->size() == 1) {
        const auto key = impls->front().key;
        // The direction is fixed when the list is built: with no active key, `on` is false and the
        // click sends true.
        defaultMenu(key, [key, turnOn = !on](FFI& r) { togglePrivacyMode(r, key, turnOn); });
        return out;
    }
    for (const auto& impl : *impls) {
        // Without the permission only the active implementation is listed, the one that can still
        // be turned off.
        if (!permitted && impl.key != active) {
            continue;
        }
        TToggleMenu entry{translate(instance, impl.name), active == impl.key, nullptr};
        if (!locked && (permitted || active == impl.key)) {
            entry.onChanged = [weak, key = impl.key, permitted](std::optional<bool> state) {
                auto root = weak.lock();
                // The callback refuses to turn on without the permission: with `permitted` false,
                // a state of true returns here and false goes on to the core.
                if (!state || !root || (*state && !permitted)) {
                    return;
                }
                if (checkDisplayAllowedForPrivacyMode(*root, key, *state)) {
                    togglePrivacyMode(*root, key, *state);
                }
            };
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace ui
