/*
 * Each reader checks the node pointer and its type before it takes the value, so a null pointer or
 * a node of another type never reaches the value access.
 */
#include "toml_fields.h"

#include <limits>

namespace qel_common::config {

std::string text_or_empty(const toml::node* node)
{
    if (node != nullptr && node->is_string()) {
        return node->as_string()->get();
    }
    return {};
}

std::int32_t int32_or_zero(const toml::node* node)
{
    if (node == nullptr || !node->is_integer()) {
        return 0;
    }
    const auto value = node->as_integer()->get();
    // The parsed integer has 64 bits, so the range is checked before narrowing: 2147483648 gives
    // 0, not a wrapped negative number.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::map<std::string, std::string> text_map_or_empty(const toml::node* node)
{
    const auto* table = node != nullptr ? node->as_table() : nullptr;
    if (table == nullptr) {
        return {};
    }
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : *table) {
        // One value that is not a string also discards the pairs already collected.
        if (!value.is_string()) {
            return {};
        }
        values.emplace(std::string(key.str()), value.as_string()->get());
    }
    return values;
}

} // namespace qel_common::config
