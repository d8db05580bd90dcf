#pragma once

// The reading engine: one routine per shape (boolean, integer of a width, text, byte list, byte
// string, list, tuple, text map, record, result, adjacently tagged enum, externally tagged key,
// unit payload), each over a descriptor and a value source. The text source is `JsonScanner`; a
// tree source for payloads that came before their tag plugs into the same routines.
//
// A source offers: peek, null, boolean, number, string, begin_array, next_element, begin_object,
// next_key, colon, end_single_entry, skip, unexpected, fail, kind_name / set_kind_name.

#include "content_before_tag.h"
#include "descriptors.h"
#include "json_scanner.h"
#include "matchers.h"
#include "shape_traits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace libtarnwick::ipc::engine {

template <class S, class T>
bool read_value(S& s, T& out, std::string_view int_desc = {});

// "unknown variant `x`, expected ..." with the table's names in order.
template <class S, std::size_t N>
bool unknown_variant(S& s, std::string_view name, const NameTable<N>& table)
{
    std::string text = "unknown variant `" + std::string(name) + "`, expected ";
    if constexpr (N == 1) {
        text += "`" + std::string(table.names[0]) + "`";
    } else if constexpr (N == 2) {
        text += "`" + std::string(table.names[0]) + "` or `" + std::string(table.names[1]) + "`";
    } else {
        text += "one of ";
        for (std::size_t i = 0; i < N; ++i) {
            text += (i ? ", `" : "`") + std::string(table.names[i]) + "`";
        }
    }
    return s.fail(ReaderErrorKind::UnknownVariant, std::move(text));
}

template <class S>
bool invalid_length(S& s, std::size_t count, std::string_view expected)
{
    return s.fail(ReaderErrorKind::InvalidLength,
                  "invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

// After the last of the `count` elements of a fixed-length array: "]" must follow. A tree tells
// how many elements there were instead.
template <class S>
bool end_of_fixed_array(S& s, std::size_t count)
{
    if constexpr (requires { s.sequence_end_check(count); }) {
        return s.sequence_end_check(count);
    }
    bool more = false;
    if (!s.next_element(false, more)) {
        return false;
    }
    return more ? s.fail(ReaderErrorKind::TrailingCharacters, "trailing characters") : true;
}

template <class T>
constexpr std::string_view integer_description()
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return "i32";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "i64";
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return "u64";
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return "u8";
    } else {
        static_assert(std::is_same_v<T, std::uint16_t>);
        return "u16";
    }
}

template <class S, class T>
bool read_integer(S& s, T& out, std::string_view desc)
{
    if (desc.empty()) {
        desc = integer_description<T>();
    }
    if (s.peek() != Token::Number) {
        return s.unexpected(desc);
    }
    Number n;
    if (!s.number(n)) {
        return false;
    }
    bool fits = false;
    switch (n.kind) {
    case Number::Kind::UInt64:
        fits = n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        out = static_cast<T>(n.u);
        break;
    case Number::Kind::Int64:
        if constexpr (std::is_signed_v<T>) {
            fits = n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min());
            out = static_cast<T>(n.i);
        }
        break;
    case Number::Kind::Float64:
        return s.fail(ReaderErrorKind::InvalidType,
                      "invalid type: " + describe_number(n) + ", expected " + std::string(desc));
    }
    if (!fits) {
        return s.fail(ReaderErrorKind::InvalidValue,
                      "invalid value: " + describe_number(n) + ", expected " + std::string(desc));
    }
    return true;
}

// A cursor coordinate: any number, rounded to 32 bits; null (the writer's form of a value that
// is not finite) reads as NaN.
template <class S>
bool read_f32(S& s, float& out)
{
    const Token token = s.peek();
    if (token == Token::Null) {
        out = std::numeric_limits<float>::quiet_NaN();
        return s.null();
    }
    if (token != Token::Number) {
        return s.unexpected("f32");
    }
    Number n;
    if (!s.number(n)) {
        return false;
    }
    switch (n.kind) {
    case Number::Kind::UInt64:
        out = static_cast<float>(n.u);
        break;
    case Number::Kind::Int64:
        out = static_cast<float>(n.i);
        break;
    case Number::Kind::Float64:
        // Beyond the largest float plus half a unit, rounding gives an infinity.
        if (std::fabs(n.f) >= 0x1.ffffffp127) {
            out = std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(std::signbit(n.f) ? -1 : 1));
        } else {
            out = static_cast<float>(n.f);
        }
        break;
    }
    return true;
}

template <class S, class Each>
bool read_elements(S& s, Each&& each)
{
    if (!s.begin_array()) {
        return false;
    }
    for (bool first = true;; first = false) {
        bool more = false;
        if (!s.next_element(first, more)) {
            return false;
        }
        if (!more) {
            return true;
        }
        if (!each()) {
            return false;
        }
    }
}

// A tree knows how many elements follow: the first reservation takes them, up to `cap`, so a
// hostile count costs no large allocation before its elements are read.
template <class S, class V>
void reserve_first(S& s, V& out, std::size_t cap)
{
    if constexpr (requires { s.pending_elements(); }) {
        out.reserve(std::min(s.pending_elements(), cap));
    }
}

inline constexpr std::size_t kByteListCap = 1'048'576;
inline constexpr std::size_t kByteBlockCap = 4'096;

// 1 MiB worth of elements, with the fixed caps of the lists that have one.
template <class T>
constexpr std::size_t list_cap()
{
    if constexpr (std::is_same_v<T, std::string>) {
        return 43'690;
    } else if constexpr (std::is_same_v<T, FileEntry> || std::is_same_v<T, ByteBlock>) {
        return 32'768;
    } else {
        return std::max<std::size_t>(1, 1'048'576 / sizeof(T));
    }
}

template <class S>
bool read_byte_list(S& s, Bytes& out, std::size_t cap = kByteListCap)
{
    if (s.peek() != Token::Array) {
        return s.unexpected("a sequence");
    }
    out.clear();
    reserve_first(s, out, cap);
    return read_elements(s, [&] {
        std::uint8_t byte = 0;
        if (!read_integer(s, byte, "u8")) {
            return false;
        }
        out.push_back(byte);
        return true;
    });
}

template <class S>
bool read_byte_string(S& s, ByteBlock& out)
{
    const Token token = s.peek();
    if (token == Token::String) {
        std::string_view text;
        if (!s.string(text)) {
            return false;
        }
        out = ByteBlock{Bytes(text.begin(), text.end())};
        return true;
    }
    if (token != Token::Array) {
        return s.unexpected("byte array");
    }
    Bytes bytes;
    if (!read_byte_list(s, bytes, kByteBlockCap)) {
        return false;
    }
    out = ByteBlock{std::move(bytes)};
    return true;
}

// A tuple of fixed elements: `readers` read them in order.
template <class S, class... Readers>
bool read_tuple_of(S& s, std::string_view desc, std::string_view length_desc, Readers&&... readers)
{
    if (s.peek() != Token::Array) {
        return s.unexpected(desc);
    }
    if (!s.begin_array()) {
        return false;
    }
    std::size_t count = 0;
    bool ok = true;
    const auto one = [&](auto& reader) {
        if (!ok) {
            return;
        }
        bool more = false;
        if (!s.next_element(count == 0, more)) {
            ok = false;
        } else if (!more) {
            ok = invalid_length(s, count, length_desc);
        } else if (!reader()) {
            ok = false;
        } else {
            ++count;
        }
    };
    (one(readers), ...);
    if (!ok) {
        return false;
    }
    return end_of_fixed_array(s, sizeof...(Readers));
}

template <class S, class T>
bool read_tuple(S& s, T& out)
{
    using D = Tuple<T>;
    return std::apply(
        [&](const auto&... f) {
            return read_tuple_of(s, D::description, D::length_description,
                                 [&] { return read_value(s, out.*(f.member), f.int_desc); }...);
        },
        D::members);
}

template <class S, class V>
bool read_map(S& s, std::map<std::string, V>& out)
{
    if (s.peek() != Token::Object) {
        return s.unexpected("a map");
    }
    if (!s.begin_object()) {
        return false;
    }
    out.clear();
    for (bool first = true;; first = false) {
        bool more = false;
        std::string_view key;
        if (!s.next_key(first, more, key)) {
            return false;
        }
        if (!more) {
            return true;
        }
        // Our writer sends the keys in order: the next one is made at the end, without a search,
        // and its value read in place (the key is copied first: reading the value may reuse the
        // space its view is in). A failed read fails the whole message, entry and all.
        if (out.empty() || std::string_view(std::prev(out.end())->first) < key) {
            const auto entry = out.emplace_hint(out.end(), std::piecewise_construct, std::forward_as_tuple(key),
                                                std::forward_as_tuple());
            if (!s.colon() || !read_value(s, entry->second)) {
                return false;
            }
            continue;
        }
        // Out of order or repeated: the last one wins.
        std::string name(key);
        V value{};
        if (!s.colon() || !read_value(s, value)) {
            return false;
        }
        out.insert_or_assign(std::move(name), std::move(value));
    }
}

// Calls `visit(field)` for the field at runtime index `index`.
template <class Fields, class Visit, std::size_t... I>
bool visit_field(const Fields& fields, std::size_t index, Visit&& visit, std::index_sequence<I...>)
{
    bool result = false;
    (void)((index == I ? (result = visit(std::get<I>(fields)), true) : false) || ...);
    return result;
}

template <class T>
constexpr std::size_t field_count()
{
    return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

// A settings-record member that does not read as its type refuses the message with an error
// that names the kind, the record and the member, never the value.
template <class S, class T, class F>
bool read_member(S& s, T& out, const F& f)
{
    if (read_value(s, out.*(f.member), f.int_desc)) {
        return true;
    }
    if constexpr (record_members_optional<T>()) {
        switch (s.error().kind) {
        case ReaderErrorKind::InvalidType:
        case ReaderErrorKind::InvalidValue:
        case ReaderErrorKind::InvalidLength:
        case ReaderErrorKind::UnknownVariant:
        case ReaderErrorKind::TrailingCharacters:
            s.replace_error(ReaderErrorKind::WrongMemberType,
                            "Refused " + std::string(s.kind_name()) + " message: member `" + std::string(f.name) +
                                "` of " + std::string(Record<T>::description) + " has the wrong type");
            break;
        default:
            break;
        }
    }
    return false;
}

template <class S, class T>
bool read_record_array(S& s, T& out)
{
    using R = Record<T>;
    constexpr std::size_t n = field_count<T>();
    if (!s.begin_array()) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        bool more = false;
        if (!s.next_element(i == 0, more)) {
            return false;
        }
        if (!more) {
            if constexpr (record_array_form<T>() == ArrayForm::Exact) {
                return invalid_length(s, i, R::length_description);
            } else {
                return true; // the members not given keep their defaults
            }
        }
        if (!visit_field(
                R::fields, i, [&](const auto& f) { return read_member(s, out, f); }, std::make_index_sequence<n>{})) {
            return false;
        }
    }
    return end_of_fixed_array(s, n);
}

template <class S, class T>
bool read_record(S& s, T& out)
{
    using R = Record<T>;
    constexpr std::size_t n = field_count<T>();
    static_assert(n <= 64);
    const Token token = s.peek();
    if constexpr (record_array_form<T>() != ArrayForm::None) {
        if (token == Token::Array) {
            return read_record_array(s, out);
        }
    }
    if (token != Token::Object) {
        return s.unexpected(R::description);
    }
    if (!s.begin_object()) {
        return false;
    }
    std::uint64_t seen = 0;
    for (bool first = true;; first = false) {
        bool more = false;
        std::string_view key;
        if (!s.next_key(first, more, key)) {
            return false;
        }
        if (!more) {
            break;
        }
        const std::size_t index = R::table.match(key);
        if (index == n) {
            if (!s.colon() || !s.skip()) {
                return false;
            }
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) {
            return s.fail(ReaderErrorKind::DuplicateField,
                          "duplicate field `" + std::string(R::table.names[index]) + "`");
        }
        seen |= bit;
        if (!s.colon() || !visit_field(
                              R::fields, index, [&](const auto& f) { return read_member(s, out, f); },
                              std::make_index_sequence<n>{})) {
            return false;
        }
    }
    if constexpr (!record_members_optional<T>()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!(seen & (std::uint64_t{1} << i))) {
                return s.fail(ReaderErrorKind::MissingField, "missing field `" + std::string(R::table.names[i]) + "`");
            }
        }
    }
    return true;
}

// A name from `table`, as a string.
template <class S, std::size_t N>
bool read_name(S& s, const NameTable<N>& table, std::size_t& index)
{
    std::string_view name;
    if (!s.string(name)) {
        return false;
    }
    index = table.match(name);
    return index == N ? unknown_variant(s, name, table) : true;
}

// The opening of a one-entry object keyed by a name from `table`, up to and with its ":".
// A tree holds no syntax to fail, so its refusals here take the reader-error forms.
template <class S, std::size_t N>
bool read_entry_name(S& s, const NameTable<N>& table, std::size_t& index)
{
    bool more = false;
    std::string_view name;
    if (!s.begin_object() || !s.next_key(true, more, name)) {
        return false;
    }
    if (!more) {
        if constexpr (std::is_same_v<S, TreeSource>) {
            return s.fail(ReaderErrorKind::InvalidValue, "invalid value: map, expected map with a single key");
        }
        return s.fail(ReaderErrorKind::Syntax, "expected value");
    }
    index = table.match(name);
    if (index == N) {
        return unknown_variant(s, name, table);
    }
    return s.colon();
}

// The null of a unit name given as a one-entry object.
template <class S>
bool read_unit_value(S& s)
{
    return s.peek() == Token::Null ? s.null() : s.unexpected("unit");
}

// Where a value of an externally tagged type must start: a string or an object.
// A tree holds no syntax to fail, so its refusals here take the reader-error forms.
template <class S>
bool not_a_name(S& s, Token token)
{
    if constexpr (std::is_same_v<S, TreeSource>) {
        return s.unexpected("string or map");
    }
    if (token == Token::End) {
        return s.fail(ReaderErrorKind::Eof, "EOF while parsing a value");
    }
    return s.fail(ReaderErrorKind::Syntax, "expected value");
}

// "Ok" with a byte list or "Err" with a text, as a one-entry object.
template <class S>
bool read_transfer_result(S& s, TransferResult& out)
{
    static constexpr NameTable<2> kNames{{"Ok", "Err"}};
    const Token token = s.peek();
    std::size_t index = 0;
    if (token == Token::String) {
        return read_name(s, kNames, index) &&
               s.fail(ReaderErrorKind::InvalidType, "invalid type: unit variant, expected newtype variant");
    }
    if (token != Token::Object) {
        return not_a_name(s, token);
    }
    if (!read_entry_name(s, kNames, index)) {
        return false;
    }
    if (index == 0) {
        Bytes bytes;
        if (!read_byte_list(s, bytes)) {
            return false;
        }
        out.value = std::move(bytes);
    } else {
        std::string text;
        if (!read_value(s, text)) {
            return false;
        }
        out.value = std::move(text);
    }
    return s.end_single_entry();
}

// A key: a bare name for a named key, or a one-entry object from the name to null, to one
// character (`Layout`) or to a code 0 to 65535 (`Raw`).
template <class S>
bool read_key(S& s, Key& out)
{
    constexpr auto kLayout = static_cast<std::size_t>(input::KeyName::Layout);
    constexpr auto kRaw = static_cast<std::size_t>(input::KeyName::Raw);
    const Token token = s.peek();
    std::size_t index = 0;
    if (token == Token::String) {
        if (!read_name(s, kKeyNameTable, index)) {
            return false;
        }
        if (index >= kLayout) {
            return s.fail(ReaderErrorKind::InvalidType, "invalid type: unit variant, expected newtype variant");
        }
        out = Key{static_cast<input::KeyName>(index)};
        return true;
    }
    if (token != Token::Object) {
        return not_a_name(s, token);
    }
    if (!read_entry_name(s, kKeyNameTable, index)) {
        return false;
    }
    if (index == kLayout) {
        if (s.peek() != Token::String) {
            return s.unexpected("a character");
        }
        std::string_view text;
        if (!s.string(text)) {
            return false;
        }
        const auto character = single_character(text);
        if (!character) {
            return s.fail(ReaderErrorKind::InvalidValue,
                          "invalid value: " + S::describe_string(text) + ", expected a character");
        }
        out = Key::layout(*character);
    } else if (index == kRaw) {
        std::uint16_t code = 0;
        if (!read_integer(s, code, "u16")) {
            return false;
        }
        out = Key::raw(code);
    } else {
        if (!read_unit_value(s)) {
            return false;
        }
        out = Key{static_cast<input::KeyName>(index)};
    }
    return s.end_single_entry();
}

template <class S>
bool read_mouse_button(S& s, MouseButton& out)
{
    const Token token = s.peek();
    std::size_t index = 0;
    if (token == Token::String) {
        if (!read_name(s, kMouseButtonTable, index)) {
            return false;
        }
        out = static_cast<MouseButton>(index);
        return true;
    }
    if (token != Token::Object) {
        return not_a_name(s, token);
    }
    if (!read_entry_name(s, kMouseButtonTable, index) || !read_unit_value(s)) {
        return false;
    }
    out = static_cast<MouseButton>(index);
    return s.end_single_entry();
}

// Only the string form: a value must not depend on which reader took it.
template <class S>
bool read_switch_uuid_action(S& s, SwitchUuidAction& out)
{
    static constexpr NameTable<2> kNames{{"Check", "Consume"}};
    if (s.peek() != Token::String) {
        return s.unexpected("variant identifier");
    }
    std::size_t index = 0;
    if (!read_name(s, kNames, index)) {
        return false;
    }
    out = static_cast<SwitchUuidAction>(index);
    return true;
}

// --------------------------------------------------------------- adjacently tagged enums

template <class V, std::size_t I>
std::string unit_description()
{
    return "unit variant " + std::string(Enum<V>::name) + "::" + std::string(Enum<V>::names.names[I]);
}

// The content given to a unit kind: null only; anything else (an empty map or array included) is
// the invalid-type error for `expectation`, the unit-kind text.
template <class S>
bool read_unit_kind_content(S& s, const std::string& expectation)
{
    return s.peek() == Token::Null ? s.null() : s.unexpected(expectation);
}

template <class A>
constexpr bool content_optional()
{
    if constexpr (std::is_empty_v<A>) {
        return true;
    } else if constexpr (NewtypeType<A>) {
        using M = std::remove_cvref_t<decltype(std::declval<A&>().*(Newtype<A>::member))>;
        return detail_is_optional<M>::value;
    } else if constexpr (ValuePayload<A>) {
        return detail_is_optional<decltype(A::value)>::value;
    } else {
        return false;
    }
}

template <class S, class A>
bool read_content(S& s, A& out)
{
    if constexpr (RecordType<A>) {
        return read_record(s, out);
    } else if constexpr (TupleType<A>) {
        return read_tuple(s, out);
    } else if constexpr (NewtypeType<A>) {
        std::string_view desc;
        if constexpr (requires { Newtype<A>::int_desc; }) {
            desc = Newtype<A>::int_desc;
        }
        return read_value(s, out.*(Newtype<A>::member), desc);
    } else {
        return read_value(s, out.value);
    }
}

// The variant at runtime index `index`: its "c" read by its shape.
template <class S, class V, std::size_t... I>
bool read_alternative(S& s, std::size_t index, V& out, std::index_sequence<I...>)
{
    bool result = false;
    ([&] {
        if (index != I) {
            return false;
        }
        using A = std::variant_alternative_t<I, V>;
        auto& alternative = out.template emplace<I>();
        if constexpr (std::is_same_v<V, Data>) {
            s.set_kind_name(A::kind_name);
        }
        if constexpr (std::is_empty_v<A>) {
            result = read_unit_kind_content(s, unit_description<V, I>());
        } else {
            result = read_content(s, alternative);
        }
        return true;
    }() ||
     ...);
    return result;
}

// A variant whose "c" is missing: only a unit variant or an optional payload may do without.
template <class V, std::size_t... I>
bool complete_without_content(std::size_t index, V& out, std::index_sequence<I...>)
{
    bool result = false;
    ([&] {
        if (index != I) {
            return false;
        }
        using A = std::variant_alternative_t<I, V>;
        if constexpr (content_optional<A>()) {
            out.template emplace<I>();
            result = true;
        }
        return true;
    }() ||
     ...);
    return result;
}

// The value of "t": a name, or a one-entry object from the name to null (from a tree, anything
// else there is the invalid-type error for "unit").
template <class S, std::size_t N>
bool read_tag_value(S& s, const NameTable<N>& names, std::size_t& index)
{
    const Token token = s.peek();
    if (token == Token::String) {
        return read_name(s, names, index);
    }
    if (token != Token::Object) {
        return not_a_name(s, token);
    }
    if (!read_entry_name(s, names, index)) {
        return false;
    }
    if (s.peek() != Token::Null) {
        if constexpr (std::is_same_v<S, TreeSource>) {
            return s.unexpected("unit");
        }
        return s.fail(ReaderErrorKind::Syntax, "expected value");
    }
    return s.null() && s.end_single_entry();
}

// The envelope and every nested enum: the object form with "t" and "c" in any order and other
// keys skipped, or the array [name, content].
template <class S, class V>
bool read_enum(S& s, V& out)
{
    using E = Enum<V>;
    constexpr auto sequence = std::make_index_sequence<std::variant_size_v<V>>{};
    const Token token = s.peek();
    if (token == Token::Object) {
        if (!s.begin_object()) {
            return false;
        }
        std::size_t index = 0;
        bool tag = false;
        bool content = false;
        bool holding = false;
        Held<S> held;
        for (bool first = true;; first = false) {
            bool more = false;
            std::string_view key;
            if (!s.next_key(first, more, key)) {
                return false;
            }
            if (!more) {
                break;
            }
            if (key == "t") {
                if (tag) {
                    return s.fail(ReaderErrorKind::DuplicateField, "duplicate field `t`");
                }
                tag = true;
                if (!s.colon() || !read_tag_value(s, E::names, index)) {
                    return false;
                }
                if (holding) {
                    content = true;
                    if (!read_held_content(s, held,
                                           [&](auto& tree) { return read_alternative(tree, index, out, sequence); })) {
                        return false;
                    }
                }
            } else if (key == "c") {
                if (content || holding) {
                    return s.fail(ReaderErrorKind::DuplicateField, "duplicate field `c`");
                }
                if (!tag) {
                    holding = true;
                    if (!s.colon() || !hold_content(s, held)) {
                        return false;
                    }
                    continue;
                }
                content = true;
                if (!s.colon() || !read_alternative(s, index, out, sequence)) {
                    return false;
                }
            } else if (!s.colon() || !s.skip()) {
                return false;
            }
        }
        if (!tag) {
            return s.fail(ReaderErrorKind::MissingField, "missing field `t`");
        }
        if (!content && !complete_without_content(index, out, sequence)) {
            return s.fail(ReaderErrorKind::MissingField, "missing field `c`");
        }
        return true;
    }
    if (token != Token::Array) {
        return s.unexpected(E::description);
    }
    if (!s.begin_array()) {
        return false;
    }
    bool more = false;
    if (!s.next_element(true, more)) {
        return false;
    }
    if (!more) {
        return invalid_length(s, 0, E::description);
    }
    if (s.peek() != Token::String) {
        return s.unexpected("variant identifier");
    }
    std::size_t index = 0;
    if (!read_tag_value(s, E::names, index) || !s.next_element(false, more)) {
        return false;
    }
    if (!more) {
        return invalid_length(s, 1, E::description);
    }
    return read_alternative(s, index, out, sequence) && end_of_fixed_array(s, 2);
}

// --------------------------------------------------------------- the dispatch by type

template <class S, class T>
bool read_value(S& s, T& out, std::string_view int_desc)
{
    if constexpr (std::is_same_v<T, bool>) {
        const Token token = s.peek();
        if (token != Token::True && token != Token::False) {
            return s.unexpected("a boolean");
        }
        return s.boolean(out);
    } else if constexpr (std::is_same_v<T, float>) {
        return read_f32(s, out);
    } else if constexpr (std::is_integral_v<T>) {
        return read_integer(s, out, int_desc);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (s.peek() != Token::String) {
            return s.unexpected("a string");
        }
        std::string_view text;
        if (!s.string(text)) {
            return false;
        }
        // A text longer than the room held is built whole: one allocation of its size, without
        // the general replace that assign goes through to grow.
        if (text.size() > out.capacity()) {
            out = std::string(text);
        } else {
            out.assign(text);
        }
        return true;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return read_byte_list(s, out);
    } else if constexpr (std::is_same_v<T, ByteBlock>) {
        return read_byte_string(s, out);
    } else if constexpr (detail_is_optional<T>::value) {
        if (s.peek() == Token::Null) {
            out.reset();
            return s.null();
        }
        return read_value(s, out.emplace(), int_desc);
    } else if constexpr (detail_is_vector<T>::value) {
        if (s.peek() != Token::Array) {
            return s.unexpected("a sequence");
        }
        out.clear();
        reserve_first(s, out, list_cap<typename T::value_type>());
        return read_elements(s, [&] { return read_value(s, out.emplace_back()); });
    } else if constexpr (detail_is_pair<T>::value) {
        return read_tuple_of(
            s, "a tuple of size 2", "a tuple of size 2", [&] { return read_value(s, out.first); },
            [&] { return read_value(s, out.second); });
    } else if constexpr (detail_is_map<T>::value) {
        return read_map(s, out);
    } else if constexpr (std::is_same_v<T, TransferResult>) {
        return read_transfer_result(s, out);
    } else if constexpr (std::is_same_v<T, Key>) {
        return read_key(s, out);
    } else if constexpr (std::is_same_v<T, MouseButton>) {
        return read_mouse_button(s, out);
    } else if constexpr (std::is_same_v<T, SwitchUuidAction>) {
        return read_switch_uuid_action(s, out);
    } else if constexpr (EnumType<T>) {
        return read_enum(s, out);
    } else if constexpr (RecordType<T>) {
        return read_record(s, out);
    } else if constexpr (TupleType<T>) {
        return read_tuple(s, out);
    } else {
        static_assert(sizeof(T) == 0, "no reader for this type");
    }
}

} // namespace libtarnwick::ipc::engine
