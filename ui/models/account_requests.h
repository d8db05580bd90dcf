#pragma once

// What the account models' requests share: the API server's address, the headers of a signed-in
// request, an answer body read as JSON, and the signed-in GET of a list.

#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace ui {

Task<std::string> apiServerAddress(UiInstance& instance);
// "Authorization": "Bearer " + the token, and "Content-Type": "application/json".
std::map<std::string, std::string> signedInHeaders(UiInstance& instance);
// The body as UTF-8 with malformed bytes replaced, parsed; discarded when it is no JSON.
nlohmann::ordered_json decodeJsonBody(const std::string& body);
// A member's text form: absent or null "", a text as it is, anything else its JSON.
std::string textOf(const nlohmann::ordered_json& object, const char* key);
// The signed-in GET of `path` on the API server: the answer's JSON list, or nothing when the
// request fails, the status is not 200 or the body is no list. A failed request and a body that
// is no JSON are logged under `logTarget`, as "`what`: ...".
Task<std::optional<nlohmann::ordered_json>> pullSignedInList(UiInstance& instance, std::string path,
                                                             const char* logTarget, std::string what);

} // namespace ui
