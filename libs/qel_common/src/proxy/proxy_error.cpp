/*
 * Builds proxy errors and renders them for three audiences. A factory fills in the kind and the
 * one payload field that belongs to it, and the kind then tells text(), debug() and to_error()
 * which field to read. text() gives the sentence shown to users, debug() the variant's name with
 * its payload for logs, and to_error() folds the variant into a general error that keeps the
 * sentence but loses the variant. A new kind needs a factory and a case in each of the three.
 */
#include "proxy_error.h"

#include "debug_text.h"

namespace qel_common::proxy {

// Returns string literals, so the view stays valid for the whole run. The line after the switch is
// reached only by a value outside the enumeration.
std::string_view to_string(HttpParseErrorKind kind)
{
    switch (kind) {
    case HttpParseErrorKind::HeaderName:
        return "invalid header name";
    case HttpParseErrorKind::HeaderValue:
        return "invalid header value";
    case HttpParseErrorKind::NewLine:
        return "invalid new line";
    case HttpParseErrorKind::Status:
        return "invalid response status";
    case HttpParseErrorKind::Token:
        return "invalid token";
    case HttpParseErrorKind::TooManyHeaders:
        return "too many headers";
    case HttpParseErrorKind::Version:
        return "invalid HTTP version";
    }
    return "invalid response";
}

namespace {

// The debug counterpart of to_string: HttpParseErrorKind::Token reads "Token" here and "invalid
// token" there.
std::string_view http_kind_name(HttpParseErrorKind kind)
{
    switch (kind) {
    case HttpParseErrorKind::HeaderName:
        return "HeaderName";
    case HttpParseErrorKind::HeaderValue:
        return "HeaderValue";
    case HttpParseErrorKind::NewLine:
        return "NewLine";
    case HttpParseErrorKind::Status:
        return "Status";
    case HttpParseErrorKind::Token:
        return "Token";
    case HttpParseErrorKind::TooManyHeaders:
        return "TooManyHeaders";
    case HttpParseErrorKind::Version:
        return "Version";
    }
    return "Unknown";
}

// Writes the nested error as a struct, for example Error { kind: K, text: "refused" }. The
// argument's type selects the to_string for general error kinds, not the one defined above.
std::string io_debug(const Error& error)
{
    return "Error { kind: " + std::string(to_string(error.kind)) + ", text: " + debug_quoted(error.text) + " }";
}

// Starting point of the factories: all payload fields keep their defaults. The defaulted
// operator== compares every field, including those the kind does not use, so a stray value there
// would make two otherwise equal errors differ.
ProxyConnectError of(ProxyErrorKind kind)
{
    ProxyConnectError e;
    e.kind = kind;
    return e;
}

} // namespace

// Shares the `io` field with native_tls; the kind alone tells the two apart.
ProxyConnectError ProxyConnectError::io_error(Error error)
{
    auto e = of(ProxyErrorKind::IoError);
    e.io = std::move(error);
    return e;
}
ProxyConnectError ProxyConnectError::target_parse(std::string text)
{
    auto e = of(ProxyErrorKind::TargetParseError);
    e.text_value = std::move(text);
    return e;
}
ProxyConnectError ProxyConnectError::http_parse(HttpParseErrorKind kind)
{
    auto e = of(ProxyErrorKind::HttpParseError);
    e.http = kind;
    return e;
}
ProxyConnectError ProxyConnectError::header_too_long(std::uint64_t size)
{
    auto e = of(ProxyErrorKind::MaximumResponseHeaderLengthExceeded);
    e.size = size;
    return e;
}
ProxyConnectError ProxyConnectError::end_of_file()
{
    return of(ProxyErrorKind::EndOfFile);
}
ProxyConnectError ProxyConnectError::bad_scheme(std::string text)
{
    auto e = of(ProxyErrorKind::UrlBadScheme);
    e.text_value = std::move(text);
    return e;
}
// The kind is UrlParseScheme for each parse failure, whatever went wrong; the exact cause sits in
// `url`.
ProxyConnectError ProxyConnectError::url_parse(url::ParseErrorKind kind)
{
    auto e = of(ProxyErrorKind::UrlParseScheme);
    e.url = kind;
    return e;
}
ProxyConnectError ProxyConnectError::no_http_code()
{
    return of(ProxyErrorKind::NoHttpCode);
}
// Despite the kind's name, `status` holds the code that was received instead of 200, for example
// 407.
ProxyConnectError ProxyConnectError::http_code(std::uint16_t status)
{
    auto e = of(ProxyErrorKind::HttpCode200);
    e.status = status;
    return e;
}
ProxyConnectError ProxyConnectError::resolution_failed(std::string text)
{
    auto e = of(ProxyErrorKind::AddressResolutionFailed);
    e.text_value = std::move(text);
    return e;
}
// The TLS error keeps its own kind inside `io`, which debug() prints, but to_error() reports the
// whole as ErrorKind::Other.
ProxyConnectError ProxyConnectError::native_tls(Error error)
{
    auto e = of(ProxyErrorKind::NativeTlsError);
    e.io = std::move(error);
    return e;
}

// The kind decides which payload is read, and the other fields are ignored. With http_code(407)
// the result is "The HTTP code is not equal 200: 407". The tests compare these sentences
// literally, so changing the wording breaks them.
std::string ProxyConnectError::text() const
{
    switch (kind) {
    case ProxyErrorKind::IoError:
        return "IO Error: " + io.text;
    case ProxyErrorKind::TargetParseError:
        return "Target parse error: " + text_value;
    case ProxyErrorKind::HttpParseError:
        return "HTTP parse error: " + std::string(to_string(http));
    case ProxyErrorKind::MaximumResponseHeaderLengthExceeded:
        return "The maximum response header length is exceeded: " + std::to_string(size);
    case ProxyErrorKind::EndOfFile:
        return "The end of file is reached";
    case ProxyErrorKind::UrlBadScheme:
        return "The url is error: " + text_value;
    case ProxyErrorKind::UrlParseScheme:
        return "The url parse error: " + std::string(url::to_string(url));
    case ProxyErrorKind::NoHttpCode:
        return "No HTTP code was found in the response";
    case ProxyErrorKind::HttpCode200:
        return "The HTTP code is not equal 200: " + std::to_string(status);
    case ProxyErrorKind::AddressResolutionFailed:
        return "The proxy address resolution failed: " + text_value;
    case ProxyErrorKind::NativeTlsError:
        return "The native tls error: " + io.text;
    }
    return {};
}

// Strings are quoted through debug_quoted while numbers go in bare, as in HttpCode200(407). Kinds
// without a payload print just their name, with no brackets.
std::string ProxyConnectError::debug() const
{
    switch (kind) {
    case ProxyErrorKind::IoError:
        return "IoError(" + io_debug(io) + ")";
    case ProxyErrorKind::TargetParseError:
        return "TargetParseError(" + debug_quoted(text_value) + ")";
    case ProxyErrorKind::HttpParseError:
        return "HttpParseError(" + std::string(http_kind_name(http)) + ")";
    case ProxyErrorKind::MaximumResponseHeaderLengthExceeded:
        return "MaximumResponseHeaderLengthExceeded(" + std::to_string(size) + ")";
    case ProxyErrorKind::EndOfFile:
        return "EndOfFile";
    case ProxyErrorKind::UrlBadScheme:
        return "UrlBadScheme(" + debug_quoted(text_value) + ")";
    case ProxyErrorKind::UrlParseScheme:
        return "UrlParseScheme(" + debug_quoted(url::to_string(url)) + ")";
    case ProxyErrorKind::NoHttpCode:
        return "NoHttpCode";
    case ProxyErrorKind::HttpCode200:
        return "HttpCode200(" + std::to_string(status) + ")";
    case ProxyErrorKind::AddressResolutionFailed:
        return "AddressResolutionFailed(" + debug_quoted(text_value) + ")";
    case ProxyErrorKind::NativeTlsError:
        return "NativeTlsError(" + io_debug(io) + ")";
    }
    return {};
}

// The message is text() in each case; only the general kind differs. An I/O error passes its own
// kind through, so callers can still branch on it, although its message gains the "IO Error: "
// prefix.
Error ProxyConnectError::to_error() const
{
    switch (kind) {
    case ProxyErrorKind::IoError:
        return make_error(io.kind, text());
    case ProxyErrorKind::EndOfFile:
        return make_error(ErrorKind::UnexpectedEof, text());
    // These three concern the text that was handed in, the target or the proxy URL, before any
    // answer from a proxy.
    case ProxyErrorKind::TargetParseError:
    case ProxyErrorKind::UrlBadScheme:
    case ProxyErrorKind::UrlParseScheme:
        return make_error(ErrorKind::InvalidInput, text());
    case ProxyErrorKind::NativeTlsError:
    case ProxyErrorKind::AddressResolutionFailed:
        return make_error(ErrorKind::Other, text());
    // Takes the kinds about the proxy's answer: an unparsable or overlong head, a missing status
    // code, or one other than 200. A new kind also ends up here unless it gets its own case.
    default:
        return make_error(ErrorKind::InvalidData, text());
    }
}

} // namespace qel_common::proxy
