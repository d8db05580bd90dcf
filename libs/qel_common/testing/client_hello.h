#pragma once

// Reads a TLS ClientHello as a client sent it: the server name (SNI) and the offered signature
// algorithms, so tests can see what our TLS clients put on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::testing {

struct ClientHello
{
    std::optional<std::string> server_name;
    std::vector<std::uint16_t> signature_algorithms;
};

// None when the bytes do not begin with a complete ClientHello record.
std::optional<ClientHello> parse_client_hello(std::string_view bytes);

} // namespace qel_common::testing
