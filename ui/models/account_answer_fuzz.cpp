// Answers of the account server from outside: user records, login answers, the login options,
// the devices and trusted-user lists and the add answer's error rule take any bytes, and no
// token value of an answer reaches a log line or an error text.

#include "devices_model.h"
#include "trusted_users_model.h"
#include "user_model.h"
#include "user_records.h"

#include <ui_log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The token values of an answer, at any depth; short ones could appear by chance.
void collectTokens(const Json& json, std::vector<std::string>& out)
{
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            if (value.is_string() && key.find("token") != std::string::npos &&
                value.get_ref<const std::string&>().size() >= 12) {
                out.push_back(value.get<std::string>());
            }
            collectTokens(value, out);
        }
    } else if (json.is_array()) {
        for (const auto& item : json) {
            collectTokens(item, out);
        }
    }
}

std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int sink = ui::log::addSink(
        [](ui::log::Level, std::string_view, std::string_view message) { logLines().emplace_back(message); });
    (void)sink;
    logLines().clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json json = Json::parse(text, nullptr, false);
    std::vector<std::string> errors;
    if (!json.is_discarded()) {
        if (auto user = ui::UserPayload::fromJson(json)) {
            auto again = ui::UserPayload::fromJson(user->toJson());
            if (!again || again->name != user->name || again->status != user->status) {
                std::abort();
            }
        } else {
            errors.push_back(user.error());
        }
        if (auto login = ui::LoginResponse::fromJson(json); !login) {
            errors.push_back(login.error());
        }
        (void)ui::DevicesModel::parse(json.is_array() ? json : Json::array(), "uuid",
                                      [](const std::string&) { return std::string(); });
        (void)ui::TrustedUsersModel::parse(json.is_array() ? json : Json::array());
    }
    if (auto options = ui::UserModel::parseLoginOptions(text); !options) {
        errors.push_back(options.error());
    }
    for (std::int64_t status : {200, 404}) {
        if (auto error = ui::TrustedUsersModel::errorOf(status, text)) {
            // The server's own error text is shown as given; only other members are checked.
            if (!json.is_object() || !json.contains("error")) {
                errors.push_back(*error);
            }
        }
    }
    (void)ui::deviceInfoObject(text, "fuzz: ");
    std::vector<std::string> tokens;
    if (!json.is_discarded()) {
        collectTokens(json, tokens);
    }
    for (const auto& token : tokens) {
        for (const auto& line : logLines()) {
            if (line.find(token) != std::string::npos) {
                std::abort();
            }
        }
        for (const auto& error : errors) {
            if (error.find(token) != std::string::npos) {
                std::abort();
            }
        }
    }
    return 0;
}
