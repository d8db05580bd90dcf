#pragma once

// The facts about this device that the fingerprint is computed from, gathered once per process.

#include "command_runner.h"
#include "mac_address.h"
#include "system_info.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::fingerprint {

struct HardwareFacts
{
    std::string eol = "\n";
    std::string endianness = "LE";
    std::string brand;
    std::string speed_max;
    std::string cores;
    std::string physical_cores;
    // No memory figure is gathered: always "0".
    std::string mem_total = "0";
    std::string platform = "macos";
    std::string arch = "x86_64";
    // 16 bytes: the device id, space-padded.
    std::string id;
    // 16 characters: the MAC digits, "0"-padded.
    std::string addr;

    bool operator==(const HardwareFacts&) const = default;
};

// Every fact name, in the order the version check asks for them.
inline constexpr std::array<std::string_view, 11> kAllFactNames = {
    "eol", "endianness", "brand", "speed_max", "cores", "physical_cores", "mem_total", "platform", "arch", "id", "addr",
};

// The selected facts run together; unknown names contribute nothing, repeated ones repeat.
std::string fact_text(const HardwareFacts& facts, const std::vector<std::string>& names);

// The device id cut to at most 16 bytes at a character boundary, then space-padded to 16.
std::string id_field(std::string_view device_id);
// The MAC text without its colons, "0"-padded to 16 characters.
std::string addr_field(std::string_view mac);

HardwareFacts gather_hardware_facts(platform::darwin::SystemInfo& system, const MacSources& mac_sources,
                                    std::string_view device_id);

} // namespace qel_common::fingerprint
