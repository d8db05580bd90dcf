/*
 * Forms the values of the root shell script, checks them against their exact forms and fills them
 * into the embedded template. make_update_script_values only joins strings and refuses nothing.
 * render_update_script validates before it fills, so a struct changed by hand after it was made is
 * still checked. Validation goes from parts to wholes: root, application name and staging
 * directory come first, then the labels, then the paths rebuilt from them.
 */
#include "update_script.h"

#include "update_script_template.h"

#include <algorithm>
#include <array>
#include <utility>

namespace libtarnwick::updater {
namespace {

// Matched after the system root has been cut off. It has to agree with kStagingDirPrefix, or a
// directory made from that prefix would be refused.
constexpr std::string_view kStagingPrefix = "/tmp/.tarnwickupdate-root-";
// Equals the number of X that mktemp_template appends.
constexpr std::size_t kMktempSuffix = 6;

bool is_ascii_alnum(char c)
{
    // Explicit ranges do not depend on the locale, and a negative char simply matches none of
    // them, whereas std::isalnum is undefined for it.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool has_control_char(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
        // without this cast, so a UTF-8 path would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// An absolute path of plain components: no empty, "." or ".." component, no trailing "/".
bool is_plain_absolute_path(std::string_view path)
{
    // The length test refuses "" and also "/" alone.
    if (path.size() < 2 || path.front() != '/' || has_control_char(path)) {
        return false;
    }
    std::size_t start = 1;
    // The "<=" catches a trailing slash: for "/tmp/" start becomes 5, equal to the size, and the
    // extra round finds an empty component. For "/tmp" start also becomes 5, past the size of 4,
    // and the loop ends.
    while (start <= path.size()) {
        // npos is the largest size_t, so min turns "no further slash" into the end of the text.
        const auto end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool is_system_root(std::string_view root)
{
    // The root is put in front of paths that begin with "/", so the real root is written as "" and
    // not as "/".
    return root.empty() || is_plain_absolute_path(root);
}

bool is_tool_path(std::string_view path)
{
    // Splits at ":" and checks the pieces one by one. An empty piece, as in "/usr/bin::/bin" or
    // after a trailing ":", fails the path check; a shell would take it as the current directory.
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find(':', start), path.size());
        if (!is_plain_absolute_path(path.substr(start, end - start))) {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

bool is_staging_dir(std::string_view root, std::string_view dir)
{
    // The exact length is settled first, so that exactly six characters are left for the last
    // test. With an empty root that is 26 + 6 = 32.
    if (dir.size() != root.size() + kStagingPrefix.size() + kMktempSuffix || !dir.starts_with(root)) {
        return false;
    }
    dir.remove_prefix(root.size());
    if (!dir.starts_with(kStagingPrefix)) {
        return false;
    }
    dir.remove_prefix(kStagingPrefix.size());
    // Letters and digits only, so the suffix cannot hold a slash that would lead to a deeper
    // directory.
    return std::all_of(dir.begin(), dir.end(), is_ascii_alnum);
}

// base + suffix, with base = organisation prefix + "." + application name.
bool is_label(std::string_view label, std::string_view suffix, std::string_view app_name)
{
    // For "com.varn.Tarnwick_server" the suffix "_server" goes first, then the tail ".Tarnwick",
    // which leaves the prefix "com.varn".
    if (!label.ends_with(suffix)) {
        return false;
    }
    label.remove_suffix(suffix.size());
    const std::string tail = "." + std::string(app_name);
    // The "<=" demands at least one character before the tail, so ".Tarnwick" alone is refused.
    if (label.size() <= tail.size() || !label.ends_with(tail)) {
        return false;
    }
    // is_safe_app_name also refuses an empty text, so front() has a character to read. A leading
    // "-" is refused because a command could take such a label for an option.
    const auto prefix = label.substr(0, label.size() - tail.size());
    // The organisation prefix keeps to the application name's charset.
    return is_safe_app_name(prefix) && prefix.front() != '-';
}

// The label must already have passed is_label with this suffix; on a shorter label the subtraction
// would wrap around.
std::string label_base(std::string_view label, std::string_view suffix)
{
    return std::string(label.substr(0, label.size() - suffix.size()));
}

// Puts a space between the numbers but none at the ends: {0, 501} becomes "0 501".
std::string join_uids(const std::vector<std::uint32_t>& uids)
{
    std::string out;
    for (const auto uid : uids) {
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(uid);
    }
    return out;
}

qel_common::Result<void> unsafe(std::string_view name)
{
    return qel_common::make_error(qel_common::ErrorKind::InvalidInput,
                                  "[root-update] unsafe update script value: " + std::string(name));
}

// The template's placeholders, each filled with its quoted value.
std::vector<std::pair<std::string_view, std::string>> placeholders(const UpdateScriptValues& v)
{
    // The names have to match the text between the "@" signs in the template. The values are
    // copies, so the result does not depend on the struct's lifetime.
    return {
        {"TOOL_PATH", v.tool_path},
        {"SYSTEM_ROOT", v.system_root},
        {"AGENT_PLIST", v.agent_plist},
        {"GUI_UIDS", join_uids(v.gui_uids)},
        {"AGENT_LABEL", v.agent_label},
        {"APP_NAME", v.app_name},
        {"DAEMON_LABEL", v.daemon_label},
        {"DAEMON_PLIST", v.daemon_plist},
        {"STAGING_DIR", v.staging_dir},
        {"APP_BUNDLE", v.app_bundle},
        {"DAEMON_PLIST_BACKUP", v.daemon_plist_backup},
        {"AGENT_PLIST_BACKUP", v.agent_plist_backup},
        {"EXTRACTED_BUNDLE", v.extracted_bundle},
    };
}

} // namespace

bool is_safe_app_name(std::string_view name)
{
    // all_of is true for an empty range, hence the separate test.
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

UpdateScriptValues make_update_script_values(std::string_view app_name, std::string_view label_base,
                                             std::string_view staging_dir, std::vector<std::uint32_t> gui_uids,
                                             std::string_view system_root, std::string_view tool_path)
{
    // Owned copies, since "+" does not join a std::string and a string_view before C++26.
    const std::string root(system_root);
    const std::string base(label_base);
    const std::string app(app_name);
    const std::string staging(staging_dir);
    UpdateScriptValues values;
    values.agent_label = base + "_server";
    values.daemon_label = base + "_service";
    values.agent_plist = root + "/Library/LaunchAgents/" + values.agent_label + ".plist";
    values.daemon_plist = root + "/Library/LaunchDaemons/" + values.daemon_label + ".plist";
    values.gui_uids = std::move(gui_uids);
    values.app_name = app;
    values.staging_dir = staging;
    values.app_bundle = root + "/Applications/" + app + ".app";
    values.daemon_plist_backup = staging + "/daemon_plist.bak";
    values.agent_plist_backup = staging + "/agent_plist.bak";
    values.extracted_bundle = staging + "/" + app + ".app";
    values.system_root = root;
    values.tool_path = std::string(tool_path);
    return values;
}

qel_common::Result<void> validate_update_script_values(const UpdateScriptValues& v)
{
    // Comes before the staging check, which uses the root as its prefix.
    if (!is_system_root(v.system_root)) {
        return unsafe("system root");
    }
    if (!is_tool_path(v.tool_path)) {
        return unsafe("tool search path");
    }
    if (!is_safe_app_name(v.app_name)) {
        return unsafe("application name");
    }
    if (!is_staging_dir(v.system_root, v.staging_dir)) {
        return unsafe("staging directory");
    }
    if (v.gui_uids.empty()) {
        return unsafe("GUI uid list");
    }
    if (!is_label(v.agent_label, "_server", v.app_name)) {
        return unsafe("agent label");
    }
    // The order of the operands matters: label_base runs only once both labels are known to end in
    // their suffixes. Two labels that are valid alone but have different bases are refused here.
    if (!is_label(v.daemon_label, "_service", v.app_name) ||
        label_base(v.daemon_label, "_service") != label_base(v.agent_label, "_server")) {
        return unsafe("daemon label");
    }
    const auto& root = v.system_root;
    // Each stored path is compared with one rebuilt from parts that have passed their checks, so
    // equality is enough and the paths need no character test.
    const std::array<std::pair<const std::string*, std::string>, 6> formed = {{
        {&v.agent_plist, root + "/Library/LaunchAgents/" + v.agent_label + ".plist"},
        {&v.daemon_plist, root + "/Library/LaunchDaemons/" + v.daemon_label + ".plist"},
        {&v.app_bundle, root + "/Applications/" + v.app_name + ".app"},
        {&v.daemon_plist_backup, v.staging_dir + "/daemon_plist.bak"},
        {&v.agent_plist_backup, v.staging_dir + "/agent_plist.bak"},
        {&v.extracted_bundle, v.staging_dir + "/" + v.app_name + ".app"},
    }};
    // Runs parallel to the array above; a row added or moved there needs the same change here.
    constexpr std::array<std::string_view, 6> names = {
        "agent property list", "daemon property list", "app bundle path",
        "daemon plist backup", "agent plist backup",   "extracted bundle",
    };
    for (std::size_t i = 0; i < formed.size(); ++i) {
        if (*formed[i].first != formed[i].second) {
            return unsafe(names[i]);
        }
    }
    return {};
}

std::string shell_quote(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quoted part, adds an escaped quote and opens a new part: "it's" becomes
            // 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

qel_common::Result<std::string> render_update_script(const UpdateScriptValues& values)
{
    if (auto valid = validate_update_script_values(values); !valid) {
        return std::move(valid).error();
    }
    const auto fills = placeholders(values);
    const std::string_view text = update_script_template();
    std::string out;
    out.reserve(text.size() + 1024);
    // One pass: a filled value is never scanned again for placeholders.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('@', at);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = text.find('@', open + 1);
        // Without a closing "@" the name stays empty, which matches no placeholder, so the sign is
        // copied as plain text.
        const auto name =
            close == std::string_view::npos ? std::string_view{} : text.substr(open + 1, close - open - 1);
        const auto fill = std::find_if(fills.begin(), fills.end(), [&](const auto& f) { return f.first == name; });
        if (fill == fills.end()) {
            // Copies only up to the first "@", because the second may open a real placeholder. In
            // "x@y @APP_NAME@" the name "y " is unknown, "x@" is copied, and the next round starts
            // at "y" and finds APP_NAME.
            out.append(text.substr(at, open + 1 - at));
            at = open + 1;
            continue;
        }
        out.append(text.substr(at, open - at));
        // The quotes come with the value, so a placeholder has to stand outside quotes in the
        // template.
        out += shell_quote(fill->second);
        at = close + 1;
    }
    // The rest after the last placeholder, or the whole text if it had none.
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

} // namespace libtarnwick::updater
