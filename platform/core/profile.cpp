/*
 * Answers core calls from a loaded profile: a JSON text of fixed answers, scoped options, peers
 * and trusted devices, plus handlers for methods that compute or remember something. loadProfile
 * parses the text, merges the options saved earlier and installs the Profile that currentProfile
 * hands out. Profile::answer then tries the handlers in code and falls back to the fixed answers.
 * Handlers work on m_data while answer holds m_mutex, leave events in posts, and change options
 * through store, which rewrites the options file whenever a saved scope changes.
 */
#include "profile.h"

#include "http_engine.h"

#include "core_state.h"
#include "demo_peer.h"
#include "demo_peer_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace standin_core {

namespace {

// The scopes the core's setters write; the others come from the profile only.
bool isSavedScope(std::string_view scope)
{
    // Scopes left out here, such as session, toggle and cm, can still be written through store,
    // but their values live only as long as the Profile object. The same test filters what
    // loadSaved takes in, so a saved file cannot set buildin or fixed values.
    return scope == "main" || scope == "local" || scope == "local_ui" || scope == "user_default" ||
           scope.starts_with("peer,") || scope.starts_with("peer_ui,");
}

bool isKnownScope(std::string_view scope)
{
    static constexpr std::string_view kFixed[] = {"main",    "local", "local_ui", "user_default",
                                                  "buildin", "fixed", "cm"};
    if (std::find(std::begin(kFixed), std::end(kFixed), scope) != std::end(kFixed)) {
        return true;
    }
    for (std::string_view prefix : {"peer,", "peer_ui,", "session,", "session_ui,", "toggle,"}) {
        // The prefix alone is refused: "peer," names no peer, while "peer,987654321" passes. What
        // follows the comma is not checked further.
        if (scope.starts_with(prefix) && scope.size() > prefix.size()) {
            return true;
        }
    }
    return false;
}

std::optional<CoreValue> optionalOf(const Json& v, const std::function<std::optional<CoreValue>(const Json&)>& of)
{
    // An accepted null comes back as a filled optional holding CoreValue::null; an empty optional
    // is kept for a JSON value that does not fit.
    if (v.is_null()) {
        return CoreValue::null();
    }
    return of(v);
}

std::optional<CoreValue> integerOf(const Json& v, std::int64_t min, std::int64_t max, bool wide)
{
    std::int64_t n = 0;
    // The unsigned test comes first because the parser stores non-negative integers as unsigned,
    // and is_number_integer is true for those too. 9223372036854775808 is one above the signed
    // maximum and is refused here; the cast would otherwise turn it negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        n = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
    } else {
        // Numbers with a fraction part end here, even whole ones: 500.0 is a float to the parser
        // and does not fit an integer result.
        return std::nullopt;
    }
    // For a 32-bit result 2147483648 parses well but is refused here, so the narrowing cast below
    // keeps the value.
    if (n < min || n > max) {
        return std::nullopt;
    }
    return wide ? CoreValue::int64(n) : CoreValue::int32(static_cast<std::int32_t>(n));
}

std::optional<CoreValue> textOf(const Json& v)
{
    return v.is_string() ? std::optional(CoreValue::text(v.get<std::string>())) : std::nullopt;
}

std::optional<CoreValue> boolOf(const Json& v)
{
    return v.is_boolean() ? std::optional(CoreValue::boolean(v.get<bool>())) : std::nullopt;
}

std::optional<CoreValue> int32Of(const Json& v)
{
    return integerOf(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), false);
}

// Converts one JSON value into the result type of a core function, strictly: the text "1" becomes
// neither a number nor a flag. An empty optional means the value does not fit, which parseProfile
// reports together with the method's name.
std::optional<CoreValue> jsonToValue(ResultType type, const Json& v)
{
    constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
    switch (type) {
    case ResultType::Nothing:
        return v.is_null() ? std::optional(CoreValue::null()) : std::nullopt;
    case ResultType::Text:
        return textOf(v);
    case ResultType::OptionalText:
        return optionalOf(v, textOf);
    case ResultType::Bool:
        return boolOf(v);
    case ResultType::OptionalBool:
        return optionalOf(v, boolOf);
    case ResultType::I32:
        return int32Of(v);
    case ResultType::I64:
        return integerOf(v, std::numeric_limits<std::int64_t>::min(), kI64Max, true);
    // Negative numbers are refused, and the upper limit is the signed one, since the value is
    // carried as an int64.
    case ResultType::Usize:
        return integerOf(v, 0, kI64Max, true);
    case ResultType::OptionalI32:
        return optionalOf(v, int32Of);
    case ResultType::F64:
        // Integers are taken as well, so 500 reads as 500.0.
        return v.is_number() ? std::optional(CoreValue::float64(v.get<double>())) : std::nullopt;
    case ResultType::TextList: {
        if (!v.is_array()) {
            return std::nullopt;
        }
        std::vector<CoreValue> items;
        for (const auto& item : v) {
            // One item of another type refuses the whole list; an empty list fits.
            auto text = textOf(item);
            if (!text) {
                return std::nullopt;
            }
            items.push_back(std::move(*text));
        }
        return CoreValue::list(std::move(items));
    }
    case ResultType::OptionalI32List:
        // JSON null answers null and [] answers an empty array, so the two stay distinct; an
        // element outside 32 bits refuses the whole value.
        return optionalOf(v, [](const Json& list) -> std::optional<CoreValue> {
            if (!list.is_array()) {
                return std::nullopt;
            }
            std::vector<std::int32_t> elements;
            for (const auto& item : list) {
                auto n = int32Of(item);
                if (!n) {
                    return std::nullopt;
                }
                // int32Of has already checked the range, so narrowing its integer field loses
                // nothing.
                elements.push_back(static_cast<std::int32_t>(n->integer));
            }
            return CoreValue::int32Array(std::move(elements));
        });
    // No JSON value fits an event stream, so a profile that gives an answer for such a function is
    // reported as faulty.
    case ResultType::EventToUI:
        return std::nullopt;
    }
    return std::nullopt;
}

// Dotted parts, three decimal digits each: "1.2.3" orders before "1.10.0".
std::int64_t versionNumber(const std::string& version)
{
    std::int64_t number = 0;
    std::size_t start = 0;
    // Each of four parts takes three digits: "1.2.3" goes 1, 1002, 1002003 and is padded to
    // 1002003000, while "1.10.0" gives 1010000000. A fifth part is not read.
    for (int part = 0; part < 4; ++part) {
        const auto end = version.find('.', start);
        const auto piece = version.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::int64_t n = 0;
        // Digits are read up to the first other character, so "0-beta" counts as 0. The cap keeps
        // a long part from spilling into the one before it: 1234 becomes 999.
        for (char c : piece) {
            if (c < '0' || c > '9') {
                break;
            }
            n = std::min<std::int64_t>(n * 10 + (c - '0'), 999);
        }
        number = number * 1000 + n;
        if (end == std::string::npos) {
            // A short version is filled up with zero parts, so "1.6" and "1.6.0" both come to
            // 1006000000.
            for (int rest = part + 1; rest < 4; ++rest) {
                number *= 1000;
            }
            break;
        }
        start = end + 1;
    }
    return number;
}

const std::string& argumentText(const RecordedCall& call, std::size_t index)
{
    // One shared empty text stands for a missing argument, so handlers may ask for any index. The
    // result refers into call or to this static, so it must not be kept longer than the call
    // object.
    static const std::string kNone;
    return index < call.arguments.size() ? call.arguments[index].bytes : kNone;
}

// A session scope is named by the session id's text form.
std::string sessionScope(const char* prefix, const RecordedCall& call)
{
    // The comma belongs to the prefix, as in "session," or "toggle,", so the result has the form
    // that isKnownScope accepts from a profile.
    return prefix + sessionText(argumentText(call, 0));
}

// Merges options into data key by key: a key already there is overwritten and the others stay,
// which is how a profile that extends the demo keeps the demo's remaining options. Faults are
// added to errors with their place, such as "options.main.fav is not a text", and reading goes on
// so that one pass finds them all.
void readScopes(const Json& options, ProfileData& data, std::vector<std::string>& errors, const std::string& where)
{
    if (!options.is_object()) {
        errors.push_back(where + " is not an object");
        return;
    }
    for (const auto& [scope, values] : options.items()) {
        if (!isKnownScope(scope)) {
            errors.push_back(where + ": unknown scope " + scope);
            continue;
        }
        if (!values.is_object()) {
            errors.push_back(where + "." + scope + " is not an object");
            continue;
        }
        // The scope appears even when its object is empty. Empty texts are kept as values here; it
        // is store that treats them as a removal.
        auto& into = data.scopes[scope];
        for (const auto& [key, value] : values.items()) {
            if (!value.is_string()) {
                errors.push_back(where + "." + scope + "." + key + " is not a text");
                continue;
            }
            into[key] = value.get<std::string>();
        }
    }
}

// The "port_forwards" of the stored record of the session's demo peer, less the rule on the call's
// local port; none for a session without a peer or a peer without a record.
Json* demoRulesWithout(Json& peers, const RecordedCall& call)
{
    // The record is changed in place: with local port 8080 the demo's rules [[8080, "localhost",
    // 80], [2222, "db", 22]] shrink to the second one. The returned pointer leads into peers and
    // holds only until that list changes, so the callers use it at once, under the profile's lock.
    const std::string id = demoPeerIdOf(sessionText(argumentText(call, 0)));
    for (auto& peer : peers) {
        // An empty id means the session has no demo peer; the size check guards the read of the
        // local port below.
        if (id.empty() || peer["id"] != id || call.arguments.size() < 2) {
            continue;
        }
        // On a record without rules this lookup creates a null member, which the next test turns
        // into an empty array.
        Json& rules = peer["port_forwards"];
        if (!rules.is_array()) {
            rules = Json::array();
        }
        const auto local = call.arguments[1].integer;
        // Only arrays with a first element are compared; entries of another shape are left alone.
        rules.erase(
            std::remove_if(rules.begin(), rules.end(),
                           [local](const Json& rule) { return rule.is_array() && !rule.empty() && rule[0] == local; }),
            rules.end());
        return &rules;
    }
    return nullptr;
}

// The file_dir event of the demo peer's folder at `path` (its home "/home/demo" for the empty path).
std::string demoRemoteDirEvent(const std::string& path)
{
    // The same entries are listed for whatever path is asked; only the path field echoes the
    // request.
    const std::pair<const char*, std::int64_t> kEntries[] = {
        {"music", 1},      {"projects", 1},    {"Pictures", 1}, {"backup-2026-11.tar.gz", 4},
        {"budget.ods", 4}, {"holiday.zip", 4}, {"todo.md", 4}};
    Json entries = Json::array();
    // The running size grows ninefold per entry, also past those that report 0: the fourth entry
    // gets 2411 × 9 × 9 × 9 = 1757619, and its modified_time lies a third of that, 585873, below
    // the base. After the last entry the value exceeds 32 bits, hence the 64-bit type.
    std::int64_t size = 2411;
    for (const auto& [name, kind] : kEntries) {
        entries.push_back(Json{{"entry_type", kind},
                               {"modified_time", 1766900000 - size / 3},
                               {"name", name},
                               {"size", kind == 1 ? 0 : size}});
        size *= 9;
    }
    const Json listing = {{"id", 0}, {"path", path.empty() ? std::string("/home/demo") : path}, {"entries", entries}};
    // The listing travels as text inside the event, and is_local is the text "false", not a JSON
    // flag.
    return Json{{"name", "file_dir"}, {"value", listing.dump()}, {"is_local", "false"}}.dump();
}

// The demo profile's data; its code is Profile::code.
constexpr std::string_view kDemoProfile = R"({
  "answers": {
    "installInstallOptions": "{\"STARTMENUSHORTCUTS\":\"1\",\"DESKTOPSHORTCUTS\":\"1\",\"PRINTER\":\"0\"}",
    "installInstallPath": "/Applications/Varno",
    "installShowRunWithoutInstall": false,
    "mainGetInstalledBuild": "{\"version\":\"1.5.2\",\"build_date\":\"2024-11-02 08:40 UTC\"}",
    "mainGetVersion": "1.6.0",
    "mainGetBuildDate": "2025-03-07 14:05 UTC",
    "mainGetAppNameSync": "Varno",
    "mainGetAppName": "Varno",
    "mainGetMyId": "123456789",
    "mainGetUuid": "5f2b9c1e-7d4a-4e8b-9a63-2c0d1e4f8a71",
    "mainGetLoginDeviceInfo": "{\"os\":\"macos\",\"type\":\"client\",\"name\":\"demo-mac\"}",
    "mainGetProxyStatus": false,
    "isDisableAb": false,
    "isDisableAccount": false,
    "mainIsCanScreenRecording": true,
    "mainIsProcessTrusted": true,
    "mainIsCanInputMonitoring": true,
    "mainIsInstalledDaemon": true,
    "mainGetInputSource": "Input source 1",
    "mainHideDock": true,
    "isCustomClient": false,
    "isIncomingOnly": false,
    "isOutgoingOnly": false,
    "mainGetConnectStatus": "{\"status_num\":1,\"controlling_peers\":[]}",
    "mainGetTemporaryPassword": "k7m2qx",
    "cmGetClientsState": "[{\"id\":1,\"authorized\":false,\"is_file_transfer\":false,\"is_view_camera\":false,\"is_terminal\":false,\"port_forward\":\"\",\"name\":\"Studio Mac mini\",\"avatar\":\"\",\"peer_id\":\"987654321\",\"keyboard\":true,\"clipboard\":true,\"audio\":true,\"file\":true,\"restart\":true,\"recording\":false,\"block_input\":false,\"privacy_mode\":false,\"disconnected\":false,\"from_switch\":false,\"in_voice_call\":false,\"incoming_voice_call\":false}]",
    "mainUriPrefixSync": "varno://",
    "mainSupportedPrivacyModeImpls": "[\"gamma\"]",
    "mainSupportedHwdecodings": "{\"h264\":true,\"h265\":false}",
    "mainGetPrinterNames": "[\"Office Laser\"]",
    "mainGetFingerprint": "6f3a 91c2 4be0 d7a5 0c8e 2f19 b64d 7e03",
    "mainGetLangs": "[[\"en\",\"English\"],[\"de\",\"Deutsch\"],[\"fr\",\"Français\"],[\"es\",\"Español\"],[\"ja\",\"日本語\"],[\"zh-cn\",\"简体中文\"]]",
    "mainMaxEncryptLen": 128,
    "getDoubleClickTime": 500,
    "mainGetSoundInputs": ["Built-in Microphone", "USB Headset"],
    "mainAudioSupportLoopback": true
  },
  "options": {
    "main": {},
    "peer,987654321": {"alias": "Demo peer"},
    "local": {},
    "buildin": {},
    "cm": {}
  },
  "peers": [
    {"id": "987654321", "alias": "Demo peer", "hostname": "demo-host", "username": "demo", "platform": "Linux",
     "port_forwards": [[8080, "localhost", 80], [2222, "db", 22]]}
  ],
  "trusted_devices": [
    {"hwid": [17, 34, 51, 68, 85, 102], "age_days": 2, "id": "987654321", "name": "demo", "platform": "Linux"},
    {"hwid": [160, 11, 92, 7], "age_days": 31, "id": "456123789", "name": "Anna", "platform": "Mac OS"},
    {"hwid": [3, 141, 59, 26], "age_days": 76, "id": "741852963", "name": "Tomas", "platform": "Windows"}
  ]
})";

// The demo's recent peers after the profile's own: known to no other call, so they are offline.
constexpr std::string_view kDemoRecentPeers = R"([
  {"id": "512384907", "hostname": "Annas-MacBook-Air.local", "username": "anna", "platform": "Mac OS"},
  {"id": "741852963", "hostname": "TOMAS-PC", "username": "tomas", "platform": "Windows"}
])";

// The release page the demo's update check finds.
constexpr const char* kDemoUpdateUrl = "https://varno.example/download";

// English for the keys of the install and update pages, which have no text of their own; every
// other key translates to itself.
std::optional<std::string> demoEnglish(const std::string& key)
{
    // Built on the first lookup. A key has to match letter for letter, braces included, and
    // placeholders such as {names} come back unfilled.
    static const std::map<std::string, std::string> kEnglish = {
        {"agreement_tip", "By starting the installation, you accept the license agreement."},
        {"Install {Varno} Printer", "Install Varno Printer"},
        {"varno-update-installed-title", "Update the installed Varno"},
        {"varno-update-installed-text", "Replace the installed copy with this one and start it."},
        {"varno-installed-build", "Installed"},
        {"varno-new-build", "This copy"},
        {"varno-updating", "Updating"},
        {"varno-updating-tip", "The installed copy is being replaced; it starts when done."},
        {"varno-update-failed", "Update failed"},
        {"varno-update-declined", "The update was declined."},
        {"varno-update-error", "The installed copy could not be replaced."},
        {"varno-open-installed", "Open installed"},
        {"varno-try-again", "Try again"},
        {"{Varno} Update", "Varno Update"},
        {"{Varno}-to-update-tip", "Varno closes and starts the new version."},
        {"download-new-version-failed-tip", "The download failed. Download it from the release page or try again."},
        // The remote-desktop window's hint while the pointer is locked to the remote view.
        {"rel-mouse-exit-{Cmd+G}-tip", "Press Cmd+G to leave relative mouse mode"},
        // The port-forward window's banner.
        {"not_close_tcp_tip", "Keep this window open while you use the tunnel"},
        // The keyboard consent asked before typing into a Wayland peer.
        {"wayland-keyboard-input-disabled-tip", "Keyboard input is off"},
        {"wayland-keyboard-input-consent-tip",
         "The remote computer runs Wayland: it asks its user before it takes keys from this session."},
        {"remember-wayland-keyboard-choice-tip", "Remember my choice for this computer"},
        // The connection manager's dock bar, whose keys carry the controlling users' names.
        {"varno-controlled-by-one", "{names} controls this computer"},
        {"varno-controlled-by-many", "{names} control this computer"},
        {"varno-send-files-to", "Send files to {name}"},
        {"varno-end-session-with", "End the session with {names}"},
        // Files dropped onto a session and offered by its peer.
        {"varno-save-file", "Save {names} in your Downloads folder?"},
        {"varno-save-files", "Save {names} in your Downloads folder?"},
        {"varno-copy-failed", "{failed} of {total} files were not copied"},
        {"varno-copied-to", "Copied to {path}"},
        {"varno-received", "Received {name}"},
        {"varno-receive-failed", "{failed} of {total} files were not received"},
        {"varno-where-to-save", "Where to save {name}?"},
        // The connection manager's cards.
        {"varno-wants-control", "{name} wants to control this computer"},
        {"varno-session-ended-with", "The session with {name} has ended"},
        {"accept_and_elevate_btn_tooltip", "Accept the connection and give it administrator rights"},
        {"no_audio_input_device_tip", "No audio input device found."},
        // The home page's panels and notices.
        {"varno-devices-subtitle", "Your account's other computers"},
        {"varno-after-sign-in", "Sign in to see them here"},
        {"varno-recent", "Recent"},
        {"varno-permanent-subtitle", "People who may connect without a password"},
        {"varno-permanent-empty", "No one has permanent access yet"},
        {"varno-service-stopped", "The service is stopped: others cannot connect to this computer."},
        {"varno-no-server", "The server cannot be reached."},
        {"varno-allow-screen-recording", "Allow screen recording so others can see this screen."},
        {"varno-restart-screen-recording", "Restart Varno to use screen recording."},
        {"varno-allow-accessibility", "Allow accessibility so others can control this computer."},
        {"varno-allow-input-monitoring", "Allow input monitoring so others can type here."},
        {"varno-restart-input-monitoring", "Restart Varno to use input monitoring."},
        {"varno-install-mac-service", "Install the service so Varno accepts connections at the login screen."},
        {"varno-resend-in", "Send again in {seconds} s"},
        // The classic home of incoming-only and outgoing-only builds, its status line and the update dialog.
        {"desk_tip", "Your desktop can be accessed with this ID and password."},
        {"outgoing_only_desk_tip", "This is a customized edition: connect to other computers from here."},
        {"connecting_status", "Connecting to the network..."},
        {"not_ready_status", "Not ready. Please check your connection"},
        {"setup_server_tip", "For a faster connection, set up your own server"},
        {"id_input_tip", "You can input an ID, a direct IP, or a domain with a port."},
        {"config_screen", "Allow screen recording so that others can see this screen."},
        {"config_acc", "Allow accessibility so that others can control this computer."},
        {"config_input", "Allow input monitoring so that others can type here."},
        {"install_daemon_tip", "Install the system service so Varno starts at the login screen."},
        {"new-version-of-{Varno}-tip", "A new version of Varno is available"},
        {"Downloading {Varno}", "Downloading Varno"},
        {"logout_tip", "Are you sure you want to log out?"},
        {"varno-api-server-upgrade-tip", "Upgrade the API server to version 1.1.10 or later."},
        {"terminal-clipboard-write-tip", "A program in the remote terminal wants to copy text to your clipboard."},
        {"Continue with {GitHub}", "Continue with GitHub"},
        {"Continue with {GitLab}", "Continue with GitLab"},
        {"Continue with {Google}", "Continue with Google"},
        {"Continue with {Apple}", "Continue with Apple"},
        {"Continue with {Okta}", "Continue with Okta"},
        {"Continue with {Facebook}", "Continue with Facebook"},
        {"Continue with {Auth0}", "Continue with Auth0"},
        {"Continue with {Microsoft}", "Continue with Microsoft"},
        // The login dialogs of a connecting session.
        {"varno-wait-approval-tip", "The remote side has to accept this connection."},
        {"terminal-admin-login-tip", "Enter the name and password of an administrator account of the remote computer."},
        {"verify_tarnwick_password_tip", "Enter the connection password of the remote computer."},
        {"enter-2fa-title", "Two-factor authentication"},
        // A connecting session's boxes.
        {"relay_hint_tip", "A direct connection may not be possible. Try connecting via relay."},
        {"remote_restarting_tip", "The remote device is restarting. Close this box and connect again in a while."},
        {"rel-mouse-permission-lost-tip", "The keyboard permission was withdrawn: relative mouse mode is off."},
        {"display_is_plugged_out_msg", "The display in view was unplugged: the primary display is shown instead."},
        // The address-book tab.
        {"share_warning_tip", "The fields above are shared with everyone who can see this address book."},
        // A running session's dialogs.
        {"dont-show-again-tip", "Don't show this again"},
        {"note-at-conn-end-tip", "Ask for a note at the end of each connection"},
        {"print-incoming-job-confirm-tip", "The remote computer sent a print job. Print it on this computer?"},
        {"save-settings-tip", "Remember this choice"},
        {"screenshot-action-tip", "The screenshot is ready. Save it to a file or copy it to the clipboard."},
        {"varno-elevate-title", "Request elevation"},
        {"varno-elevate-user-hint", "DOMAIN\\user or user"},
        {"varno-elevated-tip", "A program running as administrator on the remote computer has the focus."},
        {"varno-elevated-title", "Elevated program in front"},
        {"varno-request-rights", "Request administrator rights"},
        {"varno-uac-tip", "The remote computer is asking for administrator permission (UAC)."},
        {"varno-uac-title", "Administrator permission requested"},
        {"wait_accept_uac_tip", "Waiting for the remote user to accept the administrator permission request."},
        // The settings page.
        {"varno-settings-locked", "Settings are locked"},
        {"varno-settings-locked-tip", "Unlock to change who may control this computer and how sessions are accepted."},
        {"varno-unlock", "Unlock"},
        {"enable-bot-tip", "Receive the verification codes from your messaging bot."},
        {"enable-trusted-devices-tip", "Trusted devices skip the two-factor check."},
        {"cancel-2fa-confirm-tip", "Turn two-factor authentication off?"},
        {"cancel-bot-confirm-tip", "Unlink the messaging bot?"},
        {"default_proxy_tip", "The protocol and port default to Socks5 and 1080."},
        {"enable-2fa-title", "Enable two-factor authentication"},
        {"varno-remove-password-confirm", "Remove the permanent password?"},
        {"varno-remove-password-tip", "Sessions then need the one-time password or your approval."},
        {"varno-about", "About Varno"},
        {"varno-based-on", "Based on {upstream}"},
        {"printer-{Varno}-not-installed-tip", "The Varno printer is not installed."},
        {"printer-{Varno}-ready-tip", "The Varno printer is installed and ready."},
        {"printer-requires-installed-{Varno}-client-tip", "Install Varno to print from remote computers."},
        {"printer-os-requirement-tip", "Printing from remote computers needs a newer system."},
        {"use-the-default-printer-tip", "Use the default printer"},
        {"use-the-selected-printer-tip", "Use the selected printer"},
        {"auto-print-tip", "Print incoming jobs without asking"},
        {"show_monitors_tip", "Show monitors in the toolbar"},
        {"websocket_tip", "Connect through WebSocket, for networks that only pass web traffic."},
        {"server-oss-not-support-tip", "The open-source server does not support this."},
        {"allow-insecure-tls-fallback-tip", "Fall back to unverified TLS when the certificate check fails."},
        {"disable-udp-tip", "Use TCP only."},
        {"resolution_original_tip", "Original resolution"},
        {"resolution_fit_local_tip", "Fit local resolution"},
        {"resolution_custom_tip", "Custom resolution"},
    };
    // No value tells the translate handler to give back the key itself.
    auto it = kEnglish.find(key);
    return it == kEnglish.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The demo's two-factor link; the secret is the demo's own.
constexpr std::string_view kDemo2FaLink =
    "otpauth://totp/Varno:123456789?secret=MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U&issuer=Varno";
// 24 × 60 × 60 × 1000, for turning age_days into a time in milliseconds.
constexpr std::int64_t kDayMs = 86'400'000;
// The home folder of this computer's demo user.
constexpr std::string_view kDemoHome = "/Users/demo";

std::mutex& profileMutex()
{
    // Guards only which profile is current. A Profile's own data has m_mutex, so replacing the
    // profile does not wait for an answer that is being computed.
    static std::mutex m;
    return m;
}

std::shared_ptr<Profile>& profileSlot()
{
    static std::shared_ptr<Profile> profile;
    return profile;
}

// Written beside the target, created exclusively with mode 0600, flushed and renamed over it.
bool writeAtomically(const std::filesystem::path& file, const std::string& text, std::string& fault)
{
    std::error_code ec;
    // The error code is not looked at: if the folder is still missing, the open below fails and
    // reports the reason.
    std::filesystem::create_directories(file.parent_path(), ec);
    // The hidden file, ".core_options.json.tmp" for core_options.json, lies in the target's own
    // folder, because rename can replace a file in one step only within one file system.
    const auto temp = file.parent_path() / ("." + file.filename().string() + ".tmp");
    // A temporary file left by an interrupted run would otherwise make the exclusive open fail
    // from then on.
    std::filesystem::remove(temp, ec);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fault = temp.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than offered, so the loop continues from where it stopped; a
        // call interrupted by a signal is simply repeated.
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The reason is read from errno before close and remove can overwrite it.
            fault = temp.string() + ": " + std::strerror(errno);
            ::close(fd);
            std::filesystem::remove(temp, ec);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the target's name does not move to data still waiting in
    // the system's cache. When the flush fails, the rename is skipped and the old file stays as it
    // was.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), file.c_str()) != 0) {
        fault = file.string() + ": " + std::strerror(errno);
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

// Reads a profile text into ProfileData. Faults go into errors and reading continues where it can,
// so the returned data may be partial: a caller has to look at errors before using it, as
// loadProfile does. base is the data that an "extends" of "demo" starts from; when it is null,
// that key is accepted without effect.
ProfileData parseProfile(std::string_view text, const ProfileData* base, std::vector<std::string>& errors)
{
    ProfileData data;
    // The last argument turns exceptions off; bad input yields a discarded value instead.
    const Json profile = Json::parse(text.begin(), text.end(), nullptr, false);
    if (profile.is_discarded()) {
        errors.push_back("not JSON");
        return data;
    }
    if (!profile.is_object()) {
        errors.push_back("not a JSON object");
        return data;
    }
    // Handled ahead of the loop, so that the file's own values land on top of the base wherever
    // the key stands in the text.
    if (auto extends = profile.find("extends"); extends != profile.end()) {
        if (!extends->is_string() || extends->get<std::string>() != "demo") {
            errors.push_back("extends: only \"demo\" can be extended");
        } else if (base) {
            data = *base;
        }
    }
    for (const auto& [key, value] : profile.items()) {
        if (key == "extends") {
            continue;
        }
        if (key == "answers") {
            if (!value.is_object()) {
                errors.push_back("answers is not an object");
                continue;
            }
            for (const auto& [method, answer] : value.items()) {
                // The file names methods, while answers are stored under the core's symbol, which
                // is the key Profile::answer looks up.
                const std::string_view symbol = symbolOf(method);
                const FunctionInfo* function = functionBySymbol(symbol);
                if (!function) {
                    errors.push_back("answers: the core has no function " + method);
                    continue;
                }
                // Checked against the function's result type now, so a wrongly typed answer is
                // reported at load time and not at the call.
                auto v = jsonToValue(function->result, answer);
                if (!v) {
                    errors.push_back("answers." + method + ": " + answer.dump() + " does not fit its result type");
                    continue;
                }
                // Replaces the demo's answer when the file extends the demo.
                data.answers.insert_or_assign(std::string(symbol), std::move(*v));
            }
        } else if (key == "options") {
            readScopes(value, data, errors, "options");
        } else if (key == "peers") {
            // The contains test must come before the lookup, since reading a missing key of a
            // const JSON object is undefined. The check also lets findPeer compare ids without
            // testing for them again.
            if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const Json& p) {
                    return p.is_object() && p.contains("id") && p["id"].is_string();
                })) {
                errors.push_back("peers is not a list of objects with a text id");
                continue;
            }
            // The list is replaced as a whole, unlike the options: a file that names one peer
            // drops the demo's own.
            data.peers = value;
        } else if (key == "trusted_devices") {
            if (!value.is_array() ||
                !std::all_of(value.begin(), value.end(), [](const Json& d) { return d.is_object(); })) {
                errors.push_back("trusted_devices is not a list of objects");
                continue;
            }
            // Replaced as a whole too. Only the object shape has been required; hwid and age_days
            // are tested where they are used.
            data.trustedDevices = value;
        } else {
            // An unknown key counts as a fault, so a misspelt section makes loadProfile refuse the
            // file instead of being passed over.
            errors.push_back("unknown key " + key);
        }
    }
    return data;
}

const ProfileData& demoProfile()
{
    // Parsed once, on first use. loadProfile and parseProfile copy from this shared object, so
    // changes made in a running profile do not reach it.
    static const ProfileData demo = [] {
        std::vector<std::string> errors;
        return parseProfile(kDemoProfile, nullptr, errors);
    }();
    return demo;
}

// An empty optionsFile keeps the options in memory: loadSaved then finds nothing and save returns
// at once.
Profile::Profile(std::string name, ProfileData data, std::filesystem::path optionsFile)
    : m_name(std::move(name))
    , m_data(std::move(data))
    , m_optionsFile(std::move(optionsFile))
{}

// Lays the options saved by an earlier run over the profile's own. Returns a fault text or
// nothing, and a missing file counts as nothing to load. A fault in the file leaves the profile
// untouched, because the values are gathered in a separate object first and merged only after the
// check; of several faults the first is reported.
std::optional<std::string> Profile::loadSaved()
{
    if (m_optionsFile.empty() || !std::filesystem::exists(m_optionsFile)) {
        return std::nullopt;
    }
    std::ifstream in(m_optionsFile);
    std::stringstream text;
    text << in.rdbuf();
    const Json saved = Json::parse(text.str(), nullptr, false);
    std::vector<std::string> errors;
    ProfileData read;
    if (saved.is_discarded()) {
        errors.push_back("not JSON");
    } else {
        readScopes(saved, read, errors, "options");
    }
    if (!errors.empty()) {
        return m_optionsFile.string() + ": " + errors.front();
    }
    std::lock_guard lock(m_mutex);
    for (auto& [scope, values] : read.scopes) {
        // A scope that is known but not a saved one, such as fixed, passes the reading above and
        // is dropped here. A key absent from the file keeps the profile's value.
        if (isSavedScope(scope)) {
            for (auto& [key, value] : values) {
                m_data.scopes[scope][key] = std::move(value);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> Profile::option(std::string_view scope, std::string_view key)
{
    // The value is copied out, because another thread may change the scope once the lock is
    // released. Looking up with find leaves no empty scope behind.
    std::lock_guard lock(m_mutex);
    auto s = m_data.scopes.find(scope);
    if (s == m_data.scopes.end()) {
        return std::nullopt;
    }
    auto it = s->second.find(std::string(key));
    return it == s->second.end() ? std::nullopt : std::optional(it->second);
}

void Profile::setOption(std::string_view scope, std::string_view key, std::string value)
{
    // store takes no lock of its own, as the handlers in code reach it while answer already holds
    // m_mutex. Callers from outside the class come through here.
    std::lock_guard lock(m_mutex);
    store(scope, key, std::move(value));
}

void Profile::store(std::string_view scope, std::string_view key, std::string value)
{
    // The scope is created on demand, so the first option of a peer or session needs no setup.
    auto& values = m_data.scopes[std::string(scope)];
    // The empty text is the default: the key goes.
    if (value.empty()) {
        values.erase(std::string(key));
    } else {
        values[std::string(key)] = std::move(value);
    }
    // A removal is saved like a change. Each call rewrites the file, so a handler with three
    // stores, such as mainSetSocks, writes it three times.
    if (isSavedScope(scope)) {
        save();
    }
}

// Runs with m_mutex held, from store. It writes the full content of the saved scopes, including
// values that came from the profile: setting a main option in the fresh demo also writes the alias
// "Demo peer" under "peer,987654321".
void Profile::save()
{
    if (m_optionsFile.empty()) {
        return;
    }
    Json out = Json::object();
    for (const auto& [scope, values] : m_data.scopes) {
        if (isSavedScope(scope)) {
            out[scope] = values;
        }
    }
    std::string fault;
    // A failed write leaves the new value in memory and in use; the fault is recorded and the
    // caller is not told.
    if (!writeAtomically(m_optionsFile, out.dump(2) + "\n", fault)) {
        addFault("the profile's options were not saved: " + fault);
    }
}

// Handlers come first and the profile's fixed answers second, so a handler that returns no value
// hands over to the table. No value from both means the profile has no answer. The lock is held
// throughout, which is why handlers use m_data and store directly rather than option and
// setOption.
std::optional<CoreValue> Profile::answer(const FunctionInfo& function, const RecordedCall& call,
                                         std::vector<StreamPost>& posts)
{
    std::lock_guard lock(m_mutex);
    if (auto computed = code(function.method, call, posts)) {
        return computed;
    }
    // This table is not constant: mainSaveAb and mainSaveGroup put their texts into it.
    if (auto it = m_data.answers.find(std::string_view(function.symbol)); it != m_data.answers.end()) {
        return it->second;
    }
    return std::nullopt;
}

// Computes the answers that depend on arguments or on stored state. Three places are asked in
// order: the demo peers that act on a call, the built-in demo's lists, then the map kCode. The
// small builders at the top make handlers for plain reads and writes; they differ in the scope, in
// which argument is the key and in what a missing value reads as.
std::optional<CoreValue> Profile::code(std::string_view method, const RecordedCall& call,
                                       std::vector<StreamPost>& posts)
{
    using Code = std::function<std::optional<CoreValue>(Profile&, const RecordedCall&, std::vector<StreamPost>&)>;
    // The key is the call's argument at `keyAt`, or `fixedKey` when one is given.
    auto read = [](const char* scope, std::size_t keyAt, const char* fixedKey = nullptr) -> Code {
        // Captured by value, as the handler lives on in kCode after this call; the pointers lead
        // to literals, which last as long as the process.
        return [scope, keyAt, fixedKey](Profile& p, const RecordedCall& c,
                                        std::vector<StreamPost>&) -> std::optional<CoreValue> {
            const auto& values = p.m_data.scopes[scope];
            auto it = values.find(fixedKey ? std::string(fixedKey) : argumentText(c, keyAt));
            // A missing option reads as the empty text, so a caller cannot tell it from a cleared
            // one.
            return CoreValue::text(it == values.end() ? std::string() : it->second);
        };
    };
    auto write = [](const char* scope) -> Code {
        return [scope](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
            // Argument 0 is the key and argument 1 the value; a missing or empty value removes the
            // key in store.
            p.store(scope, argumentText(c, 0), argumentText(c, 1));
            return CoreValue::null();
        };
    };
    // A session's option, none when it has no value.
    auto sessionRead = [](const char* prefix) -> Code {
        // Argument 0 is the session and argument 1 the key. Unlike read, this answers null for a
        // missing value, so the caller can tell it from a text.
        return [prefix](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
            const auto& values = p.m_data.scopes[sessionScope(prefix, c)];
            auto it = values.find(argumentText(c, 1));
            return it == values.end() ? CoreValue::null() : CoreValue::text(it->second);
        };
    };
    auto sessionWrite = [](const char* prefix) -> Code {
        return [prefix](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
            // Neither session scope is a saved one, so what is written here ends with the profile
            // object.
            p.store(sessionScope(prefix, c), argumentText(c, 1), argumentText(c, 2));
            return CoreValue::null();
        };
    };
    auto sessionSetting = [](const char* key, const char* fallback) -> Code {
        return
            [key, fallback](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                const auto& values = p.m_data.scopes[sessionScope("session,", c)];
                auto it = values.find(key);
                // The fallback applies until a value is stored, and again once an empty text has
                // removed it.
                return CoreValue::text(it == values.end() ? std::string(fallback) : it->second);
            };
    };
    auto sessionStore = [](const char* key) -> Code {
        return [key](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
            // The key is fixed by the map entry, so argument 1 is the value here and not the key.
            p.store(sessionScope("session,", c), key, argumentText(c, 1));
            return CoreValue::null();
        };
    };
    auto peerRead = [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
        // The peer's id is part of the scope name, so the same option of two peers does not mix.
        const auto& values = p.m_data.scopes["peer," + argumentText(c, 0)];
        auto it = values.find(argumentText(c, 1));
        return CoreValue::text(it == values.end() ? std::string() : it->second);
    };
    auto findPeer = [](Profile& p, const std::string& id) -> const Json* {
        for (const auto& peer : p.m_data.peers) {
            // The result points into the profile's own list, so it is used only within the
            // handler, while answer holds the lock.
            if (peer["id"] == id) {
                return &peer;
            }
        }
        return nullptr;
    };
    // Built once, on the first call, and shared by every Profile. Handlers therefore receive the
    // profile as an argument and capture only literals, numbers and findPeer, by value; a captured
    // this or a reference to a local of this call would dangle on the next one. The keys are views
    // of literals for the same reason.
    static const std::unordered_map<std::string_view, Code>
        kCode =
            {
                // The connection manager holds the demo's one incoming connection: any other count is out
                // of step.
                {"cmCheckClientsLength",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // A count of 1 answers null; 0, 2 or a missing argument answers the text "1".
                     const bool inStep = !c.arguments.empty() && c.arguments[0].integer == 1;
                     return inStep ? CoreValue::null() : CoreValue::text("1");
                 }},
                // The demo's pointer last clicked a second ago: the connection manager's buttons act.
                {"cmGetClickTime",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
                     // Milliseconds since the epoch are far below 2 to the power of 53, so the
                     // double holds them exactly.
                     return CoreValue::float64(double(now - 1000));
                 }},
                {"translate",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     if (auto english = demoEnglish(argumentText(c, 0))) {
                         return CoreValue::text(*english);
                     }
                     return CoreValue::text(argumentText(c, 0));
                 }},
                // The demo's ids carry no relay marker: the id comes back unchanged.
                {"mainHandleRelayId",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::text(argumentText(c, 0));
                 }},
                {"versionToNumber",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::int64(versionNumber(argumentText(c, 0)));
                 }},
                {"mainGetOption", read("main", 0)},
                {"mainGetOptionSync", read("main", 0)},
                {"mainSetOption", write("main")},
                {"mainGetApiServer", read("main", 0, "api-server")},
                // The core keeps the secret and the token; the options only say that they are set.
                {"mainHasValid2FaSync",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // Presence of the key is enough, since store drops a key set to the empty
                     // text.
                     return CoreValue::boolean(p.m_data.scopes["main"].count("2fa") > 0);
                 }},
                {"mainHasValidBotSync",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::boolean(p.m_data.scopes["main"].count("bot") > 0);
                 }},
                {"mainGenerate2Fa",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::text(std::string(kDemo2FaLink));
                 }},
                // Any six digits pass in the demo.
                {"mainVerify2Fa",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const std::string& code = argumentText(c, 0);
                     const bool ok = code.size() == 6 && std::all_of(code.begin(), code.end(),
                                                                     [](char ch) { return ch >= '0' && ch <= '9'; });
                     // Only success writes, so a wrong code leaves an earlier "Y" in place.
                     // "12345" is too short and "12a456" has a letter, so both answer false.
                     if (ok) {
                         p.store("main", "2fa", "Y");
                     }
                     return CoreValue::boolean(ok);
                 }},
                {"mainVerifyBot",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The argument is not looked at. The mark belongs to the main scope, so with
                     // an options file mainHasValidBotSync still answers true after the profile is
                     // loaded again.
                     p.store("main", "bot", "Y");
                     return CoreValue::text("");
                 }},
                {"mainGetTrustedDevices",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
                     Json devices = Json::array();
                     // Each device is a copy: the stored record keeps its age_days and the time is
                     // worked out afresh on each call. A device of age 2 thus stays at now −
                     // 172,800,000 ms however long the process runs.
                     for (Json device : p.m_data.trustedDevices) {
                         if (auto age = device.find("age_days"); age != device.end() && age->is_number_integer()) {
                             device["time"] = now - age->get<std::int64_t>() * kDayMs;
                             device.erase("age_days");
                         }
                         devices.push_back(std::move(device));
                     }
                     // Without devices the answer is the empty text, not "[]".
                     return CoreValue::text(devices.empty() ? std::string() : devices.dump());
                 }},
                {"mainRemoveTrustedDevices",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The argument is an array of hwid values; text that is not JSON, or not an
                     // array, removes nothing.
                     const Json removed = Json::parse(argumentText(c, 0), nullptr, false);
                     auto& devices = p.m_data.trustedDevices;
                     if (removed.is_array()) {
                         for (auto it = devices.begin(); it != devices.end();) {
                             // The hwids compare as whole JSON arrays: [[160, 11, 92, 7]] removes
                             // the demo device whose four numbers match in that order. A record
                             // without hwid is not matched.
                             const bool gone = it->contains("hwid") && std::find(removed.begin(), removed.end(),
                                                                                 (*it)["hwid"]) != removed.end();
                             // erase returns the element after the removed one, so the iterator
                             // moves on in both cases without skipping any.
                             it = gone ? devices.erase(it) : std::next(it);
                         }
                     }
                     return CoreValue::null();
                 }},
                {"mainClearTrustedDevices",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // Trusted devices are not part of the options file, so a removal or this
                     // clearing lasts until the profile is loaded again.
                     p.m_data.trustedDevices = Json::array();
                     return CoreValue::null();
                 }},
                {"mainGetOptions",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The whole scope goes out as one JSON object, so entries that other handlers
                     // keep there, such as fav and the proxy keys, are included.
                     return CoreValue::text(Json(p.m_data.scopes["main"]).dump());
                 }},
                // The proxy record: address, user name and password, none until set.
                {"mainGetSocks",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& main = p.m_data.scopes["main"];
                     // The address decides: without it the list is empty, even if a user name is
                     // stored. With it the list has three texts, empty where nothing was given.
                     if (!main.count("proxy-url")) {
                         return CoreValue::list({});
                     }
                     std::vector<CoreValue> record;
                     for (const char* key : {"proxy-url", "proxy-username", "proxy-password"}) {
                         auto it = main.find(key);
                         record.push_back(CoreValue::text(it == main.end() ? std::string() : it->second));
                     }
                     return CoreValue::list(std::move(record));
                 }},
                {"mainSetSocks",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // An empty address removes proxy-url, after which mainGetSocks answers the
                     // empty list again.
                     p.store("main", "proxy-url", argumentText(c, 0));
                     p.store("main", "proxy-username", argumentText(c, 1));
                     p.store("main", "proxy-password", argumentText(c, 2));
                     return CoreValue::null();
                 }},
                // An address with white space, or a port that is not 1 to 65535, is refused.
                {"mainTestIfValidServer",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const std::string& server = argumentText(c, 0);
                     // The port is what follows the last colon: "host:21116" gives 21116. With
                     // "[::1]" the last colon lies before the bracket and counts as no port, while
                     // "[::1]:80" gives 80.
                     auto colon = server.rfind(':');
                     // An IPv6 literal's colons are no port.
                     if (const auto bracket = server.rfind(']'); bracket != std::string::npos && colon < bracket) {
                         colon = std::string::npos;
                     }
                     const std::string port = colon == std::string::npos ? "" : server.substr(colon + 1);
                     int number = 0;
                     // end shows where the parse stopped and fault reports overflow or a missing
                     // number. "host:80x" is refused because end is not the end of the text,
                     // "host:" because there is no digit, and "host:70000" by the range test.
                     const auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), number);
                     const bool badPort =
                         colon != std::string::npos &&
                         (fault != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535);
                     // Tested on the full text, so a space or tab is refused in the address as
                     // well as in the port.
                     const bool blank = server.find_first_of(" \t") != std::string::npos;
                     return CoreValue::text(badPort || blank ? "Invalid server address" : "");
                 }},
                {"mainGetLocalOption", read("local", 0)},
                {"mainSetLocalOption", write("local")},
                {"getLocalUiOption", read("local_ui", 0)},
                {"setLocalUiOption", write("local_ui")},
                // The local keyboard layout type is the local option "kb_layout_type".
                {"getLocalKbLayoutType", read("local", 0, "kb_layout_type")},
                {"setLocalKbLayoutType",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // write("local") would take argument 0 as the key; here argument 0 is the
                     // value and the key is fixed.
                     p.store("local", "kb_layout_type", argumentText(c, 0));
                     return CoreValue::null();
                 }},
                // The voice call's input device: the local option "voice-call-input" for the
                // controlling side, the connection manager's "voice-call-input" for the other.
                {"getVoiceCallInputDevice",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // A missing argument counts as the controlling side, whose scope is local.
                     const bool isCm = !c.arguments.empty() && c.arguments[0].integer != 0;
                     const auto& values = p.m_data.scopes[isCm ? "cm" : "local"];
                     auto it = values.find("voice-call-input");
                     return CoreValue::text(it == values.end() ? std::string() : it->second);
                 }},
                {"setVoiceCallInputDevice",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const bool isCm = !c.arguments.empty() && c.arguments[0].integer != 0;
                     // The two sides differ in how long the choice lasts: local is a saved scope
                     // and cm is not.
                     p.store(isCm ? "cm" : "local", "voice-call-input", argumentText(c, 1));
                     return CoreValue::null();
                 }},
                {"mainGetUserDefaultOption", read("user_default", 0)},
                {"mainSetUserDefaultOption", write("user_default")},
                {"mainGetBuildinOption", read("buildin", 0)},
                {"cmGetConfig", read("cm", 0)},
                {"mainIsOptionFixed",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& fixed = p.m_data.scopes["fixed"];
                     auto it = fixed.find(argumentText(c, 0));
                     // Only the exact text "Y" fixes an option; another value in the fixed scope
                     // leaves it free.
                     return CoreValue::boolean(it != fixed.end() && it->second == "Y");
                 }},
                {"mainGetPeerOption", peerRead},
                {"mainGetPeerOptionSync", peerRead},
                {"mainSetPeerOption",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The arguments are peer id, key and value. The peer scopes are saved, so the
                     // option outlives the process when there is an options file.
                     p.store("peer," + argumentText(c, 0), argumentText(c, 1), argumentText(c, 2));
                     return CoreValue::null();
                 }},
                // The per-peer UI options (saved window frames) have a store of their own.
                {"mainGetPeerUiOptionSync",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& values = p.m_data.scopes["peer_ui," + argumentText(c, 0)];
                     auto it = values.find(argumentText(c, 1));
                     return CoreValue::text(it == values.end() ? std::string() : it->second);
                 }},
                {"mainSetPeerUiOptionSync",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The prefix of its own keeps a UI key from clashing with a peer option of
                     // the same name; both kinds of scope are saved.
                     p.store("peer_ui," + argumentText(c, 0), argumentText(c, 1), argumentText(c, 2));
                     return CoreValue::null();
                 }},
                {"sessionGetOption", sessionRead("session,")},
                {"sessionGetPeerOption",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // Reads the same scope as sessionGetOption but gives the empty text for a
                     // missing key, where that one gives null.
                     const auto& values = p.m_data.scopes[sessionScope("session,", c)];
                     auto it = values.find(argumentText(c, 1));
                     return CoreValue::text(it == values.end() ? std::string() : it->second);
                 }},
                {"sessionPeerOption", sessionWrite("session,")},
                {"sessionGetUiOption", sessionRead("session_ui,")},
                {"sessionSetUiOption", sessionWrite("session_ui,")},
                // A session's view style and image quality, "adaptive" and "balanced" until the bar sets them.
                {"sessionGetViewStyle", sessionSetting("view_style", "adaptive")},
                {"sessionSetViewStyle", sessionStore("view_style")},
                {"sessionGetImageQuality", sessionSetting("image_quality", "balanced")},
                // The scroll style and the edge-scroll band: "scrollauto" until set, no band of its own.
                {"sessionGetScrollStyle", sessionSetting("scroll_style", "scrollauto")},
                {"sessionSetScrollStyle", sessionStore("scroll_style")},
                {"sessionGetEdgeScrollEdgeThickness",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& values = p.m_data.scopes[sessionScope("session,", c)];
                     auto it = values.find("edge_scroll_edge_thickness");
                     // Options are kept as texts, so the number is parsed back. A missing key, a
                     // text that does not start with a number and an overflow answer null; only
                     // the error code is tested, so characters after the number are ignored.
                     std::int32_t thickness = 0;
                     if (it == values.end() ||
                         std::from_chars(it->second.data(), it->second.data() + it->second.size(), thickness).ec !=
                             std::errc()) {
                         return CoreValue::null();
                     }
                     return CoreValue::int32(thickness);
                 }},
                {"sessionSetEdgeScrollEdgeThickness",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // Stored as decimal text: 0 becomes "0", which is not empty and so remains a
                     // set value instead of removing the key.
                     p.store(sessionScope("session,", c), "edge_scroll_edge_thickness",
                             std::to_string(c.arguments.size() > 1 ? c.arguments[1].integer : 0));
                     return CoreValue::null();
                 }},
                {"sessionSetImageQuality", sessionStore("image_quality")},
                {"sessionGetToggleOption",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // A toggle is on when its key is present, whatever the value, so a profile
                     // can switch one on by naming it.
                     return CoreValue::boolean(p.m_data.scopes[sessionScope("toggle,", c)].count(argumentText(c, 1)) >
                                               0);
                 }},
                {"sessionGetToggleOptionSync",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::boolean(p.m_data.scopes[sessionScope("toggle,", c)].count(argumentText(c, 1)) >
                                               0);
                 }},
                {"sessionToggleOption",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto scope = sessionScope("toggle,", c);
                     // On a toggle that is off, the first call stores "Y" and the next one the
                     // empty text, which removes the key. The state must be read before store
                     // changes it.
                     const bool on = p.m_data.scopes[scope].count(argumentText(c, 1)) > 0;
                     p.store(scope, argumentText(c, 1), on ? "" : "Y");
                     return CoreValue::null();
                 }},
                // The input source is the local option "input-source"; the table has the first one.
                {"mainGetInputSource",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& local = p.m_data.scopes["local"];
                     auto it = local.find("input-source");
                     // No value, rather than null, sends answer on to the profile's table, where
                     // the demo has "Input source 1".
                     return it == local.end() ? std::nullopt : std::optional(CoreValue::text(it->second));
                 }},
                {"mainSetInputSource",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The source is argument 1, not argument 0 as in the write builder.
                     p.store("local", "input-source", argumentText(c, 1));
                     return CoreValue::null();
                 }},
                // Only the main window changes the theme; every other window follows through its stream.
                {"mainChangeTheme",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     // Queued for the caller instead of sent, as the profile's lock is held here.
                     // dark is passed on as the text it came in.
                     out.push_back({StreamPost::To::AllBut, "main",
                                    Json{{"name", "theme"}, {"dark", argumentText(c, 0)}}.dump()});
                     return CoreValue::null();
                 }},
                // The update check answers on the main window's stream, as the core's does when it is done.
                {"mainGetSoftwareUpdateUrl",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     // The call itself answers null, so the address reaches the window only
                     // through this event.
                     out.push_back({StreamPost::To::Argument, "main",
                                    Json{{"name", "check_software_update_finish"}, {"url", kDemoUpdateUrl}}.dump()});
                     return CoreValue::null();
                 }},
                {"mainPeerExists",
                 [findPeer](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::boolean(findPeer(p, argumentText(c, 0)) != nullptr);
                 }},
                // The demo keeps each peer's forwarding rules in its stored record, as the core does: a
                // rule replaces the one on the same local port.
                {"sessionAddPortForward",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // demoRulesWithout has already dropped a rule on the same local port, so the
                     // new one goes to the end: adding 8080 to the demo's rules leaves 2222 first
                     // and 8080 second. A session without a demo peer, or whose peer has no
                     // record, changes nothing.
                     if (Json* rules = demoRulesWithout(p.m_data.peers, c)) {
                         const auto remote = c.arguments[3].integer;
                         rules->push_back(Json::array({c.arguments[1].integer, argumentText(c, 2), remote}));
                     }
                     return CoreValue::null();
                 }},
                {"sessionRemovePortForward",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     (void)demoRulesWithout(p.m_data.peers, c);
                     // Taking the rule out was the whole effect, so the returned rules are not
                     // needed.
                     return CoreValue::null();
                 }},
                {"mainGetPeerSync",
                 [findPeer](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // An unknown id answers the empty text, not an empty object.
                     const Json* peer = findPeer(p, argumentText(c, 0));
                     if (!peer) {
                         return CoreValue::text(std::string());
                     }
                     // The stored record carries the peer's facts under "info", as the core's does.
                     Json record = *peer;
                     // A record that brings its own info keeps it. Otherwise the facts that are
                     // present are copied: the demo's peer gets hostname demo-host, username demo
                     // and platform Linux, and still has them at the top level too.
                     if (!record.contains("info")) {
                         Json info = Json::object();
                         for (const char* key : {"hostname", "username", "platform"}) {
                             if (record.contains(key)) {
                                 info[key] = record[key];
                             }
                         }
                         record["info"] = info;
                     }
                     return CoreValue::text(record.dump());
                 }},
                // Texture keys unique across the windows of the process, counted from 1.
                {"getNextTextureKey",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // fetch_add returns the value before the addition, so the first key is 1. The
                     // counter is atomic because two Profile objects have separate locks but share
                     // it, and loading another profile does not reset it.
                     static std::atomic<std::int32_t> nextKey{1};
                     return CoreValue::int32(nextKey.fetch_add(1));
                 }},
                {"mainGetUseTextureRender",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::boolean(demoTextures());
                 }},
                // Job ids unique across the windows of the process, as the core hands them out.
                {"mainGetCommonSync",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The first id handed out is "101"; a call with another key does not use one
                     // up.
                     static std::atomic<std::int32_t> nextJobId{101};
                     // The printer driver can be installed here and is not yet.
                     if (argumentText(c, 0) == "is-support-printer-driver") {
                         return CoreValue::text("true");
                     }
                     if (argumentText(c, 0) != "transfer-job-id") {
                         return CoreValue::text(std::string());
                     }
                     return CoreValue::text(std::to_string(nextJobId.fetch_add(1)));
                 }},
                {"mainGetHomeDir",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::text(std::string(kDemoHome));
                 }},
                // The session's demo peer answers each chat message.
                {"sessionSendChat",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The peer knows its session by the text form, so the id bytes are converted
                     // first, as for the session scopes.
                     answerDemoChat(sessionText(argumentText(c, 0)));
                     return CoreValue::null();
                 }},
                // The session's demo peer hears each mouse message (logged at debug).
                {"sessionSendMouse",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     hearDemoMouse(sessionText(argumentText(c, 0)), argumentText(c, 1));
                     return CoreValue::null();
                 }},
                // Touch and pinch messages reach the peer as mouse messages do.
                {"sessionSendPointer",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     hearDemoMouse(sessionText(argumentText(c, 0)), argumentText(c, 1));
                     return CoreValue::null();
                 }},
                // The session's trackpad speed in percent, none until one is stored.
                {"sessionGetTrackpadSpeed",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& values = p.m_data.scopes[sessionScope("session,", c)];
                     auto it = values.find("trackpad-speed");
                     std::int32_t speed = 0;
                     // As with the edge thickness, a stored text without a leading number reads as
                     // null and not as 0.
                     if (it == values.end() ||
                         std::from_chars(it->second.data(), it->second.data() + it->second.size(), speed).ec !=
                             std::errc()) {
                         return CoreValue::null();
                     }
                     return CoreValue::int32(speed);
                 }},
                {"sessionSetTrackpadSpeed",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // A missing speed is stored as 0, which then reads back as 0 and not as null.
                     const std::int64_t speed = c.arguments.size() > 1 ? c.arguments[1].integer : 0;
                     p.store(sessionScope("session,", c), "trackpad-speed", std::to_string(speed));
                     return CoreValue::null();
                 }},
                // The demo has no pointer of its own to move back: every move-back succeeds.
                {"mainSetCursorPosition",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::boolean(true);
                 }},
                {"sessionGetPlatform",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // Argument 1 chooses the side: non-zero is the demo peer, zero or missing is
                     // this computer.
                     const bool isRemote = c.arguments.size() > 1 && c.arguments[1].integer != 0;
                     return CoreValue::text(isRemote ? "Linux" : "Mac OS");
                 }},
                // A small home folder for any path read on this computer; the empty path is the home.
                {"sessionReadLocalDirSync",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& path = argumentText(c, 1);
                     Json entries = Json::array();
                     const std::pair<const char*, std::int64_t> kEntries[] = {{"Desktop", 1},     {"Documents", 1},
                                                                              {"Downloads", 1},   {"notes.txt", 4},
                                                                              {"holiday.jpg", 4}, {"report.pdf", 4}};
                     // The running size grows sevenfold per entry, so notes.txt, the fourth, gets
                     // 1843 × 343 = 632149 and a modified_time of 1767000000 − 632149 =
                     // 1766367851.
                     std::int64_t size = 1843;
                     for (const auto& [name, kind] : kEntries) {
                         entries.push_back(Json{{"entry_type", kind},
                                                {"modified_time", 1767000000 - size},
                                                {"name", name},
                                                {"size", kind == 1 ? 0 : size}});
                         size *= 7;
                     }
                     // This listing is the call's own answer, where the remote one goes out as an
                     // event.
                     return CoreValue::text(Json{
                         {"id", 0},
                         {"path", path.empty() ? std::string(kDemoHome) : path},
                         {"entries", entries}}.dump());
                 }},
                // The demo peer's home folder, answered as the session's file_dir event at the demo peer's
                // next tick; the empty path is the home.
                {"sessionReadRemoteDir",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // The result is dropped: for a session without a peer no event is queued, and
                     // the call answers null all the same.
                     queueDemoSessionEvent(sessionText(argumentText(c, 0)), demoRemoteDirEvent(argumentText(c, 1)));
                     return CoreValue::null();
                 }},
                // The session's demo peer answers a screenshot request and saves its frame.
                {"sessionTakeScreenshot",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     takeDemoScreenshot(sessionText(argumentText(c, 0)));
                     return CoreValue::null();
                 }},
                {"sessionHandleScreenshot",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const std::string& action = argumentText(c, 1);
                     // "0:/tmp/shot.png" saves to /tmp/shot.png: the first two characters select
                     // saving and the rest is the path. Another action answers the empty text,
                     // which is also what a successful save gives.
                     if (!action.starts_with("0:")) {
                         return CoreValue::text("");
                     }
                     return CoreValue::text(saveDemoScreenshot(sessionText(argumentText(c, 0)), action.substr(2)));
                 }},
                {"sessionReadLocalEmptyDirsRecursiveSync",
                 [](Profile&, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     return CoreValue::text("[]");
                 }},
                // Real requests while the HTTP engine is on; scripted answers otherwise.
                {"mainHttpRequest",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     if (!http::enabled()) {
                         // No value hands over to the fixed answers, so a profile file can script
                         // this call.
                         return std::nullopt;
                     }
                     const auto& body = c.arguments.at(2);
                     // start only queues the request, so the profile's lock is not held during the
                     // transfer. A null body means none at all, while an empty text is still sent
                     // as a body of length 0.
                     http::start(argumentText(c, 0), argumentText(c, 1),
                                 body.isNull ? std::nullopt : std::optional<std::string>(body.bytes),
                                 argumentText(c, 3));
                     return CoreValue::null();
                 }},
                {"mainGetHttpStatus",
                 [](Profile&, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     if (!http::enabled()) {
                         return std::nullopt;
                     }
                     // Reading the status uses up a finished request: the final JSON comes once,
                     // and the next call for the same URL answers null unless the request was
                     // started again.
                     auto status = http::status(argumentText(c, 0));
                     return status ? CoreValue::text(*status) : CoreValue::null();
                 }},
                // The recent peers with their aliases from the peer options only, so a rename, and a cleared
                // alias, lasts.
                {"mainLoadRecentPeersForAb",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     Json peers = Json::array();
                     // Worked on as a copy, so that the extra peers do not pile up in the
                     // profile's own list with each call.
                     Json all = p.m_data.peers;
                     for (auto& extra : Json::parse(kDemoRecentPeers)) {
                         all.push_back(std::move(extra));
                     }
                     for (const auto& peer : all) {
                         if (!peer.is_object() || !peer.contains("id") || !peer["id"].is_string()) {
                             continue;
                         }
                         const auto& values = p.m_data.scopes["peer," + peer["id"].get<std::string>()];
                         auto it = values.find("alias");
                         Json shown = peer;
                         // Overwrites an alias from the record too: the peer option alone decides,
                         // and without one the alias shown is empty.
                         shown["alias"] = it == values.end() ? std::string() : it->second;
                         peers.push_back(std::move(shown));
                     }
                     return CoreValue::text(peers.dump());
                 }},
                // The address-book cache: the last saved text is what a load answers, until a clear.
                {"mainSaveAb",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const std::string load(symbolOf("mainLoadAb"));
                     // Goes into the table of fixed answers under mainLoadAb. That method has no
                     // handler in this map, so answer finds the text there. It is kept in memory
                     // only and ends with the profile object.
                     p.m_data.answers.insert_or_assign(load, CoreValue::text(argumentText(c, 0)));
                     return CoreValue::null();
                 }},
                {"mainClearAb",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // This also takes away an answer the profile file gave for mainLoadAb;
                     // afterwards the profile has none until the next save.
                     p.m_data.answers.erase(std::string(symbolOf("mainLoadAb")));
                     return CoreValue::null();
                 }},
                // The group cache, kept as the address-book cache is.
                {"mainSaveGroup",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const std::string load(symbolOf("mainLoadGroup"));
                     // Replaces what an earlier save, or the profile file, gave as the answer for
                     // mainLoadGroup.
                     p.m_data.answers.insert_or_assign(load, CoreValue::text(argumentText(c, 0)));
                     return CoreValue::null();
                 }},
                {"mainClearGroup",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     p.m_data.answers.erase(std::string(symbolOf("mainLoadGroup")));
                     return CoreValue::null();
                 }},
                {"mainSetPeerAlias",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     // This is the option that mainGetPeerOption reads and
                     // mainLoadRecentPeersForAb shows; an empty alias removes it.
                     p.store("peer," + argumentText(c, 0), "alias", argumentText(c, 1));
                     return CoreValue::null();
                 }},
                // The favourites: the demo's own peers until a list is stored, then that list (JSON, under
                // the main option "fav").
                {"mainGetFav",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& main = p.m_data.scopes["main"];
                     auto it = main.find("fav");
                     std::vector<CoreValue> ids;
                     // A list emptied through mainStoreFav is stored as "[]", which is not an
                     // empty text, so it stays empty. Only when the option is absent do the
                     // profile's peers stand in.
                     if (it == main.end()) {
                         for (const auto& peer : p.m_data.peers) {
                             if (peer.contains("id") && peer["id"].is_string()) {
                                 ids.push_back(CoreValue::text(peer["id"].get<std::string>()));
                             }
                         }
                         return CoreValue::list(std::move(ids));
                     }
                     const Json stored = Json::parse(it->second, nullptr, false);
                     // Stored text that is not a JSON array counts as an empty list, and entries
                     // that are not texts are skipped.
                     for (const auto& id : stored.is_array() ? stored : Json::array()) {
                         if (id.is_string()) {
                             ids.push_back(CoreValue::text(id.get<std::string>()));
                         }
                     }
                     return CoreValue::list(std::move(ids));
                 }},
                {"mainStoreFav",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const Json ids = c.arguments.empty() ? Json::array() : Json(c.arguments[0].texts);
                     p.store("main", "fav", ids.dump());
                     return CoreValue::null();
                 }},
                // A remembered password is the peer option "password"; forgetting it clears the option.
                {"mainPeerHasPassword",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     const auto& values = p.m_data.scopes["peer," + argumentText(c, 0)];
                     // store drops empty values, so after mainForgetPassword the key is gone and
                     // this answers false.
                     return CoreValue::boolean(values.contains("password"));
                 }},
                {"mainForgetPassword",
                 [](Profile& p, const RecordedCall& c, std::vector<StreamPost>&) -> std::optional<CoreValue> {
                     p.store("peer," + argumentText(c, 0), "password", "");
                     return CoreValue::null();
                 }},
                {"mainLoadRecentPeers",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     // Reached for profile files only: under the name "demo", demoPeerListCall has
                     // answered before the map is asked. The same holds for the next two lists and
                     // for queryOnlines.
                     out.push_back({StreamPost::To::Argument, "main",
                                    Json{{"name", "load_recent_peers"}, {"peers", p.m_data.peers.dump()}}.dump()});
                     return CoreValue::null();
                 }},
                // The demo's peers are its favourites and its LAN too.
                {"mainLoadFavPeers",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     out.push_back({StreamPost::To::Argument, "main",
                                    Json{{"name", "load_fav_peers"}, {"peers", p.m_data.peers.dump()}}.dump()});
                     return CoreValue::null();
                 }},
                {"mainLoadLanPeers",
                 [](Profile& p, const RecordedCall&, std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     out.push_back({StreamPost::To::Argument, "main",
                                    Json{{"name", "load_lan_peers"}, {"peers", p.m_data.peers.dump()}}.dump()});
                     return CoreValue::null();
                 }},
                // The demo's own peers are online, every other id offline.
                {"queryOnlines",
                 [findPeer](Profile& p, const RecordedCall& c,
                            std::vector<StreamPost>& out) -> std::optional<CoreValue> {
                     std::string onlines;
                     std::string offlines;
                     for (const auto& id : c.arguments.empty() ? std::vector<std::string>{} : c.arguments[0].texts) {
                         std::string& into = findPeer(p, id) ? onlines : offlines;
                         // The comma is added only when the text already holds an id: "1" then "2"
                         // gives "1,2", and no ids at all give two empty texts.
                         into += (into.empty() ? "" : ",") + id;
                     }
                     out.push_back(
                         {StreamPost::To::Argument, "main",
                          Json{{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", offlines}}
                              .dump()});
                     return CoreValue::null();
                 }},
            };
    // The demo peers behind some ids hear the session's login and reconnect calls.
    if (hearDemoPeerCall(method, call)) {
        // Asked ahead of the map and the fixed answers, so for these peers the reaction comes as
        // events on the next tick and the call itself gives null.
        return CoreValue::null();
    }
    // The built-in demo's lists for the peer views; a profile file lists its own peers only.
    if (m_name == "demo") {
        // Asked before the map, whose entries for the same methods would list the profile's peers
        // alone.
        if (auto listed = demoPeerListCall(method, call, m_data.peers, posts)) {
            return listed;
        }
    }
    auto it = kCode.find(method);
    if (it == kCode.end()) {
        // Having no handler is the normal case for a method with a fixed answer; answer looks
        // there next.
        return std::nullopt;
    }
    return it->second(*this, call, posts);
}

std::shared_ptr<Profile> currentProfile()
{
    // Returns a shared owner, so a call in progress keeps its profile alive when another one is
    // loaded meanwhile.
    std::lock_guard lock(profileMutex());
    return profileSlot();
}

void setCurrentProfile(std::shared_ptr<Profile> profile)
{
    std::lock_guard lock(profileMutex());
    profileSlot() = std::move(profile);
}

// Reads a JSON text as the result of the named core function, by the same rules as a profile's
// answers. There is no value for an unknown symbol, for text that is not JSON and for a value that
// does not fit, and the caller cannot tell these apart.
std::optional<CoreValue> valueFromJson(std::string_view symbol, std::string_view json)
{
    const FunctionInfo* function = functionBySymbol(symbol);
    const Json value = Json::parse(json.begin(), json.end(), nullptr, false);
    if (!function || value.is_discarded()) {
        return std::nullopt;
    }
    return jsonToValue(function->result, value);
}

// Loads a profile by the name "demo" or by file path and makes it current. A fault in the file
// also takes away the profile in use, with the reasons left in profileErrors and false as the
// result. A fault in the saved options alone does not refuse the profile: the result is then true,
// with one entry in profileErrors.
bool loadProfile(std::string_view profile, const std::filesystem::path& home)
{
    std::vector<std::string> errors;
    ProfileData data;
    const std::string name(profile);
    if (name == "demo") {
        data = demoProfile();
    } else {
        std::ifstream in{std::filesystem::path(name)};
        if (!in) {
            errors.push_back("cannot be read");
        } else {
            std::stringstream text;
            text << in.rdbuf();
            // The demo is passed as the base, but its data is used only if the file asks for it
            // with extends.
            data = parseProfile(text.str(), &demoProfile(), errors);
        }
    }
    auto& s = state();
    if (!errors.empty()) {
        // Refused whole: the core answers empty values, as without a profile.
        setCurrentProfile(nullptr);
        // Taken after setCurrentProfile has released its own lock, so the two are not held
        // together and their order cannot cause a deadlock.
        std::lock_guard lock(s.mutex);
        s.profileErrors.clear();
        for (const auto& e : errors) {
            s.profileErrors.push_back(name + ": " + e);
        }
        // All faults are in profileErrors; the log line carries the first one only.
        std::fprintf(stderr, "stand-in core: profile %s not loaded: %s\n", name.c_str(), errors.front().c_str());
        return false;
    }
    // An empty home gives an empty path, and the options then stay in memory. Otherwise the file
    // is the same for each profile loaded with that home, so options saved under one show up under
    // another.
    auto loaded = std::make_shared<Profile>(name, std::move(data),
                                            home.empty() ? std::filesystem::path()
                                                         : home / ".config" / "Varno" / "core_options.json");
    // Merged before the profile becomes current, so no caller can see it without its saved
    // options.
    auto savedFault = loaded->loadSaved();
    setCurrentProfile(std::move(loaded));
    // The demo's account requests reach real servers.
    setHttpEngine(name == "demo");
    std::lock_guard lock(s.mutex);
    // Cleared on success too, so the faults of an earlier attempt do not linger.
    s.profileErrors.clear();
    if (savedFault) {
        // The profile stands; only the saved options are left out.
        s.profileErrors.push_back(*savedFault);
        std::fprintf(stderr, "stand-in core: saved options not read: %s\n", savedFault->c_str());
    }
    return true;
}

std::vector<std::string> profileErrors()
{
    auto& s = state();
    // The list is returned as a copy, since another load may change it once the lock is gone.
    std::lock_guard lock(s.mutex);
    return s.profileErrors;
}

std::string profileName()
{
    auto profile = currentProfile();
    // The empty text means that no profile is loaded. The local pointer keeps the object alive
    // while its name is read.
    return profile ? profile->name() : std::string();
}

std::optional<std::string> profileOption(std::string_view scope, std::string_view key)
{
    auto profile = currentProfile();
    // No value covers three cases: no profile, no such scope and no such key.
    return profile ? profile->option(scope, key) : std::nullopt;
}

void setProfileOption(std::string_view scope, std::string_view key, std::string value)
{
    // Without a profile the value is dropped, as there is nowhere to keep it. With one, an empty
    // value removes the option, as it does for the handlers.
    if (auto profile = currentProfile()) {
        profile->setOption(scope, key, std::move(value));
    }
}

} // namespace standin_core
