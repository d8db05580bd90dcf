/*
 * Walks a BufferedContent tree in place, one value at a time. `current_` is the node waiting to be
 * read: the scalar readers consume it through take(), while begin_array and begin_object consume a
 * container and push its children on `levels_`. next_element and next_key then make a child
 * current, and pop the level once it has no more. The first failure sets `failed_`, after which
 * reads return false and the position no longer matters.
 */
#include "tree_source.h"

#include "json_output.h"

namespace libtarnwick::ipc {

using Kind = BufferedContent::Kind;

// Number takes its fields in the order kind, unsigned, signed, float, so each numeric case fills
// its own slot and zeroes the others.
std::string describe_node(const BufferedContent& node)
{
    switch (node.kind) {
    case Kind::Bool:
        return node.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::UInt64:
        return describe_number(Number{Number::Kind::UInt64, node.u, 0, 0});
    case Kind::Int64:
        return describe_number(Number{Number::Kind::Int64, 0, node.i, 0});
    case Kind::Float64:
        return describe_number(Number{Number::Kind::Float64, 0, 0, node.f});
    case Kind::OwnedText:
    case Kind::BorrowedText:
        return TreeSource::describe_string(node.text_view());
    case Kind::Unit:
        return "null";
    case Kind::Sequence:
        return "sequence";
    case Kind::Map:
        return "map";
    case Kind::TooDeep:
        break;
    }
    return "recursion limit exceeded";
}

std::string TreeSource::describe_string(std::string_view text)
{
    // write_json_string adds to what `out` already holds, so the text abc gives: string "abc".
    std::string out = "string ";
    write_json_string(out, text);
    return out;
}

// Only a pointer to the root and a view of the name are kept, so both must outlive this object.
TreeSource::TreeSource(const BufferedContent& root, std::string_view kind_name)
    : current_(&root)
    , kind_name_(kind_name)
{}

bool TreeSource::fail(ReaderErrorKind kind, std::string text)
{
    // The first error wins: a later one is usually a consequence of it and would hide the cause.
    // False is returned either way, so callers can write `return fail(...)`.
    if (failed_) {
        return false;
    }
    failed_ = true;
    error_.kind = kind;
    error_.text = std::move(text);
    return false;
}

// Overwrites the stored error unconditionally, unlike fail(), and leaves `failed_` as it was.
void TreeSource::replace_error(ReaderErrorKind kind, std::string text)
{
    error_.kind = kind;
    error_.text = std::move(text);
}

const BufferedContent* TreeSource::take()
{
    if (failed_) {
        return nullptr;
    }
    if (current_ == nullptr) {
        fail(ReaderErrorKind::Syntax, "expected value");
        return nullptr;
    }
    // A too-deep leaf stays current when it fails here; the failure flag is what stops further
    // reads.
    if (current_->kind == Kind::TooDeep) {
        fail(ReaderErrorKind::RecursionLimit, "recursion limit exceeded");
        return nullptr;
    }
    const BufferedContent* node = current_;
    // Clearing the position makes a value readable once: a second read without a next_element or
    // next_key in between fails with "expected value".
    current_ = nullptr;
    return node;
}

Token TreeSource::peek()
{
    // Peeking with nothing current gives Invalid without recording an error; the read that follows
    // reports it. A too-deep leaf, in contrast, fails below at once.
    if (failed_ || current_ == nullptr) {
        return Token::Invalid;
    }
    switch (current_->kind) {
    case Kind::Bool:
        return current_->boolean ? Token::True : Token::False;
    case Kind::UInt64:
    case Kind::Int64:
    case Kind::Float64:
        return Token::Number;
    case Kind::OwnedText:
    case Kind::BorrowedText:
        return Token::String;
    case Kind::Unit:
        return Token::Null;
    case Kind::Sequence:
        return Token::Array;
    case Kind::Map:
        return Token::Object;
    case Kind::TooDeep:
        break;
    }
    fail(ReaderErrorKind::RecursionLimit, "recursion limit exceeded");
    return Token::Invalid;
}

bool TreeSource::null()
{
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    // fail() returns false, so the right-hand side both records the error and supplies the result.
    return node->kind == Kind::Unit ||
           fail(ReaderErrorKind::InvalidType, "invalid type: " + describe_node(*node) + ", expected unit");
}

bool TreeSource::boolean(bool& value)
{
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    if (node->kind != Kind::Bool) {
        return fail(ReaderErrorKind::InvalidType, "invalid type: " + describe_node(*node) + ", expected a boolean");
    }
    value = node->boolean;
    return true;
}

// The number keeps the kind it was buffered with; no conversion or range check happens here.
// `value` is untouched on failure.
bool TreeSource::number(Number& value)
{
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    switch (node->kind) {
    case Kind::UInt64:
        value = Number{Number::Kind::UInt64, node->u, 0, 0};
        return true;
    case Kind::Int64:
        value = Number{Number::Kind::Int64, 0, node->i, 0};
        return true;
    case Kind::Float64:
        value = Number{Number::Kind::Float64, 0, 0, node->f};
        return true;
    default:
        return fail(ReaderErrorKind::InvalidType, "invalid type: " + describe_node(*node) + ", expected a number");
    }
}

bool TreeSource::string(std::string_view& value)
{
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    if (node->kind != Kind::OwnedText && node->kind != Kind::BorrowedText) {
        return fail(ReaderErrorKind::InvalidType, "invalid type: " + describe_node(*node) + ", expected a string");
    }
    // The caller gets a view, not a copy, so it is usable only as long as the text behind the
    // node.
    value = node->text_view();
    return true;
}

bool TreeSource::enter(Kind kind)
{
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    if (node->kind != kind) {
        return fail(ReaderErrorKind::InvalidType, "invalid type: " + describe_node(*node) + ", expected " +
                                                      (kind == Kind::Map ? "a map" : "a sequence"));
    }
    // Reading starts at child 0. For a map, `count` is the number of entries, while `children`
    // holds two nodes for each.
    levels_.push_back(Level{node->children, node->count, 0});
    return true;
}

bool TreeSource::begin_array()
{
    return enter(Kind::Sequence);
}

bool TreeSource::begin_object()
{
    return enter(Kind::Map);
}

bool TreeSource::next_element(bool /*first*/, bool& more)
{
    if (failed_) {
        return false;
    }
    // Requires an open level, from a begin call that succeeded. The reference into `levels_` must
    // not be used after the pop below.
    Level& level = levels_.back();
    more = level.next < level.count;
    if (more) {
        current_ = &level.children[level.next++];
    } else {
        // The level closes itself when `more` becomes false, so the caller must not close it again
        // with sequence_end_check or end_single_entry.
        levels_.pop_back();
    }
    return true;
}

bool TreeSource::next_key(bool /*first*/, bool& more, std::string_view& key)
{
    if (failed_) {
        return false;
    }
    Level& level = levels_.back();
    more = level.next < level.count;
    if (more) {
        // Keys and values alternate in `children`: with `next` at 2, the key is node 4 and its
        // value node 5. Widening to size_t before doubling keeps the product out of 32-bit
        // arithmetic.
        const BufferedContent* entry = &level.children[2 * std::size_t{level.next++}];
        key = entry[0].text_view();
        current_ = &entry[1];
    } else {
        levels_.pop_back();
    }
    return true;
}

bool TreeSource::end_single_entry()
{
    if (failed_) {
        return false;
    }
    const Level& level = levels_.back();
    // After the one key has been read `next` is 1, so a map of one entry passes and a map of two
    // fails. Success closes the level, in place of a final next_key call.
    if (level.next < level.count) {
        return fail(ReaderErrorKind::InvalidValue, "invalid value: map, expected map with a single key");
    }
    levels_.pop_back();
    return true;
}

bool TreeSource::skip()
{
    // The kind is not looked at, which lets a too-deep leaf be skipped. If a failure is already
    // recorded, fail() keeps that one.
    if (failed_ || current_ == nullptr) {
        return fail(ReaderErrorKind::Syntax, "expected value");
    }
    current_ = nullptr;
    return true;
}

bool TreeSource::unexpected(std::string_view expected)
{
    // Going through take() means a too-deep leaf reports the recursion limit instead of a type
    // mismatch.
    const BufferedContent* node = take();
    if (node == nullptr) {
        return false;
    }
    return fail(ReaderErrorKind::InvalidType,
                "invalid type: " + describe_node(*node) + ", expected " + std::string(expected));
}

bool TreeSource::sequence_end_check(std::size_t expected)
{
    if (failed_) {
        return false;
    }
    const Level& level = levels_.back();
    // The message gives the full length, not the surplus: three elements where two are expected
    // yields "invalid length 3, expected 2 elements in sequence".
    if (level.next < level.count) {
        return fail(ReaderErrorKind::InvalidLength,
                    "invalid length " + std::to_string(level.count) + ", expected " + std::to_string(expected) +
                        (expected == 1 ? " element in sequence" : " elements in sequence"));
    }
    levels_.pop_back();
    return true;
}

std::size_t TreeSource::pending_elements() const
{
    // Consumes nothing and records no error; anything but a readable sequence counts as 0, which
    // simply means no reservation.
    if (failed_ || current_ == nullptr || current_->kind != Kind::Sequence) {
        return 0;
    }
    return current_->count;
}

const BufferedContent* TreeSource::hold()
{
    // Does not use take(), so a too-deep leaf can be held too and fails only if read_held's
    // callback looks at it.
    if (failed_ || current_ == nullptr) {
        fail(ReaderErrorKind::Syntax, "expected value");
        return nullptr;
    }
    const BufferedContent* held = current_;
    current_ = nullptr;
    return held;
}

} // namespace libtarnwick::ipc
