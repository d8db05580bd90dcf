#pragma once

// ProxyConnectError: the typed error of every proxy step, with the texts users and logs see.
// Callers above the proxy steps carry it as a plain Error (to_error) whose text is the display text.

#include "result.h"
#include "url/url.h"

#include <cstdint>
#include <string>

namespace qel_common::proxy {

enum class HttpParseErrorKind
{
    HeaderName,
    HeaderValue,
    NewLine,
    Status,
    Token,
    TooManyHeaders,
    Version,
};

std::string_view to_string(HttpParseErrorKind kind);

// In debug order.
enum class ProxyErrorKind
{
    IoError,
    TargetParseError,
    HttpParseError,
    MaximumResponseHeaderLengthExceeded,
    EndOfFile,
    UrlBadScheme,
    UrlParseScheme,
    NoHttpCode,
    HttpCode200,
    AddressResolutionFailed,
    NativeTlsError,
};

struct ProxyConnectError
{
    ProxyErrorKind kind = ProxyErrorKind::IoError;
    // IoError: the I/O error; NativeTlsError: the TLS stack's error.
    Error io;
    // TargetParseError, UrlBadScheme, AddressResolutionFailed.
    std::string text_value;
    HttpParseErrorKind http = HttpParseErrorKind::Status;
    url::ParseErrorKind url = url::ParseErrorKind::EmptyHost;
    std::uint64_t size = 0;
    std::uint16_t status = 0;

    static ProxyConnectError io_error(Error error);
    static ProxyConnectError target_parse(std::string text);
    static ProxyConnectError http_parse(HttpParseErrorKind kind);
    static ProxyConnectError header_too_long(std::uint64_t size);
    static ProxyConnectError end_of_file();
    static ProxyConnectError bad_scheme(std::string text);
    static ProxyConnectError url_parse(url::ParseErrorKind kind);
    static ProxyConnectError no_http_code();
    static ProxyConnectError http_code(std::uint16_t status);
    static ProxyConnectError resolution_failed(std::string text);
    static ProxyConnectError native_tls(Error error);

    // "The HTTP code is not equal 200: 407".
    std::string text() const;
    // The variant's name with its payload: "HttpCode200(407)".
    std::string debug() const;
    // The general error: I/O errors keep their kind, the text is the display text.
    Error to_error() const;

    bool operator==(const ProxyConnectError&) const = default;
};

template <class T>
using ProxyResult = Result<T, ProxyConnectError>;

} // namespace qel_common::proxy
