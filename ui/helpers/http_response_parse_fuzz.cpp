// parseHttpResponse over any text: it accepts exactly what nlohmann reads as an object with an
// integer "status_code", an object of texts "headers" and a text "body", and gives those back;
// anything else fails with the text as redactText shows it.

#include "core_http.h"
#include "ui_log.h"

#include <redact.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ui::log::setLevel(ui::log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = helpers::parseHttpResponse(text);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    bool valid = json.is_object() && json.contains("status_code") && json["status_code"].is_number_integer() &&
                 (!json["status_code"].is_number_unsigned() ||
                  json["status_code"].get<std::uint64_t>() <= std::uint64_t{INT64_MAX}) &&
                 json.contains("headers") && json["headers"].is_object() && json.contains("body") &&
                 json["body"].is_string();
    if (valid) {
        for (const auto& [name, value] : json["headers"].items()) {
            valid = valid && value.is_string();
        }
    }
    if (parsed.has_value() != valid) {
        std::abort();
    }
    if (valid &&
        (parsed->statusCode != json["status_code"].get<std::int64_t>() ||
         parsed->body != json["body"].get<std::string>() || parsed->headers.size() != json["headers"].size())) {
        std::abort();
    }
    if (!valid && parsed.error() != "Failed to parse response.\n" + ui::redactText(text)) {
        std::abort();
    }
    return 0;
}
