/*
 * Turns outside texts into plain values for the settings page, with no state shared between the
 * functions. Malformed input ends as nullopt, a skipped element or an empty record, not as an
 * exception.
 */
#include "settings_inputs.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ui {

std::optional<std::vector<LanguageEntry>> decodeLanguageList(std::string_view json)
{
    // With exceptions off, unparsable text gives a discarded value, which is no array, so the
    // check below covers it too.
    const auto list = nlohmann::json::parse(json, nullptr, false);
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<LanguageEntry> entries;
    for (const auto& pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            continue;
        }
        LanguageEntry entry{pair[0].get<std::string>(), pair[1].get<std::string>()};
        auto same = std::find_if(entries.begin(), entries.end(),
                                 [&entry](const LanguageEntry& e) { return e.code == entry.code; });
        if (same != entries.end()) {
            same->name = std::move(entry.name);
        } else {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

ProxySettings decodeProxySettings(const std::vector<std::string>& texts)
{
    if (texts.size() != 3) {
        return {};
    }
    return {texts[0], texts[1], texts[2]};
}

std::string proxyAddressToCheck(std::string_view address)
{
    constexpr std::string_view kScheme = "://";
    const auto first = address.find(kScheme);
    if (first == std::string_view::npos) {
        return std::string(address);
    }
    const auto rest = address.substr(first + kScheme.size());
    return std::string(rest.substr(0, rest.find(kScheme)));
}

} // namespace ui
