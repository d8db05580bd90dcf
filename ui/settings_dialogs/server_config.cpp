/*
 * Turns server settings into a reversed base64 configuration string and back. decode tries the
 * text as JSON first and takes the base64 route when that gives no object; either way readMember
 * picks out the members and the constructor trims them. encode wraps what toJsonText writes, so
 * both outputs can be handed to decode again. normalisedBase64 checks characters and length
 * strictly before Qt turns the characters into bytes. Text that cannot be read comes back as an
 * empty optional.
 */
#include "server_config.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace ui {

namespace {

using Json = nlohmann::json;

// A member that is missing or null reads as empty; any other kind than text fails.
bool readMember(const Json& object, const char* name, std::string& into)
{
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        into.clear();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    into = it->get<std::string>();
    return true;
}

// Both base64 alphabets, padding optional; none for any other character or a length no padding
// can mend.
std::optional<QByteArray> normalisedBase64(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 3);
    qsizetype padding = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '=') {
            ++padding;
            continue;
        }
        const bool letterOrDigit = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (padding > 0 || !(letterOrDigit || u == '+' || u == '/' || u == '-' || u == '_')) {
            return std::nullopt;
        }
        out.append(u == '+' ? '-' : u == '/' ? '_' : char(u));
    }
    // Four characters carry three bytes, so a single one left over holds six bits and makes no
    // byte. Padding, if given, must complete the group: "QQ" gains "==" below, while "QQ=" counts
    // 3 and is refused. The last test stops "QUJD====", whose 4 + 4 characters would pass the one
    // before.
    const qsizetype rest = out.size() % 4;
    if (rest == 1 || (padding > 0 && (out.size() + padding) % 4 != 0) || padding > 2) {
        return std::nullopt;
    }
    if (rest != 0) {
        out.append(4 - rest, '=');
    }
    return out;
}

} // namespace

std::string trimmed(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
}

ServerConfig::ServerConfig(std::string_view idServer, std::string_view relayServer, std::string_view apiServer,
                           std::string_view key)
    : idServer(trimmed(idServer))
    , relayServer(trimmed(relayServer))
    , apiServer(trimmed(apiServer))
    , key(trimmed(key))
{}

ServerConfig ServerConfig::fromOptions(const nlohmann::json& options)
{
    auto text = [&options](const char* name) {
        auto it = options.find(name);
        // find gives end() on a value that is no object, so such options yield four empty values.
        return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return ServerConfig(text("custom-rendezvous-server"), text("relay-server"), text("api-server"), text("key"));
}

std::optional<ServerConfig> ServerConfig::decode(std::string_view text)
{
    // The final false makes a syntax error yield a discarded value in place of an exception.
    Json object = Json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        QString reversed = QString::fromUtf8(text.data(), qsizetype(text.size()));
        std::reverse(reversed.begin(), reversed.end());
        const auto base64 = normalisedBase64(reversed);
        if (!base64) {
            return std::nullopt;
        }
        const auto bytes = QByteArray::fromBase64Encoding(*base64, QByteArray::Base64UrlEncoding |
                                                                       QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes) {
            return std::nullopt;
        }
        // Malformed UTF-8 becomes the replacement character, so the JSON reader sees valid text.
        const std::string json = QString::fromUtf8(*bytes).toStdString();
        object = Json::parse(json, nullptr, false);
        if (object.is_discarded() || !object.is_object()) {
            return std::nullopt;
        }
    }
    std::string host, relay, api, key;
    if (!readMember(object, "host", host) || !readMember(object, "relay", relay) || !readMember(object, "api", api) ||
        !readMember(object, "key", key)) {
        return std::nullopt;
    }
    return ServerConfig(host, relay, api, key);
}

std::string ServerConfig::toJsonText() const
{
    // The fields are public and may have changed since the constructor trimmed them, so they are
    // trimmed again. ordered_json keeps the members in this order; the plain json type would sort
    // them by name.
    const nlohmann::ordered_json object = {{"host", trimmed(idServer)},
                                           {"relay", trimmed(relayServer)},
                                           {"api", trimmed(apiServer)},
                                           {"key", trimmed(key)}};
    // With replace, invalid UTF-8 in a value is written as the replacement character; the default
    // handler would throw.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ServerConfig::encode() const
{
    const std::string json = toJsonText();
    QByteArray base64 = QByteArray(json.data(), qsizetype(json.size())).toBase64(QByteArray::Base64UrlEncoding);
    std::reverse(base64.begin(), base64.end());
    return base64.toStdString();
}

} // namespace ui
