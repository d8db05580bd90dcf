#include "redact.h"

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Only objects and arrays count as embedded JSON: a plain word or number stays as it is.
bool looksLikeJson(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

} // namespace

bool isSecretKey(std::string_view key)
{
    const std::string k = lower(key);
    return k == "conntoken" || k.find("password") != std::string::npos || k.find("token") != std::string::npos ||
           k.find("pin") != std::string::npos;
}

nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [key, member] : value.items()) {
            out[key] = isSecretKey(key) ? nlohmann::ordered_json(kRedacted) : redactJson(member);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) {
            out.push_back(redactJson(item));
        }
        return out;
    }
    if (value.is_string() && looksLikeJson(value.get_ref<const std::string&>())) {
        auto inner = nlohmann::ordered_json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (!inner.is_discarded()) {
            return redactedDump(inner);
        }
        if (isSecretKey(value.get_ref<const std::string&>())) {
            return kRedacted;
        }
    }
    return value;
}

std::string redactedDump(const nlohmann::ordered_json& value)
{
    return redactJson(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> redactArgs(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    out.reserve(args.size());
    bool secretNext = false;
    for (const auto& arg : args) {
        if (secretNext) {
            out.emplace_back(kRedacted);
            secretNext = false;
            continue;
        }
        if (arg == "--password") {
            secretNext = true;
            out.push_back(arg);
            continue;
        }
        if (looksLikeJson(arg)) {
            auto parsed = nlohmann::ordered_json::parse(arg, nullptr, false);
            if (!parsed.is_discarded()) {
                out.push_back(redactedDump(parsed));
                continue;
            }
            // Broken JSON cannot be redacted member by member: hide it whole when it names a secret.
            if (isSecretKey(arg)) {
                out.emplace_back(kRedacted);
                continue;
            }
        }
        out.push_back(arg);
    }
    return out;
}

std::string printableArgs(const std::vector<std::string>& args)
{
    std::string out = "[";
    bool first = true;
    for (const auto& arg : redactArgs(args)) {
        if (!first) {
            out += ", ";
        }
        out += arg;
        first = false;
    }
    return out + "]";
}

} // namespace ui
