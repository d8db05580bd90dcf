#pragma once

// Secrets never reach a log line: these helpers give the printable form of launch arguments and
// JSON values with every secret replaced by "***".

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kRedacted = "***";

// A key that names a secret, in any case: one containing "password" or "token" ("newpassword",
// "connToken"), or one with a part that starts or ends with "pin" ("unlock_pin", "unlockPin",
// "pincode"); parts are split at "_", "-", "." and case changes, so "spinner", "mapping",
// "opinion" and "typing" are no secret.
bool isSecretKey(std::string_view key);

// Free text (an error message, an answer that did not parse) with its secrets as "***": the
// value of `key=value`, `key: value` and `"key":"value"` for a secret key, the credential after
// "Bearer" or "Basic", and, once a secret word has appeared, every run of 20 or more base64 or hex
// characters that holds a digit or both cases (a plain word stays).
std::string redactText(std::string_view text);

// Secret members become "***" at any depth; a text that is itself a JSON object or array is
// redacted inside and written back compactly.
nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value);
// The compact dump of redactJson(value), written straight from `value` without the redacted copy;
// the append form writes onto a line being built.
std::string redactedDump(const nlohmann::ordered_json& value);
void appendRedactedDump(std::string& out, const nlohmann::ordered_json& value);

// The value after "--password" and secrets inside JSON arguments print as "***".
std::vector<std::string> redactArgs(const std::vector<std::string>& args);
// A link with the values of "password", "key" and every secret-named query parameter as "***".
std::string redactLink(const std::string& link);
// "[a, b, c]" of the redacted arguments.
std::string printableArgs(const std::vector<std::string>& args);

} // namespace ui
