#pragma once

// The one process-wide set of platform services the settings store reaches: environment,
// account database, host name, interface list and platform UUID. The real set calls the
// platform stand-ins; tests swap in fakes (testing/fake_platform.h).

#include "interface_list.h"
#include "result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common {

using platform::darwin::Ipv4Entry;
using platform::darwin::LinkEntry;

class PlatformServices
{
public:
    virtual ~PlatformServices() = default;
    virtual std::optional<std::string> environment(std::string_view name);
    virtual std::optional<std::string> home_of(std::uint32_t uid);
    virtual std::optional<std::string> login_name(std::uint32_t uid);
    virtual std::uint32_t real_uid();
    virtual std::uint32_t effective_uid();
    virtual Result<std::string> host_name();
    virtual Result<std::vector<LinkEntry>> link_entries();
    virtual Result<std::vector<Ipv4Entry>> ipv4_entries();
    virtual Result<std::string> platform_uuid();
};

std::shared_ptr<PlatformServices> platform_services();
// nullptr restores the real services.
void set_platform_services(std::shared_ptr<PlatformServices> replacement);

} // namespace qel_common
