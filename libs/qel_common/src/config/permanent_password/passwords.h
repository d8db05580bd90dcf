#pragma once

// The permanent password (a salted SHA-256 digest sealed in the "01" form in Config), the preset
// password of the custom client configuration, and the temporary password held only in memory.
// The storage forms are kept as they are: a checker outside this system reads them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qel_common::config {

inline constexpr std::string_view kPasswordChars = "23456789abcdefghijkmnpqrstuvwxyz";
inline constexpr std::string_view kNumericPasswordChars = "0123456789";
inline constexpr std::size_t kSaltChars = 32;

// SHA-256 of the password's bytes followed by the salt's.
std::array<std::uint8_t, 32> password_salt_digest(std::string_view password, std::string_view salt);

// False when changing it is disabled or the storage cannot be sealed. An empty password removes
// it; any change also empties the trusted-device list.
bool set_permanent_password_storage(const std::string& password);
std::pair<std::string, std::string> get_permanent_password_storage_and_salt();
bool is_permanent_password_set();
bool uses_preset_password();
bool is_valid_password_storage(std::string_view storage, bool salt_present);
std::pair<std::string, std::string> preset_password_and_salt();
bool is_preset_password_valid();

// The stored salt, or a new one handed to set_salt_checked (returned whether or not it was kept).
std::string salt_or_generate();
// Refused (logged) while a hashed password and a salt are stored.
void set_salt_checked(const std::string& salt);

// Each character from a fresh 64-bit random number, taken modulo the alphabet's size.
std::string random_chars(std::size_t length, std::string_view alphabet);
// 6, 8 or 10 characters by "temporary-password-length"; digits only with
// "allow-numeric-one-time-password" = "Y".
std::string generate_temporary_password();
void update_temporary_password();
// Never stored, never logged.
std::string temporary_password();

bool hide_cm_allowed();

} // namespace qel_common::config
