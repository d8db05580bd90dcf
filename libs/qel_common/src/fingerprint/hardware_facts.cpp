/*
 * Turns what the system reports about the device into short texts and joins the chosen ones into
 * the string that is fingerprinted. Gathering fills a HardwareFacts value, and fact_text then
 * looks up each requested name and appends its value without a separator, so the order of names
 * changes the result. The id and address are brought to 16 bytes so that, placed last, each fills
 * one cipher block.
 */
#include "hardware_facts.h"

#include "utf8.h"

namespace qel_common::fingerprint {
namespace {

constexpr std::size_t kFieldBytes = 16;

// Matches names exactly, case included, and returns null for an unknown one. The pointer leads
// into facts and is valid only as long as that object.
const std::string* field(const HardwareFacts& facts, std::string_view name)
{
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"eol", &facts.eol},
        {"endianness", &facts.endianness},
        {"brand", &facts.brand},
        {"speed_max", &facts.speed_max},
        {"cores", &facts.cores},
        {"physical_cores", &facts.physical_cores},
        {"mem_total", &facts.mem_total},
        {"platform", &facts.platform},
        {"arch", &facts.arch},
        {"id", &facts.id},
        {"addr", &facts.addr},
    };
    for (const auto& [known, value] : fields) {
        if (known == name) {
            return value;
        }
    }
    return nullptr;
}

} // namespace

std::string fact_text(const HardwareFacts& facts, const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        if (const auto* value = field(facts, name)) {
            text += *value;
        }
    }
    return text;
}

std::string id_field(std::string_view device_id)
{
    auto cut = std::min(device_id.size(), kFieldBytes);
    // Never split a character: back up over continuation bytes of the one the cut falls in.
    if (cut < device_id.size()) {
        while (cut > 0 && (static_cast<unsigned char>(device_id[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    std::string text(device_id.substr(0, cut));
    text.resize(kFieldBytes, ' ');
    return text;
}

std::string addr_field(std::string_view mac)
{
    std::string text;
    for (const char c : mac) {
        if (c != ':') {
            text += c;
        }
    }
    // Pads but never cuts: a usual MAC leaves 12 digits and gains four zeros, while a longer text
    // keeps its length.
    if (text.size() < kFieldBytes) {
        text.resize(kFieldBytes, '0');
    }
    return text;
}

HardwareFacts gather_hardware_facts(platform::darwin::SystemInfo& system, const MacSources& mac_sources,
                                    std::string_view device_id)
{
    HardwareFacts facts;
    const auto cpus = system.logical_cpus();
    // Without a processor the brand and speed stay empty, and cores below becomes "0".
    if (!cpus.empty()) {
        facts.brand = utf8::is_valid(cpus.front().brand) ? cpus.front().brand : std::string();
        facts.speed_max = std::to_string(cpus.front().mhz);
    }
    facts.cores = std::to_string(cpus.size());
    facts.id = id_field(device_id);
    facts.physical_cores = std::to_string(system.sysctl_u32("hw.physicalcpu").value_or(1));
    facts.addr = addr_field(find_mac_address(mac_sources));
    return facts;
}

} // namespace qel_common::fingerprint
