#pragma once

// The one-pass writer of the IPC JSON: every value is appended by the shape routine its
// descriptor names, straight into the output text, with no tree in between.

#include "data.h"
#include "descriptors.h"
#include "json_output.h"
#include "shape_traits.h"

#include "utf8.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {

template <class T>
void write_value(std::string& out, const T& value);

namespace detail {

inline void write_key(std::string& out, std::string_view key)
{
    // Member names are ASCII words: no escape needed.
    out += '"';
    out += key;
    out += "\":";
}

template <class T>
void write_record(std::string& out, const T& value)
{
    using R = Record<T>;
    out += '{';
    bool first = true;
    if constexpr (requires { R::leading_tag; }) {
        write_key(out, "t");
        write_json_string(out, R::leading_tag);
        first = false;
    }
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const auto& member = value.*(f.member);
                    bool skip = false;
                    if constexpr (requires { R::omit_empty_first; }) {
                        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::string>) {
                            skip = index == 0 && member.empty();
                        }
                    }
                    ++index;
                    if (skip) {
                        return;
                    }
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    write_key(out, f.name);
                    write_value(out, member);
                }(),
                ...);
        },
        R::fields);
    out += '}';
}

template <class T>
void write_tuple(std::string& out, const T& value)
{
    out += '[';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    write_value(out, value.*(f.member));
                }(),
                ...);
        },
        Tuple<T>::members);
    out += ']';
}

// The "c" of a variant alternative; false for a unit alternative, which has none.
template <class A>
constexpr bool has_content()
{
    return !std::is_empty_v<A>;
}

template <class A>
void write_content(std::string& out, const A& alternative)
{
    if constexpr (RecordType<A>) {
        write_record(out, alternative);
    } else if constexpr (TupleType<A>) {
        write_tuple(out, alternative);
    } else if constexpr (NewtypeType<A>) {
        write_value(out, alternative.*(Newtype<A>::member));
    } else {
        write_value(out, alternative.value);
    }
}

// The opening of a tagged value, up to its name: `{"t":"name"`.
inline void begin_tagged(std::string& out, std::string_view name)
{
    out += "{\"t\":";
    write_json_string(out, name);
}

template <class V>
void write_enum(std::string& out, const V& value)
{
    std::visit(
        [&](const auto& alternative) {
            using A = std::remove_cvref_t<decltype(alternative)>;
            begin_tagged(out, Enum<V>::names.names[value.index()]);
            if constexpr (has_content<A>()) {
                out += ",\"c\":";
                write_content(out, alternative);
            }
            out += '}';
        },
        value);
}

} // namespace detail

template <class T>
void write_value(std::string& out, const T& value)
{
    using namespace detail;
    if constexpr (std::is_same_v<T, bool>) {
        write_json_bool(out, value);
    } else if constexpr (std::is_same_v<T, float>) {
        write_json_f32(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        write_json_int(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        write_json_string(out, value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        write_json_integer(value, out);
    } else if constexpr (std::is_same_v<T, ByteBlock>) {
        write_json_integer(value.bytes(), out);
    } else if constexpr (detail_is_optional<T>::value) {
        if (value) {
            write_value(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (detail_is_vector<T>::value) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            write_value(out, value[i]);
        }
        out += ']';
    } else if constexpr (detail_is_pair<T>::value) {
        out += '[';
        write_value(out, value.first);
        out += ',';
        write_value(out, value.second);
        out += ']';
    } else if constexpr (detail_is_map<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [k, v] : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            write_json_string(out, k);
            out += ':';
            write_value(out, v);
        }
        out += '}';
    } else if constexpr (std::is_same_v<T, TransferResult>) {
        if (const auto* ok = std::get_if<Bytes>(&value.value)) {
            out += "{\"Ok\":";
            write_json_integer(*ok, out);
        } else {
            out += "{\"Err\":";
            write_json_string(out, std::get<std::string>(value.value));
        }
        out += '}';
    } else if constexpr (std::is_same_v<T, Key>) {
        if (value.name() == input::KeyName::Layout) {
            std::string text;
            qel_common::utf8::append(text, value.character());
            out += "{\"Layout\":";
            write_json_string(out, text);
            out += '}';
        } else if (value.name() == input::KeyName::Raw) {
            out += "{\"Raw\":";
            write_json_int(out, value.code());
            out += '}';
        } else {
            write_json_string(out, input::key_name(value.name()));
        }
    } else if constexpr (std::is_same_v<T, MouseButton>) {
        write_json_string(out, input::mouse_button_name(value));
    } else if constexpr (std::is_same_v<T, SwitchUuidAction>) {
        write_json_string(out, value == SwitchUuidAction::Check ? "Check" : "Consume");
    } else if constexpr (EnumType<T>) {
        write_enum(out, value);
    } else if constexpr (RecordType<T>) {
        write_record(out, value);
    } else if constexpr (TupleType<T>) {
        write_tuple(out, value);
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
}

// The member "t" with the kind's name, first member of the message object.
inline void write_variant_tag(std::string& out, std::string_view kind_name)
{
    out += "\"t\":";
    write_json_string(out, kind_name);
}

// The compact JSON text of one message, built in one pass in a buffer of 128 bytes to start.
std::string write_data_json(const Data& data);
// The same text in place of what `out` held, in its storage: a sender that keeps `out` allocates
// only for a message longer than any before.
void write_data_json_into(std::string& out, const Data& data);
// The text of a message of kind `A` whose content `write_content(out)` appends, in place of what
// `out` held: a reply written straight from state kept elsewhere, with no Data holding a copy.
template <class A, class WriteContent>
void write_message_json_into(std::string& out, WriteContent&& write_content)
{
    out.clear();
    detail::begin_tagged(out, A::kind_name);
    out += ",\"c\":";
    write_content(out);
    out += '}';
}

} // namespace libtarnwick::ipc
