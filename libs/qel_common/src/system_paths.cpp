#include "system_paths.h"

#include "process_state.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace qel_common::system_paths {
namespace {

struct State
{
    std::mutex mutex;
    std::filesystem::path root = "/";
    std::map<Entry, std::filesystem::path> overrides;
};

State& state()
{
    // Built on first use, so code that runs during static initialisation can call state() in
    // whatever order the initialisers run.
    static State instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock(state().mutex);
    state().root = "/";
    state().overrides.clear();
});

} // namespace

std::string_view real_path(Entry entry)
{
    switch (entry) {
    case Entry::Tmp:
        return "/tmp";
    case Entry::MachineId:
        return "/etc/machine-id";
    case Entry::LaunchDaemons:
        return "/Library/LaunchDaemons";
    case Entry::LaunchAgents:
        return "/Library/LaunchAgents";
    case Entry::Applications:
        return "/Applications";
    case Entry::VarLog:
        return "/var/log";
    case Entry::Console:
        return "/dev/console";
    case Entry::Route:
        return "/sbin/route";
    case Entry::Networksetup:
        return "/usr/sbin/networksetup";
    case Entry::Open:
        return "/usr/bin/open";
    case Entry::Cpuinfo:
        return "/proc/cpuinfo";
    case Entry::CaBundle:
        return "/etc/ssl/certs/ca-certificates.crt";
    case Entry::UpdateLock:
        return "/var/run/tarnwick-update.lock";
    case Entry::UpdateFailureMarker:
        return "/var/root/.tarnwickupdate_failed";
    case Entry::VarRoot:
        return "/var/root";
    }
    // Reached only with a value outside the enumerators: the switch handles each of them and has
    // no default, which lets the compiler warn when a new one is not handled.
    return "/";
}

std::filesystem::path under_root(std::string_view absolute_path)
{
    std::lock_guard lock(state().mutex);
    if (state().root == "/") {
        return std::filesystem::path(absolute_path);
    }
    // The path operator / drops its left side when the right side is absolute, so the leading
    // slashes must go first. With root "/tmp/t", "/var/log" becomes "var/log" and the result is
    // "/tmp/t/var/log".
    std::string_view relative = absolute_path;
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    return state().root / relative;
}

namespace {

// Programs of the Mac that the Linux build replaces by stand-ins of its own (platform/tools).
std::optional<std::filesystem::path> standin_program(Entry entry)
{
    switch (entry) {
#ifdef VARNO_STANDIN_ROUTE
    case Entry::Route:
        return std::filesystem::path(VARNO_STANDIN_ROUTE);
#endif
#ifdef VARNO_STANDIN_NETWORKSETUP
    case Entry::Networksetup:
        return std::filesystem::path(VARNO_STANDIN_NETWORKSETUP);
#endif
#ifdef VARNO_STANDIN_OPEN
    case Entry::Open:
        return std::filesystem::path(VARNO_STANDIN_OPEN);
#endif
    default:
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path get(Entry entry)
{
    {
        // The inner block releases the lock before under_root takes it again; std::mutex is not
        // recursive, so holding it across that call would deadlock.
        std::lock_guard lock(state().mutex);
        if (auto it = state().overrides.find(entry); it != state().overrides.end()) {
            return it->second;
        }
    }
    if (auto program = standin_program(entry)) {
        return *program;
    }
    return under_root(real_path(entry));
}

std::filesystem::path root()
{
    std::lock_guard lock(state().mutex);
    return state().root;
}

void set_root(std::filesystem::path root)
{
    std::lock_guard lock(state().mutex);
    state().root = std::move(root);
}

void set_root_from_environment()
{
    const char* root = std::getenv("VARNO_SYSTEM_ROOT");
    // A relative value is treated like an unset one: "test/root" gives "/".
    set_root((root != nullptr && root[0] == '/') ? root : "/");
}

void set_override(Entry entry, std::filesystem::path path)
{
    std::lock_guard lock(state().mutex);
    state().overrides[entry] = std::move(path);
}

void clear_override(Entry entry)
{
    std::lock_guard lock(state().mutex);
    state().overrides.erase(entry);
}

} // namespace qel_common::system_paths
