#pragma once

// The tree source of the reading engine: the same calls as the text source, answered from a
// `BufferedContent` instead of the text. Errors carry no place. A `TooDeep` leaf fails with
// "recursion limit exceeded" as soon as it is looked at, and is skipped like any value.

#include "buffered_content.h"
#include "json_scanner.h"
#include "reader_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::ipc {

class TreeSource
{
public:
    explicit TreeSource(const BufferedContent& root, std::string_view kind_name = {});

    Token peek();
    bool null();
    bool boolean(bool& value);
    bool number(Number& value);
    bool string(std::string_view& value);
    bool begin_array();
    bool next_element(bool first, bool& more);
    bool begin_object();
    bool next_key(bool first, bool& more, std::string_view& key);
    bool colon() { return !failed_; }
    bool end_single_entry();
    bool skip();
    bool unexpected(std::string_view expected);
    // The found part of an error for a text: the text as a JSON string, escaped.
    static std::string describe_string(std::string_view text);

    // After the `expected` elements of a fixed-length sequence: none may remain.
    bool sequence_end_check(std::size_t expected);
    // The element count of the sequence about to be read, for first reservations.
    std::size_t pending_elements() const;

    // A "c" met before its "t": kept in place and read once the kind is known.
    const BufferedContent* hold();
    template <class Read>
    bool read_held(const BufferedContent* held, Read&& read)
    {
        const BufferedContent* saved = current_;
        current_ = held;
        const bool ok = read(*this);
        current_ = saved;
        return ok;
    }

    bool fail(ReaderErrorKind kind, std::string text);
    bool failed() const { return failed_; }
    void replace_error(ReaderErrorKind kind, std::string text);
    const ReaderError& error() const { return error_; }

    std::string_view kind_name() const { return kind_name_; }
    void set_kind_name(std::string_view name) { kind_name_ = name; }

private:
    struct Level
    {
        const BufferedContent* children;
        std::uint32_t count;
        std::uint32_t next;
    };

    // The node about to be read, or a failure for a leaf too deep to read.
    const BufferedContent* take();
    bool enter(BufferedContent::Kind kind);

    const BufferedContent* current_;
    std::vector<Level> levels_;
    bool failed_ = false;
    ReaderError error_;
    std::string_view kind_name_;
};

// The found part of an invalid-type error for a node.
std::string describe_node(const BufferedContent& node);

} // namespace libtarnwick::ipc
