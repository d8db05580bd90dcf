/*
 * Holds the process-wide option maps, each with its own reader-writer lock, and the tables of
 * option keys. Reads lock one map for the length of a call and return copies. Changes go through
 * an OptionMapsWriter, which locks its maps when built and releases them when destroyed, so
 * several changes to a map become visible together. The functions at the end answer policy
 * questions by combining such reads.
 */
#include "option_maps.h"

#include "process_state.h"

#include <algorithm>
#include <atomic>

namespace qel_common::config {
namespace {

// The reset clears just the maps listed here, so a new map must be added or its values carry over
// into the next test.
OptionMap* const kAllMaps[] = {
    &override_settings(),         &default_settings(),         &override_local_settings(), &default_local_settings(),
    &override_display_settings(), &default_display_settings(), &builtin_settings(),        &preset_password_settings(),
};

// Atomic because writers on any thread load it while another thread may be setting it.
std::atomic<LockObserver> g_lock_observer{nullptr};

const bool kResetRegistered = process_state::register_reset([] {
    // Cleared first, so the writers below don't report their locks to an observer left from
    // before.
    g_lock_observer = nullptr;
    for (auto* map : kAllMaps) {
        // One writer per map, destroyed at the end of each round: the reset never holds two map
        // locks and so can't clash with another writer's lock order.
        OptionMapsWriter writer{map};
        writer.clear(*map);
    }
});

bool builtin_is(std::string_view key, std::string_view value)
{
    // Uses find rather than get, so a missing key never matches, whatever value is asked for.
    const auto found = builtin_settings().find(key);
    return found && *found == value;
}

} // namespace

std::optional<std::string> OptionMap::find(std::string_view key) const
{
    std::shared_lock lock(lock_);
    if (auto it = values_.find(key); it != values_.end()) {
        // Copied while the shared lock is held; a reference could dangle as soon as a writer
        // changed the map.
        return it->second;
    }
    return std::nullopt;
}

std::string OptionMap::get(std::string_view key) const
{
    // A missing key and a stored empty value look the same here; use find or contains to tell them
    // apart.
    return find(key).value_or(std::string());
}

bool OptionMap::contains(std::string_view key) const
{
    std::shared_lock lock(lock_);
    return values_.find(key) != values_.end();
}

OptionValues OptionMap::snapshot() const
{
    // The whole copy is made under one lock, so it shows the map at a single moment, which a
    // series of find calls would not.
    std::shared_lock lock(lock_);
    return values_;
}

// The instance is a function-local static, built on the first call. Other static initializers,
// such as kAllMaps, can therefore use the accessors without depending on initialization order.
#define QEL_OPTION_MAP(name)                                                                                           \
    OptionMap& name()                                                                                                  \
    {                                                                                                                  \
        static OptionMap instance;                                                                                     \
        return instance;                                                                                               \
    }
QEL_OPTION_MAP(override_settings)
QEL_OPTION_MAP(default_settings)
QEL_OPTION_MAP(override_local_settings)
QEL_OPTION_MAP(default_local_settings)
QEL_OPTION_MAP(override_display_settings)
QEL_OPTION_MAP(default_display_settings)
QEL_OPTION_MAP(builtin_settings)
QEL_OPTION_MAP(preset_password_settings)
#undef QEL_OPTION_MAP

OptionMapsWriter::OptionMapsWriter(std::initializer_list<OptionMap*> maps)
{
    // Locks are taken in the order the caller names the maps, without sorting. Two writers naming
    // the same two maps in opposite orders could wait for each other forever, so callers must
    // agree on one order. Null entries are skipped.
    for (auto* map : maps) {
        // A map named twice is locked once.
        if (map != nullptr && !holds(*map)) {
            // The observer hears of a lock before it is taken, even if taking it then blocks. Maps
            // named earlier are already locked at this point, so the observer must not read them:
            // it would wait for its own thread.
            if (const auto observer = g_lock_observer.load()) {
                observer(*map);
            }
            map->lock_.lock();
            maps_.push_back(map);
        }
    }
}

void set_lock_observer(LockObserver observer)
{
    g_lock_observer = observer;
}

OptionMapsWriter::~OptionMapsWriter()
{
    // Released in the reverse of the order taken; maps_ lists each locked map once, so none is
    // unlocked twice.
    for (auto it = maps_.rbegin(); it != maps_.rend(); ++it) {
        (*it)->lock_.unlock();
    }
}

bool OptionMapsWriter::holds(const OptionMap& map) const
{
    // Compares addresses, so it asks about this very map object, not one with equal contents.
    return std::find(maps_.begin(), maps_.end(), &map) != maps_.end();
}

// Replaces an existing value. A map this writer does not hold is left unchanged without any error,
// since writing to it would bypass its lock; erase and clear follow the same rule.
void OptionMapsWriter::set(OptionMap& map, std::string key, std::string value)
{
    if (holds(map)) {
        map.values_.insert_or_assign(std::move(key), std::move(value));
    }
}

void OptionMapsWriter::erase(OptionMap& map, std::string_view key)
{
    if (holds(map)) {
        // Looks up an iterator first, which works with a string_view; erasing by key would need a
        // std::string before C++23. A missing key is no error.
        if (auto it = map.values_.find(key); it != map.values_.end()) {
            map.values_.erase(it);
        }
    }
}

void OptionMapsWriter::clear(OptionMap& map)
{
    if (holds(map)) {
        map.values_.clear();
    }
}

// The array size must be kept in step with the list: an extra entry fails to compile, but a
// missing one leaves an empty key at the end. Underscores and hyphens are mixed, and keys are
// matched as whole strings, so copy them exactly.
const std::array<std::string_view, 29> kDisplayOptionKeys = {
    "view_only",
    "show_monitors_toolbar",
    "collapse_toolbar",
    "show_remote_cursor",
    "follow_remote_cursor",
    "follow_remote_window",
    "zoom-cursor",
    "show_quality_monitor",
    "disable_audio",
    "enable-file-copy-paste",
    "disable_clipboard",
    "lock_after_session_end",
    "privacy_mode",
    "touch-mode",
    "i444",
    "reverse_mouse_wheel",
    "swap-left-right-mouse",
    "displays_as_individual_windows",
    "use_all_my_displays_for_the_remote_session",
    "view_style",
    "terminal-persistent",
    "scroll_style",
    "edge-scroll-edge-thickness",
    "image_quality",
    "custom_image_quality",
    "custom-fps",
    "codec-preference",
    "sync-init-clipboard",
    "trackpad-speed",
};

// "touch-mode" is in kDisplayOptionKeys too, so finding a key in one table does not rule out the
// other.
const std::array<std::string_view, 48> kLocalOptionKeys = {
    "theme",
    "lang",
    "enable-confirm-closing-tabs",
    "enable-open-new-connections-in-tabs",
    "use-texture-render",
    "allow-d3d-render",
    "sync-ab-with-recent-sessions",
    "sync-ab-tags",
    "filter-ab-by-intersection",
    "remote-menubar-drag-left",
    "remote-menubar-drag-right",
    "hideAbTagsPanel",
    "remoteMenubarState",
    "peer-sorting",
    "peer-tab-index",
    "peer-tab-order",
    "peer-tab-visible",
    "peer-card-ui-type",
    "current-ab-name",
    "disable-floating-window",
    "floating-window-size",
    "floating-window-untouchable",
    "floating-window-transparency",
    "floating-window-svg",
    "keep-screen-on",
    "keep-awake-during-outgoing-sessions",
    "disable-group-panel",
    "disable-discovery-panel",
    "pre-elevate-service",
    "allow-remote-cm-modification",
    "allow-sync-clipboard-between-sessions",
    "enable-check-update",
    "printer-incomming-job-action",
    "allow-printer-auto-print",
    "printer-selected-name",
    "allow-auto-record-outgoing",
    "hide-recording-button",
    "video-save-directory",
    "enable-tcp-punch",
    "enable-udp-punch",
    "enable-ipv6-punch",
    "enable-port-forward-mux",
    "enable-webrtc",
    "touch-mode",
    "show-virtual-mouse",
    "show-virtual-joystick",
    "enable-ui-http-on-core",
    "allow-ask-for-note",
};

const std::array<std::string_view, 61> kSettingsOptionKeys = {
    "access-mode",
    "enable-keyboard",
    "enable-clipboard",
    "enable-file-transfer",
    "enable-camera",
    "enable-terminal",
    "enable-remote-printer",
    "enable-audio",
    "enable-tunnel",
    "enable-remote-restart",
    "enable-record-session",
    "enable-block-input",
    "enable-privacy-mode",
    "allow-scope-violation-close",
    "allow-scope-violation-alarm",
    "allow-remote-config-modification",
    "allow-numeric-one-time-password",
    "enable-lan-discovery",
    "direct-server",
    "direct-access-port",
    "whitelist",
    "id-whitelist",
    "allow-auto-disconnect",
    "auto-disconnect-timeout",
    "allow-only-conn-window-open",
    "allow-auto-record-incoming",
    "windows-service-video-save-directory",
    "enable-abr",
    "allow-remove-wallpaper",
    "allow-always-software-render",
    "enable-hwcodec",
    "approve-mode",
    "verification-method",
    "temporary-password-length",
    "proxy-url",
    "proxy-username",
    "proxy-password",
    "custom-rendezvous-server",
    "api-server",
    "key",
    "allow-websocket",
    "preset-address-book-name",
    "preset-address-book-tag",
    "preset-address-book-alias",
    "preset-address-book-password",
    "preset-address-book-note",
    "preset-device-username",
    "preset-device-name",
    "preset-note",
    "enable-directx-capture",
    "enable-android-software-encoding-half-scale",
    "enable-trusted-devices",
    "relay-server",
    "ice-servers",
    "disable-udp",
    "allow-insecure-tls-fallback",
    "keep-awake-during-incoming-sessions",
    "allow-auto-update",
    "allow-kcp-congestion-control",
    "allow-webrtc-congestion-control",
    "enable-vpn-bypass",
};

// Some of these names are repeated as literals where they are read, such as "allow-hostname-as-id"
// in auto_id and "register-device" below. Rename both together: a mismatch raises no error, the
// lookup just finds nothing.
const std::array<std::string_view, 35> kBuiltinSettingsKeys = {
    "display-name",
    "avatar",
    "preset-device-group-name",
    "preset-user-name",
    "preset-strategy-name",
    "remove-preset-password-warning",
    "hide-general-settings",
    "hide-security-settings",
    "hide-network-settings",
    "hide-server-settings",
    "hide-proxy-settings",
    "hide-remote-printer-settings",
    "hide-websocket-settings",
    "hide-stop-service",
    "hide-username-on-card",
    "hide-help-cards",
    "default-connect-password",
    "hide-tray",
    "one-way-clipboard-redirection",
    "allow-logon-screen-password",
    "allow-deep-link-password",
    "allow-deep-link-server-settings",
    "one-way-file-transfer",
    "allow-https-21114",
    "allow-hostname-as-id",
    "register-device",
    "hide-powered-by-me",
    "main-window-always-on-top",
    "file-transfer-max-files",
    "disable-change-permanent-password",
    "disable-change-id",
    "disable-unlock-pin",
    "use-raw-tcp-for-api",
    "enable-perm-change-in-accept-window",
    "allow-command-line-settings-when-settings-disabled",
};

// Tells whether a value adds anything to the two maps. With "lang" at "en" in defaults and not
// overridden, "en" gives false and "fr" gives true. With no default, any value gives true, even an
// empty one. An overridden key gives false whatever the value.
bool keep_option_value(std::string_view key, std::string_view value, const OptionMap& overrides,
                       const OptionMap& defaults)
{
    // Each lookup takes and releases its own shared lock, so a thread holding a writer on either
    // map must not call this.
    if (overrides.contains(key)) {
        return false;
    }
    const auto fallback = defaults.find(key);
    return !(fallback && *fallback == value);
}

bool device_registration_disabled()
{
    // Only an exact "N" disables registration; a missing key or "n" leaves it enabled.
    return builtin_is("register-device", "N");
}

bool change_permanent_password_disabled()
{
    // The opposite sense to register-device: here an exact "Y" disables, and a missing key leaves
    // changes allowed.
    return builtin_is("disable-change-permanent-password", "Y");
}

bool unlock_pin_disabled()
{
    return builtin_is("disable-unlock-pin", "Y");
}

} // namespace qel_common::config
