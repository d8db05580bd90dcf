#include "account_requests.h"

#include <platform_ffi.h>
#include <text_helpers.h>

namespace ui {

Task<std::string> apiServerAddress(UiInstance& instance)
{
    auto value = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetApiServer(); });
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
    return nlohmann::ordered_json::parse(decode_http_response(body).toStdString(), nullptr, false);
}

std::string textOf(const nlohmann::ordered_json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

} // namespace ui
