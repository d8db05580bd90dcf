#pragma once

// The strict pull scanner over one IPC text (RFC 8259, no extensions). It is the text source of
// the reading engine: the engine asks what comes next and takes it token by token. The first
// failure is kept and every later call returns false. The nesting budget is spent by every
// array and object opened for reading; skipped values keep their own stack and spend none.

#include "reader_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace libtarnwick::ipc {

enum class Token : std::uint8_t
{
    Null,
    True,
    False,
    Number,
    String,
    Array,
    Object,
    End,     // end of the text
    Invalid, // a byte that cannot start a value
};

struct Number
{
    enum class Kind : std::uint8_t
    {
        UInt64,
        Int64,
        Float64,
    };
    Kind kind = Kind::UInt64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

class JsonScanner
{
public:
    static constexpr int kNestingBudget = 128;

    explicit JsonScanner(std::string_view text);

    // Skips white space and tells what the next value is.
    Token peek();

    bool null();
    bool boolean(bool& value);
    bool number(Number& value);
    // The decoded text: a view of the input when it has no escape, else of scratch space that
    // the next string read reuses.
    bool string(std::string_view& value);

    // "[" and "{" spend one unit of the budget; the closing bracket found by `next_element` or
    // `next_key` gives it back.
    bool begin_array();
    // Before each element: `more` is false once "]" has been taken.
    bool next_element(bool first, bool& more);
    bool begin_object();
    // Before each entry: reads the separator and the key (not the ":"); `more` is false once
    // "}" has been taken.
    bool next_key(bool first, bool& more, std::string_view& key);
    bool colon();
    // After the one entry of a single-entry object: "}" must follow.
    bool end_single_entry();

    // Reads one value in full, validating it, and keeps nothing.
    bool skip();

    // True when one more "[" or "{" opened for reading would exceed the nesting budget.
    bool at_nesting_limit() const { return budget_ == 1; }
    // Whether a string read last came straight from the text (no escape) or from scratch space.
    bool in_text(std::string_view value) const { return value.data() >= begin_ && value.data() < end_; }

    // After the message: only white space may follow.
    bool finish();

    // Reads the next value to describe it and fails with an invalid-type error against
    // `expected`; arrays and objects are described without being read.
    bool unexpected(std::string_view expected);
    // The found part of an error for a text: the text between double quotes, as it is.
    static std::string describe_string(std::string_view text);

    bool fail(ReaderErrorKind kind, std::string text);
    bool failed() const { return failed_; }
    // Restates the kept error where the caller knows better what went wrong: the text is taken
    // as it is, without the place (it may become a log line).
    void replace_error(ReaderErrorKind kind, std::string text);
    const ReaderError& error() const { return error_; }

    // The kind whose content is being read, for the errors of the settings records.
    std::string_view kind_name() const { return kind_name_; }
    void set_kind_name(std::string_view name) { kind_name_ = name; }

private:
    void skip_white_space();
    bool literal(std::string_view word);
    bool string_with_escapes(const char* start, std::string_view& value);
    bool hex4(std::uint32_t& value);
    bool spend();
    // Inside an object: `c` must come next, else the syntax error `otherwise`.
    bool expect_in_object(char c, std::string_view otherwise);
    // Before an element or entry: the closing bracket, or (after the first) "," and no bracket.
    bool separator(char close, bool first, bool& more, bool counted);

    const char* begin_;
    const char* p_;
    const char* end_;
    int budget_ = kNestingBudget;
    bool failed_ = false;
    ReaderError error_;
    std::string scratch_;
    std::string skip_stack_;
    std::string_view kind_name_;
};

// The found part of an invalid-type or invalid-value error for a number.
std::string describe_number(const Number& number);

} // namespace libtarnwick::ipc
