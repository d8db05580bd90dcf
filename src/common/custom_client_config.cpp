/*
 * Reads a signed, base64-encoded JSON object from a text file in the application bundle and writes
 * its members into process-wide option maps. The text goes through fixed stages: UTF-8 check,
 * trimming, base64 decoding, signature check and JSON parsing. A failure in one of them logs a
 * single error line and ends the work before a value from the file is stored. Built-in server
 * values are written before and after the file, so they win over it.
 */
#include "custom_client_config.h"

#include "config/app_names.h"
#include "config/option_maps.h"
#include "custom_config_key.h"
#include "custom_settings.h"
#include "log.h"
#include "process_info.h"
#include "utf8.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace libtarnwick::common {
namespace {

constexpr std::string_view kTarget = "libtarnwick::common";

// Empty text decodes to an empty vector, not to nullopt, so callers have to check the size
// themselves. The buffer is rounded up: 44 characters reserve 36 bytes, and a 32-byte key is then
// cut to its real length.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text)
{
    // Standard alphabet, "=" padding required and canonical, nothing ignored inside.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Decodes one UTF-8 scalar at `at`; 0 with length 0 when the bytes are not UTF-8.
char32_t scalar_at(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size() || !qel_common::utf8::is_valid(text.substr(at, length))) {
        length = 0;
        return 0;
    }
    // The shifted mask drops the length bits of the lead byte. For C2 A0 the mask is 0x1F, the
    // lead gives 2, and 2 << 6 | 0x20 makes 0xA0.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = value << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return value;
}

bool is_white_space(char32_t c)
{
    // The Unicode White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Expects bytes whose signature has already been verified, since the members take effect as they
// are read.
void apply_message(const std::vector<unsigned char>& message)
{
    auto config = nlohmann::json::parse(message.begin(), message.end(), nullptr, false);
    if (config.is_discarded() || !config.is_object()) {
        qel_common::log::error(kTarget, "Failed to parse custom client config");
        return;
    }
    if (const auto it = config.find("app-name"); it != config.end()) {
        if (it->is_string()) {
            qel_common::config::set_app_name(it->get<std::string>());
        }
        // Removed even when it is not a string; what is left in the object at the end is taken as
        // preset passwords.
        config.erase(it);
    }
    // Defaults are applied before overrides, whatever their order in the text, so an override is
    // the last write to a map that both scopes share.
    if (const auto it = config.find("default-settings"); it != config.end()) {
        apply_custom_client_settings(*it, SettingsScope::Default);
        config.erase(it);
    }
    if (const auto it = config.find("override-settings"); it != config.end()) {
        apply_custom_client_settings(*it, SettingsScope::Override);
        config.erase(it);
    }
    auto& presets = qel_common::config::preset_password_settings();
    for (const auto& [name, member] : config.items()) {
        if (member.is_string()) {
            qel_common::config::OptionMapsWriter writer{&presets};
            writer.set(presets, name, member.get<std::string>());
        }
    }
}

} // namespace

std::string_view custom_config_public_key()
{
    return kConfiguredCustomConfigKey;
}

// The result is a view into `text` and must not outlive it.
std::string_view trim_unicode_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_white_space(scalar_at(text, begin, length)) || length == 0) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last scalar.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) {
            --start;
        }
        std::size_t length = 0;
        // Bytes that do not decode yield 0, which is no white space, so trimming stops at them.
        // The length test also stops it when stray continuation bytes follow a complete scalar.
        if (!is_white_space(scalar_at(text, start, length)) || start + length != end) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

void parse_custom_client_config_with_key(std::string_view text, std::string_view public_key_base64)
{
    const auto signed_message = decode_base64(text);
    if (!signed_message) {
        qel_common::log::error(kTarget, "Failed to decode custom client config");
        return;
    }
    const auto key = decode_base64(public_key_base64);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
        qel_common::log::error(kTarget, "Failed to parse public key of custom client");
        return;
    }
    std::vector<unsigned char> message(signed_message->size());
    unsigned long long message_length = 0;
    // The signed form is a 64-byte signature followed by the message, so shorter input is refused
    // before libsodium sees it.
    if (signed_message->size() < crypto_sign_BYTES ||
        crypto_sign_open(message.data(), &message_length, signed_message->data(), signed_message->size(),
                         key->data()) != 0) {
        qel_common::log::error(kTarget, "Failed to dec custom client config");
        return;
    }
    message.resize(static_cast<std::size_t>(message_length));
    apply_message(message);
}

void parse_custom_client_config(std::string_view text)
{
    parse_custom_client_config_with_key(text, custom_config_public_key());
}

void load_custom_client_config()
{
    builtin_server_defaults();
    // The lambda confines the early returns to the file step; the call after it runs on each of
    // these paths.
    [] {
        const auto executable = platform::darwin::process_info().current_executable_path();
        if (!executable) {
            return;
        }
        const std::filesystem::path path_of_executable(*executable);
        if (!path_of_executable.has_parent_path()) {
            return;
        }
        const auto path = path_of_executable.parent_path() / "../Resources" / "custom.txt";
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const auto text = content.str();
        // `in` is bad here when the file could not be opened. An empty file passes this test and
        // is refused later by the signature length check.
        if (!in || !qel_common::utf8::is_valid(text)) {
            qel_common::log::error(kTarget, "Failed to read custom client config");
            return;
        }
        parse_custom_client_config(trim_unicode_white_space(text));
    }();
    builtin_server_defaults();
}

} // namespace libtarnwick::common
