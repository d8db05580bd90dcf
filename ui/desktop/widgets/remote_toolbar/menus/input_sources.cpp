/*
 * Turns the core's JSON text into pairs of key and label, or into an error without pairs when the
 * text is no JSON array.
 */
#include "input_sources.h"

#include <nlohmann/json.hpp>

namespace ui {

InputSourceList decodeInputSources(const std::string& text)
{
    InputSourceList out;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        out.error = "not JSON";
        return out;
    }
    if (!json.is_array()) {
        out.error = "not a list";
        return out;
    }
    // Elements of another shape are skipped without an error: [["a","b"],["c"],5] gives one
    // source.
    for (const auto& item : json) {
        if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string()) {
            out.sources.push_back({item[0].get<std::string>(), item[1].get<std::string>()});
        }
    }
    return out;
}

} // namespace ui
