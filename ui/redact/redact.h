#pragma once

// Secrets never reach a log line: these helpers give the printable form of launch arguments and
// JSON values with every secret replaced by "***".

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kRedacted = "***";

// "password", "connToken", and any member name containing "password", "token" or "pin", in any case.
bool isSecretKey(std::string_view key);

// Secret members become "***" at any depth; a text that is itself a JSON object or array is
// redacted inside and written back compactly.
nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value);
std::string redactedDump(const nlohmann::ordered_json& value);

// The value after "--password" and secrets inside JSON arguments print as "***".
std::vector<std::string> redactArgs(const std::vector<std::string>& args);
// "[a, b, c]" of the redacted arguments.
std::string printableArgs(const std::vector<std::string>& args);

} // namespace ui
