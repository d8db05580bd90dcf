/*
 * Builds the paths of the settings, log and socket directories from the home directory, the
 * organisation prefix and the application name. config_file_path goes through config_dir, which
 * asks home_dir for the home, builds the directory below it and, on the first call with a known
 * home, tries to rename the old prefix's directory into place before it returns. The flag for that
 * attempt is shared between threads under a mutex and is cleared by the registered reset. An
 * unknown home gives empty settings and log paths, while the socket paths start from the tmp entry
 * and need no home.
 */
#include "settings_paths.h"

#include "app_names.h"
#include "constants.h"
#include "log.h"
#include "platform_services.h"
#include "process_state.h"
#include "system_paths.h"
#include "utf8.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";

// The once-guard of the settings move: a resettable flag, so that each test starts with it unset.
struct MoveOnce
{
    std::mutex mutex;
    bool done = false;
};

MoveOnce& move_once()
{
    static MoveOnce instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock(move_once().mutex);
    move_once().done = false;
});

std::string blanks_to_dashes(std::string text)
{
    for (auto& c : text) {
        if (c == ' ') {
            c = '-';
        }
    }
    return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty, since an empty string is found at each position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The settings directory for an organisation prefix and an application name, below `home`.
std::filesystem::path settings_dir_below(const std::string& home, std::string org, std::string app)
{
    org = blanks_to_dashes(std::move(org));
    app = blanks_to_dashes(std::move(app));
    // The dot is added only between two non-empty parts: "com.varn" and "My App" give
    // "com.varn.My-App", while an empty application name gives just "com.varn".
    std::string joined = org;
    if (!org.empty() && !app.empty()) {
        joined += '.';
    }
    joined += app;
    auto text = (std::filesystem::path(home) / "Library/Application Support" / joined).string();
    // The replacement runs over the whole path, so the same words inside `home` change as well. A
    // path that is not valid UTF-8 keeps "Application Support".
    if (utf8::is_valid(text)) {
        replace_all(text, "Application Support", "Preferences");
    }
    return text;
}

void move_old_settings_dir(const std::string& home, const std::filesystem::path& new_dir, const std::string& app)
{
    const auto old_dir = settings_dir_below(home, std::string(OLD_ORG), app);
    if (old_dir == new_dir) {
        return;
    }
    struct stat status
    {};
    // Anything that exists at the new path blocks the move, even a plain file. stat follows links,
    // so a dangling link counts as absent and the code goes on to the rename.
    if (stat(new_dir.c_str(), &status) == 0) {
        return;
    }
    if (stat(old_dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    if (std::rename(old_dir.c_str(), new_dir.c_str()) == 0) {
        log::info(kTarget, "Moved settings from " + old_dir.string() + " to " + new_dir.string());
    } else {
        // Saved at once, because building the message below can change errno.
        const int error = errno;
        log::error(kTarget, "Failed to move settings from " + old_dir.string() + " to " + new_dir.string() + ": " +
                                std::strerror(error));
    }
}

} // namespace

std::optional<std::string> home_dir()
{
    auto services = platform_services();
    if (auto home = services->environment("HOME"); home && !home->empty()) {
        return home;
    }
    if (auto home = services->home_of(services->real_uid()); home && !home->empty()) {
        return home;
    }
    return std::nullopt;
}

std::filesystem::path config_dir(std::string_view name)
{
    const auto home = home_dir();
    // Leaving before the guard keeps the single move attempt unused until a home is known.
    if (!home) {
        return {};
    }
    const auto app = app_name();
    const auto dir = settings_dir_below(*home, org_prefix(), app);
    {
        // Concurrent first callers wait here until the move has finished.
        std::lock_guard lock(move_once().mutex);
        if (!move_once().done) {
            // Set before the attempt, so a failed move is not tried again until the reset.
            move_once().done = true;
            move_old_settings_dir(*home, dir, app);
        }
    }
    return dir / name;
}

std::filesystem::path config_file_path(std::string_view suffix)
{
    auto name = app_name();
    name += suffix;
    auto path = config_dir(name);
    // Without this check the extension would turn the empty path into the relative path ".toml".
    if (path.empty()) {
        return path;
    }
    // An extension in the name stays; ".toml" follows it.
    path += ".toml";
    return path;
}

std::filesystem::path log_dir()
{
    const auto home = home_dir();
    if (!home) {
        // The parent of the settings directory, which is then the empty path: no parent.
        return {};
    }
    return std::filesystem::path(*home) / "Library/Logs" / app_name();
}

bool is_protected_postfix(std::string_view postfix)
{
    // The prefix needs its closing underscore: "_uinput_1" is protected, a bare "_uinput" is not.
    return postfix == "_service" || postfix.starts_with("_uinput_");
}

std::string ipc_dir(std::uint32_t uid, std::string_view postfix)
{
    const auto app = app_name();
    const bool protected_channel = is_protected_postfix(postfix);
    const auto tmp = system_paths::get(system_paths::Entry::Tmp);
    return (tmp / (protected_channel ? app + "-service" : app + "-" + std::to_string(uid))).string();
}

std::string ipc_socket_path(std::string_view postfix)
{
    // Goes by the effective uid, whereas home_dir looks up the account of the real uid.
    const auto dir = ipc_dir(platform_services()->effective_uid(), postfix);
    auto path = (std::filesystem::path(dir) / ("ipc" + std::string(postfix))).string();
    if (!utf8::is_valid(path)) {
        return {};
    }
    return path;
}

} // namespace qel_common::config
