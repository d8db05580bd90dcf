#pragma once

// The name matchers both readers share (the text reader here, the buffered reader for payloads
// that come before their tag), so a name is accepted alike on both paths. Each returns the
// index of the name, or the table's size for any other name.

#include "descriptors.h"

#include "key.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace libtarnwick::ipc {

inline constexpr NameTable<input::kKeyNameCount> kKeyNameTable{input::kKeyNames};
inline constexpr NameTable<9> kMouseButtonTable{input::kMouseButtonNames};

inline std::size_t data_kind_from_name(std::string_view name)
{
    return Enum<Data>::names.match(name);
}
inline std::size_t match_login_field_text(std::string_view name)
{
    return Record<kind::Login>::table.match(name);
}
inline std::size_t match_config_field(std::string_view name)
{
    return Record<Config>::table.match(name);
}
inline std::size_t match_config2_field(std::string_view name)
{
    return Record<Config2>::table.match(name);
}
inline std::size_t match_fs_kind(std::string_view name)
{
    return Enum<FS>::names.match(name);
}
inline std::size_t match_fs_fields_a(std::string_view name)
{
    return Record<fs::NewWrite>::table.match(name);
}
inline std::size_t match_fs_fields_b(std::string_view name)
{
    return Record<fs::CheckDigest>::table.match(name);
}
inline std::size_t match_fs_fields_c(std::string_view name)
{
    return Record<fs::ReadFile>::table.match(name);
}
inline std::size_t match_fs_fields_d(std::string_view name)
{
    return Record<fs::SendConfirmForRead>::table.match(name);
}
inline std::size_t match_fs_fields_e(std::string_view name)
{
    return Record<fs::ReadAllFiles>::table.match(name);
}
inline std::size_t match_read_job_init_result_field(std::string_view name)
{
    return Record<kind::ReadJobInitResult>::table.match(name);
}
inline std::size_t match_file_digest_field(std::string_view name)
{
    return Record<kind::FileDigestFromCM>::table.match(name);
}
inline std::size_t match_key_name(std::string_view name)
{
    return kKeyNameTable.match(name);
}
inline std::size_t match_mouse_button_name(std::string_view name)
{
    return kMouseButtonTable.match(name);
}
inline std::size_t match_data_keyboard_kind(std::string_view name)
{
    return Enum<DataKeyboard>::names.match(name);
}
inline std::size_t match_data_mouse_kind(std::string_view name)
{
    return Enum<DataMouse>::names.match(name);
}
inline std::size_t match_data_portable_service_kind(std::string_view name)
{
    return Enum<DataPortableService>::names.match(name);
}

// The one character of a `Layout` text (valid UTF-8), or nothing when it holds zero or several.
inline std::optional<char32_t> single_character(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const auto b0 = static_cast<unsigned char>(text[0]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (text.size() != length) {
        return std::nullopt;
    }
    if (length == 1) {
        return static_cast<char32_t>(b0);
    }
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return c;
}

} // namespace libtarnwick::ipc
