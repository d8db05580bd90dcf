/*
 * Reads terminal ids, exit codes and success flags out of JSON events whose fields may come as
 * native values or as text. Both integer getters share readInteger and differ only in the key and
 * the range they accept. A field that is missing or of the wrong type is logged and read as 0 or
 * false, which callers cannot tell from a real 0 or false.
 */
#include "terminal_event_fields.h"

#include <ui_log.h>

#include <charconv>
#include <limits>
#include <string>

namespace ui {

namespace {

constexpr std::string_view kLog = "ui::terminal";

} // namespace

std::string terminalEventTypeName(const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::boolean:
        return "bool";
    case nlohmann::ordered_json::value_t::number_float:
        return "double";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return "int";
    case nlohmann::ordered_json::value_t::string:
        return "String";
    case nlohmann::ordered_json::value_t::array:
        return "List";
    case nlohmann::ordered_json::value_t::object:
        return "Map";
    default:
        // Also reached by binary and discarded values, not just null.
        return "Null";
    }
}

std::string terminalEventText(const nlohmann::ordered_json& value)
{
    // dump() would put a string in quotes, so strings are taken as they are.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

namespace {

std::int64_t readInteger(const nlohmann::ordered_json& event, const char* key, bool only32)
{
    const auto it = event.find(key);
    if (it == event.end()) {
        log::warn(kLog, std::string("[TerminalModel] Event does not contain ") + key);
        return 0;
    }
    const auto fits = [&](std::int64_t v) {
        return !only32 ||
               (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max());
    };
    if (it->is_number_integer()) {
        // Tested before the conversion, since an unsigned value above INT64_MAX does not fit the
        // signed type.
        const bool inRange = it->is_number_unsigned() ? it->get<std::uint64_t>() <= std::uint64_t(INT64_MAX) : true;
        if (inRange && fits(it->get<std::int64_t>())) {
            return it->get<std::int64_t>();
        }
    } else if (it->is_string()) {
        const std::string text = it->get<std::string>();
        std::int64_t value = 0;
        // from_chars accepts a minus sign but no plus, so a leading plus is stepped over: "+7"
        // reads as 7.
        const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        // The whole text must be used up, so "12ab" is refused. "4294967296" parses, but is
        // refused as a terminal id because it exceeds 32 bits.
        if (error == std::errc() && end == text.data() + text.size() && begin != end && fits(value)) {
            return value;
        }
        log::warn(kLog, std::string("[TerminalModel] Failed to parse ") + key + " as integer: " + text +
                            ". Expected a numeric string.");
        return 0;
    }
    // An integer out of range ends here too, not only a wrong type.
    log::warn(kLog, std::string("[TerminalModel] Unexpected ") + key + " type: " + terminalEventTypeName(*it) +
                        ", value: " + terminalEventText(*it) + ". Expected int or String.");
    return 0;
}

} // namespace

std::int64_t getTerminalIdFromEvt(const nlohmann::ordered_json& event)
{
    return readInteger(event, "terminal_id", true);
}

std::int64_t getExitCodeFromEvt(const nlohmann::ordered_json& event)
{
    return readInteger(event, "exit_code", false);
}

bool getSuccessFromEvt(const nlohmann::ordered_json& event)
{
    const auto it = event.find("success");
    if (it == event.end()) {
        log::warn(kLog, "[TerminalModel] Event does not contain success");
        return false;
    }
    if (it->is_boolean()) {
        return it->get<bool>();
    }
    if (it->is_string()) {
        std::string text = it->get<std::string>();
        for (auto& c : text) {
            // tolower is undefined for negative values other than EOF, so the char has to pass as
            // unsigned.
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        // "True" and "TRUE" count as true; other text is false without a warning.
        return text == "true";
    }
    log::warn(kLog, "[TerminalModel] Unexpected success type: " + terminalEventTypeName(*it) +
                        ", value: " + terminalEventText(*it) + ". Expected bool or String.");
    return false;
}

} // namespace ui
