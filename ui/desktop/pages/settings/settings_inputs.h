#pragma once

// The outside texts the settings page reads: the core's language list, its stored proxy record,
// and the part of a proxy address the core is asked to check. None of them throws.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct LanguageEntry
{
    std::string code;
    std::string name;
    bool operator==(const LanguageEntry&) const = default;
};

// A JSON list of [code, name] pairs, in first-seen order of the codes: a repeated code keeps its
// first place and takes its last name; an element that is not a pair of texts is skipped. None
// when the text is no JSON list.
std::optional<std::vector<LanguageEntry>> decodeLanguageList(std::string_view json);

struct ProxySettings
{
    std::string address;
    std::string username;
    std::string password;
};

// Exactly three texts are address, user name and password; anything else leaves all empty.
ProxySettings decodeProxySettings(const std::vector<std::string>& texts);

// The part after the first "://" up to a second one, or the whole address without a "://".
std::string proxyAddressToCheck(std::string_view address);

} // namespace ui
