/*
 * Builds signed-in requests to the API server and reads their JSON answers. `pullSignedInList`
 * ties the helpers together: it asks the core for the server address, sends the GET with the
 * signed-in headers, then decodes and checks the body. Failures come back as empty values, not as
 * exceptions.
 */
#include "account_requests.h"

#include <http_service.h>
#include <platform_ffi.h>
#include <redact.h>
#include <text_helpers.h>
#include <ui_log.h>

namespace ui {

Task<std::string> apiServerAddress(UiInstance& instance)
{
    auto value = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetApiServer(); });
    // A failed core call and an unset address both end as an empty text.
    co_return value ? value.value() : std::string();
}

std::map<std::string, std::string> signedInHeaders(UiInstance& instance)
{
    auto headers = getHttpHeaders(instance);
    headers["Content-Type"] = "application/json";
    return headers;
}

nlohmann::ordered_json decodeJsonBody(const std::string& body)
{
    // The last argument turns parse exceptions off, so callers must test `is_discarded()` before
    // using the result.
    return nlohmann::ordered_json::parse(decode_http_response(body).toStdString(), nullptr, false);
}

std::string textOf(const nlohmann::ordered_json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    // A string loses its JSON quotes here, while the number 12 becomes "12".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Task<std::optional<nlohmann::ordered_json>> pullSignedInList(UiInstance& instance, std::string path,
                                                             const char* logTarget, std::string what)
{
    const std::string server = co_await apiServerAddress(instance);
    auto response = co_await http::get(instance, server + path, signedInHeaders(instance));
    if (!response) {
        log::info(logTarget, what + ": " + redactText(response.error().text));
        co_return std::nullopt;
    }
    if (response->statusCode != 200) {
        co_return std::nullopt;
    }
    auto list = decodeJsonBody(response->body);
    // Tested before `is_array()`, which is also false for a discarded value and would end without
    // the log line.
    if (list.is_discarded()) {
        log::info(logTarget, what + ": FormatException: the answer is not JSON");
        co_return std::nullopt;
    }
    if (!list.is_array()) {
        co_return std::nullopt;
    }
    co_return list;
}

} // namespace ui
