#pragma once

// The machine's MAC address for the fingerprint: the default route's interface as `route`
// prints it, that interface's address as `networksetup` prints it, else the first plausible
// entry of the interface list.

#include "command_runner.h"
#include "interface_list.h"
#include "result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::fingerprint {

// The last word of the first line holding "interface" in `route -n get default` output.
std::optional<std::string> route_interface(std::string_view output);

// Only such a name is handed to `networksetup`: 1 to 15 characters of [A-Za-z0-9._-].
bool is_plain_interface_name(std::string_view name);

// The first xx:xx:xx:xx:xx:xx in `networksetup -getmacaddress` output, letters as printed.
std::optional<std::string> networksetup_mac(std::string_view output);

// The first link-layer entry with a short name, an address of at least six bytes and a
// non-zero first six bytes, as upper-case xx:xx:...; "" when none qualifies.
std::string interface_list_mac(const std::vector<platform::darwin::LinkEntry>& entries);

struct MacSources
{
    platform::darwin::CommandRunner& runner;
    std::filesystem::path route;
    std::filesystem::path networksetup;
    platform::darwin::RunLimits limits;
    std::function<Result<std::vector<platform::darwin::LinkEntry>>()> link_entries;
};

// The MAC text, "" when nothing gives one. Never fails: every failure of the programs leads to
// the interface list.
std::string find_mac_address(const MacSources& sources);

} // namespace qel_common::fingerprint
