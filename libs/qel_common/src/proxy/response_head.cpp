#include "response_head.h"

namespace qel_common::proxy {

namespace {

bool is_token(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F) {
        return false;
    }
    switch (c) {
    case '(':
    case ')':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
    case '"':
        return false;
    default:
        return true;
    }
}

// HTAB, SP, visible ASCII and obs-text.
bool is_field_byte(unsigned char c)
{
    return c == '\t' || c == ' ' || (c > 0x20 && c != 0x7F);
}

class Cursor
{
public:
    explicit Cursor(std::string_view text)
        : text_(text)
    {}
    bool done() const { return pos_ >= text_.size(); }
    int peek() const { return done() ? -1 : static_cast<unsigned char>(text_[pos_]); }
    void next() { ++pos_; }

    // CR LF or a lone LF; a CR without LF is no line end.
    bool newline()
    {
        if (peek() == '\r') {
            next();
            if (peek() != '\n') {
                return false;
            }
            next();
            return true;
        }
        if (peek() == '\n') {
            next();
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

ProxyResult<std::uint16_t> parse_response_head(std::string_view head)
{
    Cursor in(head);
    // Empty lines before the status line are skipped, as a lenient client does.
    while (in.peek() == '\r' || in.peek() == '\n') {
        if (!in.newline()) {
            return ProxyConnectError::http_parse(HttpParseErrorKind::NewLine);
        }
    }
    if (in.done()) {
        return ProxyConnectError::no_http_code();
    }
    for (const char expected : std::string_view("HTTP/1.")) {
        if (in.peek() != static_cast<unsigned char>(expected)) {
            return ProxyConnectError::http_parse(HttpParseErrorKind::Version);
        }
        in.next();
    }
    if (in.peek() != '0' && in.peek() != '1') {
        return ProxyConnectError::http_parse(HttpParseErrorKind::Version);
    }
    in.next();
    if (in.peek() != ' ') {
        return ProxyConnectError::http_parse(HttpParseErrorKind::Version);
    }
    while (in.peek() == ' ') {
        in.next();
    }
    unsigned status = 0;
    for (int i = 0; i < 3; ++i) {
        if (in.peek() < '0' || in.peek() > '9') {
            return ProxyConnectError::http_parse(HttpParseErrorKind::Status);
        }
        status = status * 10 + static_cast<unsigned>(in.peek() - '0');
        in.next();
    }
    if (in.peek() == ' ') {
        in.next();
        while (in.peek() != '\r' && in.peek() != '\n') {
            if (in.done() || !is_field_byte(static_cast<unsigned char>(in.peek()))) {
                return ProxyConnectError::http_parse(HttpParseErrorKind::Status);
            }
            in.next();
        }
    } else if (in.peek() != '\r' && in.peek() != '\n') {
        return ProxyConnectError::http_parse(HttpParseErrorKind::Status);
    }
    if (!in.newline()) {
        return ProxyConnectError::http_parse(HttpParseErrorKind::NewLine);
    }
    std::size_t fields = 0;
    for (;;) {
        if (in.peek() == '\r' || in.peek() == '\n') {
            if (!in.newline()) {
                return ProxyConnectError::http_parse(HttpParseErrorKind::NewLine);
            }
            break;
        }
        if (in.done()) {
            // An incomplete head has no status to trust.
            return ProxyConnectError::no_http_code();
        }
        if (fields == kMaxResponseHeaders) {
            return ProxyConnectError::http_parse(HttpParseErrorKind::TooManyHeaders);
        }
        if (!is_token(static_cast<unsigned char>(in.peek()))) {
            return ProxyConnectError::http_parse(HttpParseErrorKind::HeaderName);
        }
        while (is_token(static_cast<unsigned char>(in.peek()))) {
            in.next();
        }
        while (in.peek() == ' ' || in.peek() == '\t') {
            in.next();
        }
        if (in.peek() != ':') {
            return ProxyConnectError::http_parse(HttpParseErrorKind::HeaderName);
        }
        in.next();
        while (in.peek() != '\r' && in.peek() != '\n') {
            if (in.done() || !is_field_byte(static_cast<unsigned char>(in.peek()))) {
                return ProxyConnectError::http_parse(HttpParseErrorKind::HeaderValue);
            }
            in.next();
        }
        if (!in.newline()) {
            return ProxyConnectError::http_parse(HttpParseErrorKind::HeaderValue);
        }
        ++fields;
    }
    return static_cast<std::uint16_t>(status);
}

} // namespace qel_common::proxy
