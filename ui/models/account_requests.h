#pragma once

// What the account models' requests share: the API server's address, the headers of a signed-in
// request, and an answer body read as JSON.

#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace ui {

Task<std::string> apiServerAddress(UiInstance& instance);
// "Authorization": "Bearer " + the token, and "Content-Type": "application/json".
std::map<std::string, std::string> signedInHeaders(UiInstance& instance);
// The body as UTF-8 with malformed bytes replaced, parsed; discarded when it is no JSON.
nlohmann::ordered_json decodeJsonBody(const std::string& body);
// A member's text form: absent or null "", a text as it is, anything else its JSON.
std::string textOf(const nlohmann::ordered_json& object, const char* key);

} // namespace ui
