#pragma once

// custom.txt texts for tests, signed with the seed of the build's default verifying key: the
// seed exists only here.

#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::common::testing {

inline constexpr std::string_view kTestPublicKey = "saTsZsl/WH3LI+SWD7139Z1v1QOxgWyneVOnLVwz+4c=";

std::string to_base64(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> from_base64(std::string_view text);

// The combined signed message (signature, then message) by libsodium.
std::vector<unsigned char> libsodium_signed(std::string_view message);
// Its base64 text, as a custom.txt holds it.
std::string libsodium_text(std::string_view message);
// The same signed by tweetnacl under Node (testing/peers/nacl_sign.js).
std::string tweetnacl_text(std::string_view message);

} // namespace libtarnwick::common::testing
