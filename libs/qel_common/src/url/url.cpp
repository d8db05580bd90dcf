/*
 * Parses absolute URLs in the manner of the WHATWG URL standard and writes them back as text.
 * parse repairs and trims the input, then Parser::run walks it byte by byte as a state machine,
 * collecting the current component in buffer_ and storing it in url_ when a delimiter ends it.
 * Host text goes to parse_host, which settles on an IPv6, opaque, IPv4 or domain host. Components
 * are percent-encoded as they are stored, so serialize only has to join them. Failures return a
 * ParseErrorKind at the point where they are found.
 */
#include "url.h"

#include <idn2.h>

#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace qel_common::url {

namespace {

// Outside the range 0 to 255 that input bytes take, so a NUL byte in the input is not mistaken for
// the end.
constexpr int kEof = -1;

bool is_alpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}
bool is_hex(int c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(int c)
{
    if (is_digit(c)) {
        return c - '0';
    }
    // Setting bit 0x20 lower-cases the letter: 'B' (0x42) becomes 'b' (0x62), which gives 1 + 10 =
    // 11. The caller must have checked is_hex.
    return (c | 0x20) - 'a' + 10;
}
char lower(char c)
{
    // ASCII only and independent of the locale; bytes of UTF-8 sequences pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Percent-encode sets, as predicates over one byte. Bytes above 0x7E are in every set, so
// UTF-8 sequences are encoded byte by byte.
bool in_c0_control_set(unsigned char c)
{
    return c < 0x20 || c > 0x7E;
}
// Each set extends a smaller one. '%' is in none of them, so an escape already in the input, such
// as "%41", is kept and not encoded twice.
bool in_fragment_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c)
{
    return in_query_set(c) || c == '\'';
}
bool in_path_set(unsigned char c)
{
    return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c)
{
    // The range from '[' to '^' takes in '[', '\\', ']' and '^'.
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}

template <class Set>
void percent_encode_into(std::string& out, char c, Set in_set)
{
    // Unsigned, so that the shift below gives an index from 0 to 15. The byte 0xC3 becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (!in_set(byte)) {
        out.push_back(c);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

bool is_forbidden_host_code_point(unsigned char c)
{
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c)
{
    // '%' is forbidden here but not in opaque hosts: a domain has already been percent-decoded,
    // while an opaque host keeps its escapes.
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. Values saturate above 2^32,
// which every caller treats as too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    if (input.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // A lone "0" fails both size checks and is read as decimal zero.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    if (input.empty()) {
        // Reached for a bare "0x", which counts as zero, whereas an empty part is an error.
        return 0;
    }
    std::uint64_t value = 0;
    // Capping at 2^40 keeps the next step, at most 2^40 * 16 + 15, well inside 64 bits, so a long
    // run of digits can't wrap around to a valid value.
    constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
    for (const char ch : input) {
        int digit = -1;
        if (radix == 16 && is_hex(ch)) {
            digit = hex_value(ch);
        } else if (radix == 10 && is_digit(ch)) {
            digit = ch - '0';
        } else if (radix == 8 && ch >= '0' && ch <= '7') {
            digit = ch - '0';
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = std::min(kSaturated, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
    }
    return value;
}

// Returns at least one part: "" gives one empty part and "a." gives "a" and "". The views point
// into the input, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view input)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// Decides whether a host has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// still counts.
bool ends_in_a_number(std::string_view input)
{
    auto parts = split_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t, ParseErrorKind> parse_ipv4(std::string_view input)
{
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    // With this check there are one to four numbers, which keeps the shifts below between 0 and 32
    // bits.
    if (parts.size() > 4) {
        return ParseErrorKind::InvalidIpv4Address;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) {
            return ParseErrorKind::InvalidIpv4Address;
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return ParseErrorKind::InvalidIpv4Address;
        }
    }
    // The last number fills all the bytes the others leave. For "127.1" there are two numbers, so
    // the limit is 2^24 and the address is 1 + (127 << 24), that is 127.0.0.1. With four numbers
    // the limit is 256.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) {
        return ParseErrorKind::InvalidIpv4Address;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

Result<Ipv6Address, ParseErrorKind> parse_ipv6(std::string_view input)
{
    Ipv6Address address;
    // The index of the next piece to fill, while compress is the index just after the "::", or -1
    // if none was seen. An address may have one "::" at most.
    int piece_index = 0;
    int compress = -1;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
    };
    constexpr auto kFail = ParseErrorKind::InvalidIpv6Address;
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return kFail;
        }
        pointer += 2;
        // The "::" takes up one piece itself, which stays zero.
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != kEof) {
        // All eight pieces are used, yet there is more input.
        if (piece_index == 8) {
            return kFail;
        }
        // The first colon was consumed after the previous piece, so a colon here is the second
        // half of "::".
        if (at(pointer) == ':') {
            if (compress != -1) {
                return kFail;
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_hex(at(pointer))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0) {
                return kFail;
            }
            pointer -= static_cast<std::size_t>(length);
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece_index > 6) {
                return kFail;
            }
            int numbers_seen = 0;
            while (at(pointer) != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return kFail;
                    }
                }
                if (!is_digit(at(pointer))) {
                    return kFail;
                }
                while (is_digit(at(pointer))) {
                    const int number = at(pointer) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A second digit after a leading zero, as in "01", is refused; there is no
                        // octal form here.
                        return kFail;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) {
                        return kFail;
                    }
                    ++pointer;
                }
                // Two decimal numbers share one piece: 192 and 168 give 0xC0 * 0x100 + 0xA8 =
                // 0xC0A8. That is why piece_index advances after the second and fourth numbers.
                address.pieces[piece_index] =
                    static_cast<std::uint16_t>(address.pieces[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return kFail;
            }
            // The inner loop has read to the end of the input, so the IPv4 tail is the last thing
            // in an address.
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A single colon at the end, as in "1:", is an error. In "1::" another colon follows,
            // which the top of the loop handles.
            if (at(pointer) == kEof) {
                return kFail;
            }
        } else if (at(pointer) != kEof) {
            return kFail;
        }
        address.pieces[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces after "::" to the end, leaving zeros in between. For "1::2", piece 0 is 1,
    // compress is 2 and piece 2 is 2; piece_index is 3, so one swap exchanges pieces 7 and 2,
    // giving 1:0:0:0:0:0:0:2.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address.pieces[piece_index], address.pieces[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // Without "::" all eight pieces must be written out.
        return kFail;
    }
    return address;
}

Result<Host, ParseErrorKind> parse_opaque_host(std::string_view input)
{
    Host host;
    host.kind = input.empty() ? Host::Kind::Empty : Host::Kind::Opaque;
    for (const char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            return ParseErrorKind::InvalidDomainCharacter;
        }
        percent_encode_into(host.text, c, in_c0_control_set);
    }
    return host;
}

Result<Host, ParseErrorKind> parse_host(std::string_view input, bool is_opaque)
{
    // Brackets come first, because an IPv6 address is read the same way for special and other
    // schemes.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return ParseErrorKind::InvalidIpv6Address;
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return address.error();
        }
        Host host;
        host.kind = Host::Kind::Ipv6;
        host.ipv6 = *address;
        return host;
    }
    // Returns before the decoding and lower-casing below, so an opaque host keeps its escapes and
    // its letter case.
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // Decoding first means that "ex%61mple" is the same host as "example", and that a forbidden
    // character written as an escape is still caught below.
    std::string domain = percent_decode(input);
    // A non-ASCII domain goes through UTS #46 (non-transitional) to its punycode form; an ASCII
    // one only needs the lower-casing below.
    if (std::any_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        char* mapped = nullptr;
        if (idn2_to_ascii_8z(domain.c_str(), &mapped, IDN2_NONTRANSITIONAL) != IDN2_OK) {
            idn2_free(mapped);
            return ParseErrorKind::IdnaError;
        }
        // Copied before the library's string is freed.
        domain = mapped;
        idn2_free(mapped);
    }
    if (domain.empty()) {
        return ParseErrorKind::IdnaError;
    }
    std::string ascii;
    ascii.reserve(domain.size());
    for (const char c : domain) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return ParseErrorKind::InvalidDomainCharacter;
        }
        ascii.push_back(lower(c));
    }
    // Checked on the mapped, lower-cased text. A name whose last part looks numeric must parse as
    // IPv4 or the whole URL fails; it doesn't fall back to a domain.
    if (ends_in_a_number(ascii)) {
        auto address = parse_ipv4(ascii);
        if (!address) {
            return address.error();
        }
        Host host;
        host.kind = Host::Kind::Ipv4;
        host.ipv4 = *address;
        return host;
    }
    Host host;
    host.kind = Host::Kind::Domain;
    host.text = std::move(ascii);
    return host;
}

bool is_single_dot(std::string_view s)
{
    // The path encoder leaves '%' alone, so an escaped dot reaches this check as it was written
    // and counts as a dot.
    return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s)
{
    // Of the two-character strings only ".." qualifies; the escaped forms are longer and are
    // compared without regard to case.
    if (s.size() == 2) {
        return s == "..";
    }
    std::string low(s);
    std::transform(low.begin(), low.end(), low.begin(), lower);
    return low == ".%2e" || low == "%2e." || low == "%2e%2e";
}

// Strips leading and trailing C0 controls and spaces and removes every tab and newline.
std::string clean_input(std::string_view input)
{
    std::size_t begin = 0;
    std::size_t end = input.size();
    // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative and count
    // as controls.
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // These are dropped from the middle too, so "ht\ntp" reads as "http". Spaces inside the
        // text stay.
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') {
            out.push_back(input[i]);
        }
    }
    return out;
}

// The steps of Parser::run, named for the part of the URL expected next. There is none for
// relative references: text without a scheme fails in the first two states.
enum class State
{
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Holds the cleaned input, the position in it and the Url being built. An instance is good for one
// run, which moves the result out.
class Parser
{
public:
    explicit Parser(std::string input)
        : input_(std::move(input))
    {}

    Result<Url, ParseErrorKind> run();

private:
    // Bytes are read as unsigned, because 0xFF as a signed char would be -1 and look like kEof.
    // Positions past the end give kEof.
    int at(std::size_t i) const { return i < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof; }
    bool remaining_starts_with(std::string_view s) const
    {
        // Looks at the text after the current character. The size check keeps substr from being
        // given a position past the end, which would throw.
        return input_.size() > pointer_ + 1 && std::string_view(input_).substr(pointer_ + 1).starts_with(s);
    }
    // Valid only while the path is a list of segments; std::get throws once the path has become an
    // opaque string.
    std::vector<std::string>& segments() { return std::get<0>(url_.path); }
    void finish_query_buffer();

    std::string input_;
    std::size_t pointer_ = 0;
    Url url_;
    // Text of the component being read. A state that uses it leaves it empty for the next one.
    std::string buffer_;
    bool at_sign_seen_ = false;
    // Set between '[' and ']' so that the colons of an IPv6 address don't start a port.
    bool inside_brackets_ = false;
    // The first ':' in the credentials switches from username to password; later ones belong to
    // the password and are encoded.
    bool password_token_seen_ = false;
};

void Parser::finish_query_buffer()
{
    // The query must already be set: each transition into State::Query assigns an empty string
    // first, which also keeps "?" with nothing after it distinct from no query.
    std::string& query = *url_.query;
    const bool special = url_.is_special();
    for (const char c : buffer_) {
        if (special) {
            percent_encode_into(query, c, in_special_query_set);
        } else {
            percent_encode_into(query, c, in_query_set);
        }
    }
    buffer_.clear();
}

Result<Url, ParseErrorKind> Parser::run()
{
    State state = State::SchemeStart;
    // pointer_ moves one past the input's end, where c is EOF; the loop ends after EOF was handled.
    for (pointer_ = 0;; ++pointer_) {
        // Where a state does --pointer_, the loop's increment cancels it and the next state sees
        // the same character again; ++pointer_ skips one character more.
        const int c = at(pointer_);
        // Worked out on each turn, since the scheme becomes known partway through. It is false
        // while the scheme is still empty.
        const bool special = url_.is_special();
        switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                buffer_.push_back(lower(static_cast<char>(c)));
                state = State::Scheme;
            } else {
                return ParseErrorKind::RelativeUrlWithoutBase;
            }
            break;
        case State::Scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer_.push_back(lower(static_cast<char>(c)));
            } else if (c == ':') {
                url_.scheme = std::move(buffer_);
                // A moved-from string has an unspecified value, so it is cleared before reuse.
                buffer_.clear();
                // "http:" goes on to an authority, "foo:/bar" may have an authority or a path, and
                // "mailto:x" has an opaque path.
                if (url_.is_special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with("/")) {
                    state = State::PathOrAuthority;
                    ++pointer_;
                } else {
                    // Putting a string in the path is what marks it as opaque.
                    url_.path = std::string{};
                    state = State::OpaquePath;
                }
            } else {
                return ParseErrorKind::RelativeUrlWithoutBase;
            }
            break;
        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining_starts_with("/")) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer_;
            } else {
                state = State::SpecialAuthorityIgnoreSlashes;
                --pointer_;
            }
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer_;
            }
            break;
        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                // A single slash was followed by something else, so "foo:/bar" has no host. That
                // slash is already consumed, and the path starts at "bar".
                state = State::Path;
                --pointer_;
            }
            break;
        case State::Authority:
            if (c == '@') {
                if (at_sign_seen_) {
                    // Only the last '@' ends the credentials; an earlier one is part of them. In
                    // "a@b@host" the first '@' stores "a", and the second turns "b" into "%40b",
                    // so the username is "a%40b".
                    buffer_.insert(0, "%40");
                }
                at_sign_seen_ = true;
                for (const char b : buffer_) {
                    if (b == ':' && !password_token_seen_) {
                        password_token_seen_ = true;
                        continue;
                    }
                    percent_encode_into(password_token_seen_ ? url_.password : url_.username, b, in_userinfo_set);
                }
                buffer_.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (at_sign_seen_ && buffer_.empty()) {
                    return ParseErrorKind::EmptyHost;
                }
                pointer_ -= buffer_.size() + 1;
                buffer_.clear();
                state = State::Host;
            } else {
                buffer_.push_back(static_cast<char>(c));
            }
            break;
        case State::Host:
            if ((c == ':' && !inside_brackets_) || c == kEof || c == '/' || c == '?' || c == '#' ||
                (special && c == '\\')) {
                const bool port_follows = c == ':';
                // A special scheme needs a host. Other schemes may leave it empty, but not in
                // front of a port.
                if (buffer_.empty() && (port_follows || special)) {
                    return ParseErrorKind::EmptyHost;
                }
                auto host = parse_host(buffer_, !special);
                if (!host) {
                    return host.error();
                }
                url_.host = std::move(*host);
                buffer_.clear();
                if (port_follows) {
                    state = State::Port;
                } else {
                    state = State::PathStart;
                    --pointer_;
                }
            } else {
                if (c == '[') {
                    inside_brackets_ = true;
                } else if (c == ']') {
                    inside_brackets_ = false;
                }
                buffer_.push_back(static_cast<char>(c));
            }
            break;
        case State::Port:
            if (is_digit(c)) {
                buffer_.push_back(static_cast<char>(c));
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (!buffer_.empty()) {
                    std::uint32_t port = 0;
                    for (const char d : buffer_) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        // Checked after each digit, so the value never exceeds 65535 * 10 + 9 and
                        // can't overflow.
                        if (port > 65535) {
                            return ParseErrorKind::InvalidPort;
                        }
                    }
                    if (default_port(url_.scheme) == port) {
                        url_.port.reset();
                    } else {
                        url_.port = static_cast<std::uint16_t>(port);
                    }
                    buffer_.clear();
                }
                state = State::PathStart;
                --pointer_;
            } else {
                return ParseErrorKind::InvalidPort;
            }
            break;
        case State::PathStart:
            if (special) {
                state = State::Path;
                if (c != '/' && c != '\\') {
                    --pointer_;
                }
            } else if (c == '?') {
                url_.query = std::string{};
                state = State::Query;
            } else if (c == '#') {
                url_.fragment = std::string{};
                state = State::Fragment;
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/') {
                    --pointer_;
                }
            }
            break;
        case State::Path:
            if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special && c == '\\');
                // ".." removes the previous segment, or nothing at the root. "/a/../b" gives "/b".
                if (is_double_dot(buffer_)) {
                    if (!segments().empty()) {
                        segments().pop_back();
                    }
                    // When nothing follows the dots, an empty segment keeps the trailing slash:
                    // "/a/.." becomes "/" and "/a/." becomes "/a/".
                    if (!slash) {
                        segments().emplace_back();
                    }
                } else if (is_single_dot(buffer_) && !slash) {
                    segments().emplace_back();
                } else if (!is_single_dot(buffer_)) {
                    segments().push_back(buffer_);
                }
                buffer_.clear();
                if (c == '?') {
                    url_.query = std::string{};
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment = std::string{};
                    state = State::Fragment;
                }
            } else {
                percent_encode_into(buffer_, static_cast<char>(c), in_path_set);
            }
            break;
        case State::OpaquePath:
            if (c == '?') {
                url_.query = std::string{};
                state = State::Query;
            } else if (c == '#') {
                url_.fragment = std::string{};
                state = State::Fragment;
            } else if (c != kEof) {
                // No dot handling and no splitting at slashes here, and spaces stay as they are.
                percent_encode_into(std::get<1>(url_.path), static_cast<char>(c), in_c0_control_set);
            }
            break;
        case State::Query:
            if (c == '#' || c == kEof) {
                // Encoding waits until the whole query is in the buffer; the '#' that ends it is
                // not part of it.
                finish_query_buffer();
                if (c == '#') {
                    url_.fragment = std::string{};
                    state = State::Fragment;
                }
            } else {
                buffer_.push_back(static_cast<char>(c));
            }
            break;
        case State::Fragment:
            if (c != kEof) {
                percent_encode_into(*url_.fragment, static_cast<char>(c), in_fragment_set);
            }
            break;
        }
        // Both conditions are needed: a state that stepped back at the end of the input leaves
        // pointer_ before it, and the next state must still handle the end.
        if (c == kEof && pointer_ >= input_.size()) {
            break;
        }
    }
    // url_ is a member, so it would be copied without the explicit move.
    return std::move(url_);
}

} // namespace

std::string_view to_string(ParseErrorKind kind)
{
    switch (kind) {
    case ParseErrorKind::EmptyHost:
        return "empty host";
    case ParseErrorKind::IdnaError:
        return "invalid international domain name";
    case ParseErrorKind::InvalidPort:
        return "invalid port number";
    case ParseErrorKind::InvalidIpv4Address:
        return "invalid IPv4 address";
    case ParseErrorKind::InvalidIpv6Address:
        return "invalid IPv6 address";
    case ParseErrorKind::InvalidDomainCharacter:
        return "invalid domain character";
    case ParseErrorKind::RelativeUrlWithoutBase:
        return "relative URL without a base";
    case ParseErrorKind::RelativeUrlWithCannotBeABaseBase:
        return "relative URL with a cannot-be-a-base base";
    case ParseErrorKind::SetHostOnCannotBeABaseUrl:
        return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case ParseErrorKind::Overflow:
        return "URLs more than 4 GB are not supported";
    }
    // The switch covers the kinds without a default, so a compiler that warns about switches can
    // point out a new one; this answers for a value outside the enum.
    return "invalid URL";
}

// Also serves as the list of special schemes, so adding one here changes how its URLs are parsed
// as well as their port. Expects lower case, which the parser ensures.
std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool Url::is_special() const
{
    return default_port(scheme).has_value();
}

std::string serialize_ipv4(std::uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

std::string serialize_ipv6(const Ipv6Address& address)
{
    // The first longest run of two or more zero pieces is compressed.
    int best_start = -1;
    // Starting from 1 leaves single zero pieces alone, and the strict comparison below keeps the
    // first of two equally long runs.
    int best_length = 1;
    for (int i = 0; i < 8;) {
        if (address.pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address.pieces[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out;
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address.pieces[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (best_start == i) {
            // The piece before has already written its colon, so one more completes "::"; at the
            // very start both are needed. 1:0:0:0:0:0:0:2 comes out as "1:", ":" and "2".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char piece[8];
        std::snprintf(piece, sizeof piece, "%x", address.pieces[i]);
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    return out;
}

std::string Host::serialize() const
{
    switch (kind) {
    case Kind::Ipv4:
        return serialize_ipv4(ipv4);
    case Kind::Ipv6:
        return "[" + serialize_ipv6(ipv6) + "]";
    case Kind::Domain:
    case Kind::Opaque:
        return text;
    case Kind::Empty:
        return {};
    }
    return {};
}

std::string Url::path_text() const
{
    if (has_opaque_path()) {
        return std::get<1>(path);
    }
    std::string out;
    for (const auto& segment : std::get<0>(path)) {
        // Each segment brings its own slash, so the list "a", "" is written as "/a/".
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::serialize() const
{
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // A password without a username is still written, as ":password@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ":" + password;
            }
            out += "@";
        }
        out += host->serialize();
        if (port) {
            out += ":" + std::to_string(*port);
        }
    } else if (!has_opaque_path() && std::get<0>(path).size() > 1 && std::get<0>(path)[0].empty()) {
        // With no host, an empty first segment would make the path start with "//" and be parsed
        // again as an authority. The "/." prevents that: segments "" and "p" are written as
        // "foo:/.//p", which parses back to the same list.
        out += "/.";
    }
    out += path_text();
    // A query that is present but empty still writes its "?"; the same holds for the fragment and
    // "#".
    if (query) {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hexadecimal digits after it, as in "%zz" or a final "%4", is copied as
        // it stands. The result may be any bytes, not necessarily valid UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Result<Url, ParseErrorKind> parse(std::string_view input)
{
    // Checked before the text is copied.
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
        return ParseErrorKind::Overflow;
    }
    // The standard parses scalar values: invalid UTF-8 reads as U+FFFD, as a browser's string would hold it.
    const std::string text = utf8::is_valid(input) ? std::string(input) : utf8::to_lossy(input);
    return Parser(clean_input(text)).run();
}

} // namespace qel_common::url
