// Peer records from outside through the stored rules' decoder: it accepts only lists whose every
// item is [port, text, port] with ports in 0…65535, and a table it refreshes is either replaced
// by the whole list or left as it was.

#include "port_forward_rules.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

bool isPort(const Json& value)
{
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= ui::kMaxPort;
}

// The record's "port_forwards" when every item is a rule, by a second reading of the JSON.
bool holdsOnlyRules(const std::string& text, std::size_t& count)
{
    const Json record = Json::parse(text, nullptr, false);
    if (!record.is_object() || !record.contains("port_forwards") || !record["port_forwards"].is_array()) {
        return false;
    }
    for (const Json& item : record["port_forwards"]) {
        if (!item.is_array() || item.size() != 3 || !isPort(item[0]) || !item[1].is_string() || !isPort(item[2])) {
            return false;
        }
    }
    count = record["port_forwards"].size();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<ui::PortForward> before = {{8080, "localhost", 80}, {2222, "db", 22}};
    std::vector<ui::PortForward> table = before;
    // The page's refresh: the decoded list replaces the table in one step, a fault keeps it.
    if (auto rules = ui::decodePortForwards(text)) {
        table = std::move(*rules);
    }
    std::size_t count = 0;
    const bool valid = holdsOnlyRules(text, count);
    if (!valid && table != before) {
        __builtin_trap();
    }
    if (valid && table.size() != count) {
        __builtin_trap();
    }
    for (const auto& rule : table) {
        if (rule.localPort < 0 || rule.localPort > ui::kMaxPort || rule.remotePort < 0 ||
            rule.remotePort > ui::kMaxPort) {
            __builtin_trap();
        }
    }
    return 0;
}
