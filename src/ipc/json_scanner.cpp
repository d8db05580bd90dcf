/*
 * Reads JSON text in place, one step at a time, as the caller asks for values. The caller peeks at
 * the next token, calls the matching reader, and walks containers with begin_array() or
 * begin_object() followed by next_element() or next_key(); finish() then checks that nothing is
 * left. All readers move one shared position through the text. The first failure is stored with
 * its line and column, and from then on the readers return false without moving, so a caller may
 * check late. A nesting budget limits the containers the caller opens, while skip() keeps its own
 * stack.
 */
#include "json_scanner.h"

#include "hex_digit.h"
#include "plain_run.h"

#include "utf8.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace libtarnwick::ipc {
namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// std::to_chars gives the shortest digits that read back to the same value, which fit easily in 32
// characters.
std::string describe_number(const Number& number)
{
    switch (number.kind) {
    case Number::Kind::UInt64:
        return "integer `" + std::to_string(number.u) + "`";
    case Number::Kind::Int64:
        return "integer `" + std::to_string(number.i) + "`";
    case Number::Kind::Float64: {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, number.f).ptr;
        return "floating point `" + std::string(digits, end) + "`";
    }
    }
    return {};
}

JsonScanner::JsonScanner(std::string_view text)
    : begin_(text.data())
    , p_(text.data())
    , end_(text.data() + text.size())
{}

// Returns false in each case, so callers can write `return fail(...)`. Lines are counted only
// here, by going over the text again from its start, so reading itself needs no bookkeeping.
bool JsonScanner::fail(ReaderErrorKind kind, std::string text)
{
    // The first error stays; later ones would only be its consequences.
    if (failed_) {
        return false;
    }
    failed_ = true;
    // Line: 1 plus the line feeds before the failing byte; column: its place in its line, or at
    // the end of the text the length of the last line.
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < p_; ++q) {
        if (*q == '\n') {
            ++line;
            line_start = q + 1;
        }
    }
    const auto offset = static_cast<std::size_t>(p_ - line_start);
    const std::size_t column = p_ < end_ ? offset + 1 : offset;
    error_.kind = kind;
    error_.line = line;
    error_.column = column;
    error_.text = std::move(text) + " at line " + std::to_string(line) + " column " + std::to_string(column);
    return false;
}

// Keeps the stored line and column, and takes the text as it is, with no position added.
void JsonScanner::replace_error(ReaderErrorKind kind, std::string text)
{
    error_.kind = kind;
    error_.text = std::move(text);
}

void JsonScanner::skip_white_space()
{
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
        ++p_;
    }
}

// Moves over white space but not over the token. The first byte alone decides, so "nul" counts as
// Null and fails only when literal() reads it.
Token JsonScanner::peek()
{
    skip_white_space();
    if (p_ == end_) {
        return Token::End;
    }
    switch (*p_) {
    case 'n':
        return Token::Null;
    case 't':
        return Token::True;
    case 'f':
        return Token::False;
    case '"':
        return Token::String;
    case '[':
        return Token::Array;
    case '{':
        return Token::Object;
    case '-':
        return Token::Number;
    default:
        return is_digit(*p_) ? Token::Number : Token::Invalid;
    }
}

// Does not look at what follows the word: in "nullx" the x is left for the next step to refuse.
bool JsonScanner::literal(std::string_view word)
{
    for (const char c : word) {
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        }
        if (*p_ != c) {
            return fail(ReaderErrorKind::Syntax, "expected ident");
        }
        ++p_;
    }
    return true;
}

bool JsonScanner::null()
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    return literal("null");
}

bool JsonScanner::boolean(bool& value)
{
    if (failed_) {
        return false;
    }
    const Token token = peek();
    // Any token other than True is read as "false", so a caller that did not peek gets a syntax
    // error from literal().
    value = token == Token::True;
    return literal(value ? "true" : "false");
}

// Checks the JSON grammar by hand while collecting the integer value and the exponent. Whole
// numbers that fit become UInt64 or, if negative, Int64; everything else is converted to a double
// from the text between `start` and the position.
bool JsonScanner::number(Number& value)
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    const char* start = p_;
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) {
        ++p_;
    }
    if (p_ == end_) {
        return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
    }
    if (!is_digit(*p_)) {
        return fail(ReaderErrorKind::Syntax, "invalid number");
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const char* int_start = p_;
    if (*p_ == '0') {
        ++p_;
        // JSON allows no leading zeros: "01" is refused, while "0" and "0.1" pass.
        if (p_ < end_ && is_digit(*p_)) {
            return fail(ReaderErrorKind::Syntax, "invalid number");
        }
    } else {
        while (p_ < end_ && is_digit(*p_)) {
            const auto digit = static_cast<std::uint64_t>(*p_ - '0');
            // Tests before multiplying, so the sum can't wrap. After an overflow the digits are
            // still consumed, and 18446744073709551616 ends up as a double.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                overflow = true;
            } else {
                magnitude = magnitude * 10 + digit;
            }
            ++p_;
        }
    }
    const auto int_digits = static_cast<std::size_t>(p_ - int_start);
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
        is_float = true;
        ++p_;
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        }
        if (!is_digit(*p_)) {
            return fail(ReaderErrorKind::Syntax, "invalid number");
        }
        while (p_ < end_ && is_digit(*p_)) {
            ++p_;
        }
    }
    long exponent = 0;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        is_float = true;
        ++p_;
        bool exponent_negative = false;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
            exponent_negative = *p_ == '-';
            ++p_;
        }
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        }
        if (!is_digit(*p_)) {
            return fail(ReaderErrorKind::Syntax, "invalid number");
        }
        while (p_ < end_ && is_digit(*p_)) {
            // Stops growing below one million. That is enough to tell a huge exponent from a tiny
            // one, and a long row of digits can't overflow the variable.
            if (exponent < 100000) {
                exponent = exponent * 10 + (*p_ - '0');
            }
            ++p_;
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    if (!is_float && !overflow) {
        if (!negative) {
            value = Number{Number::Kind::UInt64, magnitude, 0, 0};
            return true;
        }
        // The limit is 2^63 because the smallest Int64 is -2^63. The unsigned subtraction from 0
        // yields its bit pattern without a signed overflow; a larger magnitude becomes a double.
        if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
            value = Number{Number::Kind::Int64, 0, static_cast<std::int64_t>(0 - magnitude), 0};
            return true;
        }
        // "-0" is a floating-point number.
    }
    double result = 0;
    // The result code is the same for too large and too small, and `result` is left unchanged, so
    // the code below has to find out which it was.
    const auto parsed = std::from_chars(start, p_, result);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Above the range is refused; below it the value is a subnormal or zero, which
        // strtod gives exactly (the text is a valid JSON number, so the C locale reads it).
        const char* first_significant = int_start;
        while (first_significant < p_ && (*first_significant == '0' || *first_significant == '.')) {
            ++first_significant;
        }
        long place = 0;
        // `place` is the power of ten that goes with the form 0.ddd: 12.5 is 0.125 * 10^2 and has
        // place 2, 0.001 is 0.1 * 10^-2 and has place -2. The extra 2 subtracted is the leading
        // "0.".
        if (int_digits > 1 || *int_start != '0') {
            place = static_cast<long>(int_digits);
        } else {
            place = -static_cast<long>(first_significant - int_start - 2);
        }
        // For 1e400 the sum is 401 and the number is refused; for 1e-400 it is -399 and strtod()
        // supplies the value.
        if (place + exponent > 0) {
            return fail(ReaderErrorKind::NumberOutOfRange, "number out of range");
        }
        // strtod() needs a terminated string, and the view has no terminator of its own.
        const std::string copy(start, p_);
        result = std::strtod(copy.c_str(), nullptr);
    }
    value = Number{Number::Kind::Float64, 0, 0, result};
    return true;
}

// On a bad digit the position stays on it, so the error points at that byte.
bool JsonScanner::hex4(std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "unexpected end of hex escape");
        }
        const int digit = qel_common::hex_digit_value(*p_);
        if (digit < 0) {
            return fail(ReaderErrorKind::Syntax, "invalid escape");
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
        ++p_;
    }
    return true;
}

// The caller must have peeked a String, as the quote is stepped over without a check. A string
// without escapes is returned as a view into the input text. One with escapes is a view of
// scratch_, which the next such string overwrites, so a caller that keeps it must copy it first.
bool JsonScanner::string(std::string_view& value)
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    ++p_; // the opening quote
    const char* start = p_;
    p_ += plain_run(p_, end_);
    // If the run ended at anything but a quote, be it an escape, a control character or the end of
    // the text, the slower path sorts it out.
    if (p_ < end_ && *p_ == '"') {
        value = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }
    return string_with_escapes(start, value);
}

bool JsonScanner::string_with_escapes(const char* start, std::string_view& value)
{
    // Takes over the plain part already passed, so it is not scanned twice.
    scratch_.assign(start, p_);
    for (;;) {
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a string");
        }
        const char c = *p_;
        if (c == '"') {
            ++p_;
            value = scratch_;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            return fail(ReaderErrorKind::Syntax, "control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c != '\\') {
            const std::size_t run = plain_run(p_, end_);
            scratch_.append(p_, run);
            p_ += run;
            continue;
        }
        ++p_;
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a string");
        }
        const char e = *p_++;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            scratch_ += e;
            break;
        case 'b':
            scratch_ += '\b';
            break;
        case 'f':
            scratch_ += '\f';
            break;
        case 'n':
            scratch_ += '\n';
            break;
        case 'r':
            scratch_ += '\r';
            break;
        case 't':
            scratch_ += '\t';
            break;
        case 'u': {
            std::uint32_t unit = 0;
            if (!hex4(unit)) {
                return false;
            }
            // A low surrogate is valid only as the second half of a pair, so it can't come first.
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return fail(ReaderErrorKind::Syntax, "invalid unicode code point");
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                    // Tells a text that was cut off from one that goes on wrongly: nothing left,
                    // or a lone backslash at the very end, is an early end, while any other
                    // continuation is a syntax error.
                    if (p_ == end_ || (p_[0] == '\\' && end_ - p_ < 2)) {
                        return fail(ReaderErrorKind::Eof, "unexpected end of hex escape");
                    }
                    return fail(ReaderErrorKind::Syntax, "lone leading surrogate in hex escape");
                }
                p_ += 2;
                std::uint32_t low = 0;
                if (!hex4(low)) {
                    return false;
                }
                if (low < 0xDC00 || low > 0xDFFF) {
                    return fail(ReaderErrorKind::Syntax, "lone leading surrogate in hex escape");
                }
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            qel_common::utf8::append(scratch_, static_cast<char32_t>(unit));
            break;
        }
        default:
            // Steps back onto the unknown letter, so that the reported column is its own.
            --p_;
            return fail(ReaderErrorKind::Syntax, "invalid escape");
        }
    }
}

// Enters a container: takes one level of the budget and moves past the bracket without checking
// it, so the caller must have peeked Array or Object. The level comes back when separator() or
// end_single_entry() reads the closing bracket.
bool JsonScanner::spend()
{
    if (budget_ == 1) {
        return fail(ReaderErrorKind::RecursionLimit, "recursion limit exceeded");
    }
    --budget_;
    ++p_;
    return true;
}

bool JsonScanner::begin_array()
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    return spend();
}

bool JsonScanner::begin_object()
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    return spend();
}

// Reads what stands between the entries of a list or an object, including the closing bracket.
// `more` tells whether another entry follows, with the position then on its first byte. `counted`
// must be true only for containers opened through spend(), or the budget would grow past its
// starting value.
bool JsonScanner::separator(char close, bool first, bool& more, bool counted)
{
    const bool list = close == ']';
    skip_white_space();
    if (p_ == end_) {
        return fail(ReaderErrorKind::Eof, list ? "EOF while parsing a list" : "EOF while parsing an object");
    }
    if (*p_ == close) {
        ++p_;
        if (counted) {
            ++budget_;
        }
        more = false;
        return true;
    }
    // Before the first entry no comma is due, so in "[,1]" the comma is left for the value's
    // reader to refuse.
    if (!first) {
        if (*p_ != ',') {
            return fail(ReaderErrorKind::Syntax, list ? "expected `,` or `]`" : "expected `,` or `}`");
        }
        ++p_;
        skip_white_space();
        if (p_ == end_) {
            return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        }
        // In "[1,]" the comma has been read and the bracket follows directly.
        if (*p_ == close) {
            return fail(ReaderErrorKind::Syntax, "trailing comma");
        }
    }
    // Makes sure that string(), which does not check for the opening quote, may be called for the
    // key.
    if (!list && *p_ != '"') {
        return fail(ReaderErrorKind::Syntax, "key must be a string");
    }
    more = true;
    return true;
}

bool JsonScanner::next_element(bool first, bool& more)
{
    return !failed_ && separator(']', first, more, true);
}

// `first` must be true for the first call after begin_object() and false afterwards. At the end of
// the object `key` is left unchanged. Otherwise the caller must call colon() before it reads the
// value, and the key has the limited lifetime described at string().
bool JsonScanner::next_key(bool first, bool& more, std::string_view& key)
{
    if (failed_ || !separator('}', first, more, true)) {
        return false;
    }
    return !more || string(key);
}

bool JsonScanner::expect_in_object(char c, std::string_view otherwise)
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    if (p_ == end_) {
        return fail(ReaderErrorKind::Eof, "EOF while parsing an object");
    }
    if (*p_ != c) {
        return fail(ReaderErrorKind::Syntax, std::string(otherwise));
    }
    ++p_;
    return true;
}

bool JsonScanner::colon()
{
    return expect_in_object(':', "expected `:`");
}

// Closes an object that may hold just one entry: a comma here is an error and does not lead to
// another key. Gives back the level that begin_object() took.
bool JsonScanner::end_single_entry()
{
    if (!expect_in_object('}', "expected value")) {
        return false;
    }
    ++budget_;
    return true;
}

// Passes over one complete value of any kind and still checks its syntax. In [1,{"a":2}] it pushes
// "]", reads 1, reads the key and pushes "}", reads 2, and then pops both brackets, which ends the
// value.
bool JsonScanner::skip()
{
    if (failed_) {
        return false;
    }
    // One byte per open array or object (its closing bracket): the depth costs memory, never stack.
    skip_stack_.clear();
    std::string_view text;
    Number number_value;
    for (;;) {
        // A value is expected here.
        switch (peek()) {
        case Token::End:
            return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        case Token::Invalid:
            return fail(ReaderErrorKind::Syntax, "expected value");
        case Token::Null:
            if (!literal("null")) {
                return false;
            }
            break;
        case Token::True:
            if (!literal("true")) {
                return false;
            }
            break;
        case Token::False:
            if (!literal("false")) {
                return false;
            }
            break;
        case Token::Number:
            if (!number(number_value)) {
                return false;
            }
            break;
        case Token::String:
            if (!string(text)) {
                return false;
            }
            break;
        case Token::Array:
        case Token::Object: {
            const char close = *p_ == '[' ? ']' : '}';
            // Steps in without spend(), so skipped nesting does not use up the budget; that is why
            // separator() gets `counted` as false here.
            ++p_;
            bool more = false;
            if (!separator(close, true, more, false)) {
                return false;
            }
            if (more) {
                // For an object the key and its colon are read now, so that the loop finds a value
                // next in both kinds of container.
                if (close == '}' && (!string(text) || !colon())) {
                    return false;
                }
                skip_stack_ += close;
                continue;
            }
            // An empty container was closed by separator() and never went onto the stack; it
            // counts as a finished value.
            break;
        }
        }
        // After a value: close containers or move to the next element or entry.
        for (;;) {
            // No open container is left, so the value that just ended is the one to skip.
            if (skip_stack_.empty()) {
                return true;
            }
            const char close = skip_stack_.back();
            bool more = false;
            if (!separator(close, false, more, false)) {
                return false;
            }
            if (!more) {
                skip_stack_.pop_back();
                // The container that just closed is itself a finished value, so the one around it
                // is looked at next.
                continue;
            }
            if (close == '}' && (!string(text) || !colon())) {
                return false;
            }
            break;
        }
    }
}

// Must come after the last value: white space may follow it, anything else is an error.
bool JsonScanner::finish()
{
    if (failed_) {
        return false;
    }
    skip_white_space();
    if (p_ != end_) {
        return fail(ReaderErrorKind::TrailingCharacters, "trailing characters");
    }
    return true;
}

std::string JsonScanner::describe_string(std::string_view text)
{
    return "string \"" + std::string(text) + "\"";
}

// Reports that the next value has the wrong type and names what was found. A simple value is read
// first, so a malformed one gives its own syntax error, and the reported position is where the
// value ends.
bool JsonScanner::unexpected(std::string_view expected)
{
    if (failed_) {
        return false;
    }
    std::string found;
    switch (peek()) {
    case Token::End:
        return fail(ReaderErrorKind::Eof, "EOF while parsing a value");
    case Token::Invalid:
        return fail(ReaderErrorKind::Syntax, "expected value");
    case Token::Null:
        if (!null()) {
            return false;
        }
        found = "null";
        break;
    case Token::True:
    case Token::False: {
        bool value = false;
        if (!boolean(value)) {
            return false;
        }
        found = value ? "boolean `true`" : "boolean `false`";
        break;
    }
    case Token::Number: {
        Number value;
        if (!number(value)) {
            return false;
        }
        found = describe_number(value);
        break;
    }
    case Token::String: {
        std::string_view text;
        if (!string(text)) {
            return false;
        }
        // Copies the text into the message, as the view may point into scratch_.
        found = describe_string(text);
        break;
    }
    case Token::Array:
        // Containers are not entered, so the position stays on the opening bracket.
        found = "sequence";
        break;
    case Token::Object:
        found = "map";
        break;
    }
    return fail(ReaderErrorKind::InvalidType, "invalid type: " + found + ", expected " + std::string(expected));
}

} // namespace libtarnwick::ipc
