/*
 * Holds the process-wide set of platform services behind a mutex and forwards its default methods
 * to the Darwin and framework wrappers. Callers fetch the current set with platform_services() and
 * call its virtual methods, so a replacement installed with set_platform_services() reaches code
 * that fetches the set afterwards. A reset hook puts the default set back.
 */
#include "platform_services.h"

#include "account_db.h"
#include "environment.h"
#include "host_info.h"
#include "platform_uuid.h"
#include "process_state.h"

#include <mutex>

namespace qel_common {
namespace {

struct Current
{
    std::mutex mutex;
    std::shared_ptr<PlatformServices> services = std::make_shared<PlatformServices>();
};

// A function-local static is built on first use, so static initialisers elsewhere can call in
// before this file's globals are set up.
Current& current()
{
    static Current instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] { set_platform_services(nullptr); });

} // namespace

std::optional<std::string> PlatformServices::environment(std::string_view name)
{
    return platform::darwin::Environment::get(name);
}

std::optional<std::string> PlatformServices::home_of(std::uint32_t uid)
{
    return platform::darwin::AccountDb::home_of(uid);
}

std::optional<std::string> PlatformServices::login_name(std::uint32_t uid)
{
    return platform::darwin::AccountDb::login_name(uid);
}

std::uint32_t PlatformServices::real_uid()
{
    return platform::darwin::AccountDb::real_uid();
}

std::uint32_t PlatformServices::effective_uid()
{
    return platform::darwin::AccountDb::effective_uid();
}

Result<std::string> PlatformServices::host_name()
{
    return platform::darwin::HostInfo::host_name();
}

Result<std::vector<LinkEntry>> PlatformServices::link_entries()
{
    return platform::darwin::InterfaceList::link_entries();
}

Result<std::vector<Ipv4Entry>> PlatformServices::ipv4_entries()
{
    return platform::darwin::InterfaceList::ipv4_entries();
}

Result<std::string> PlatformServices::platform_uuid()
{
    return platform::frameworks::PlatformUuid::read();
}

std::shared_ptr<PlatformServices> platform_services()
{
    std::lock_guard lock(current().mutex);
    // The caller becomes a shared owner, so a set it already holds stays alive after a swap. The
    // mutex guards the pointer, not calls on the services.
    return current().services;
}

void set_platform_services(std::shared_ptr<PlatformServices> replacement)
{
    if (!replacement) {
        replacement = std::make_shared<PlatformServices>();
    }
    std::lock_guard lock(current().mutex);
    current().services = std::move(replacement);
}

} // namespace qel_common
