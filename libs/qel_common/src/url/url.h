#pragma once

// A WHATWG URL parser for absolute URLs (no base URL). Special schemes are http, https, ws, wss
// and ftp; every other scheme is non-special (opaque host, or an opaque path without "//").
// Non-ASCII domains are mapped by UTS #46 (non-transitional) to punycode; one that does not map
// fails with "invalid international domain name".

#include "result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qel_common::url {

enum class ParseErrorKind
{
    EmptyHost,
    IdnaError,
    InvalidPort,
    InvalidIpv4Address,
    InvalidIpv6Address,
    InvalidDomainCharacter,
    RelativeUrlWithoutBase,
    RelativeUrlWithCannotBeABaseBase,
    SetHostOnCannotBeABaseUrl,
    Overflow,
};

// The texts users and logs see ("empty host", "invalid port number", ...).
std::string_view to_string(ParseErrorKind kind);

struct Ipv6Address
{
    std::uint16_t pieces[8] = {};
    bool operator==(const Ipv6Address&) const = default;
};

// A domain (lower case ASCII), an IPv4 or IPv6 address, an opaque host of a non-special URL, or
// the empty host ("foo://").
struct Host
{
    enum class Kind
    {
        Domain,
        Ipv4,
        Ipv6,
        Opaque,
        Empty,
    };
    Kind kind = Kind::Empty;
    std::string text; // Domain, Opaque
    std::uint32_t ipv4 = 0;
    Ipv6Address ipv6;

    // The serialised host: IPv6 in brackets.
    std::string serialize() const;
    bool operator==(const Host&) const = default;
};

struct Url
{
    std::string scheme; // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port; // absent when none was given or it equals the default
    // A list of segments, or an opaque path (non-special URL without "//" after the scheme).
    std::variant<std::vector<std::string>, std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const;
    bool has_opaque_path() const { return path.index() == 1; }
    std::string path_text() const;
    std::string serialize() const;
};

Result<Url, ParseErrorKind> parse(std::string_view input);

// The default port of a special scheme, else none.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The serialised IPv6 address, without brackets, with the longest run of zero pieces compressed.
std::string serialize_ipv6(const Ipv6Address& address);
std::string serialize_ipv4(std::uint32_t address);

// Percent-decoding of "%XX" sequences; others pass through unchanged.
std::string percent_decode(std::string_view text);

} // namespace qel_common::url
