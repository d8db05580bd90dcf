#pragma once

// How a message type's fields are described. Each type lists its fields once, at compile time
// (`FieldsOf`, envelope_fields.h); the generic reader and writer are instantiated from that list,
// so a field costs them no call and no table lookup.

#include "rendezvous/envelope.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qel_common::rendezvous::wire {

enum class Kind : std::uint8_t
{
    Text,
    Bytes,
    Int32,
    Int64,
    Bool,
    Message,
};

inline constexpr std::uint32_t kVarint = 0;
inline constexpr std::uint32_t kFixed64 = 1;
inline constexpr std::uint32_t kDelimited = 2;
inline constexpr std::uint32_t kStartGroup = 3;
inline constexpr std::uint32_t kEndGroup = 4;
inline constexpr std::uint32_t kFixed32 = 5;

constexpr std::uint32_t wire_type(Kind kind)
{
    return kind == Kind::Int32 || kind == Kind::Int64 || kind == Kind::Bool ? kVarint : kDelimited;
}

// The field list of message type M: a std::tuple of Field and OneofField types.
template <class M>
struct FieldsOf;

namespace detail {

template <class>
struct MemberOf;
template <class O, class T>
struct MemberOf<T O::*>
{
    using Owner = O;
    using Type = T;
};

template <class T>
struct IsVector : std::false_type
{};
template <class T>
struct IsVector<std::vector<T>> : std::true_type
{};
template <class T>
struct IsOptional : std::false_type
{};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

// The value type of one element of a plain, repeated or optional field.
template <class T>
struct ElementOf
{
    using type = T;
};
template <class T>
struct ElementOf<std::vector<T>>
{
    using type = T;
};
template <class T>
struct ElementOf<std::optional<T>>
{
    using type = T;
};

template <class T>
constexpr Kind kind_of()
{
    if constexpr (std::is_same_v<T, std::string>) {
        return Kind::Text;
    } else if constexpr (std::is_same_v<T, SharedSlice>) {
        return Kind::Bytes;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return Kind::Int32;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return Kind::Int64;
    } else if constexpr (std::is_same_v<T, bool>) {
        return Kind::Bool;
    } else {
        return Kind::Message;
    }
}

// A plain scalar, text or bytes field at its default is not written.
template <class T>
bool holds_default(const T& value)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedSlice>) {
        return value.empty();
    } else {
        return value == T{};
    }
}

template <auto Member>
using OwnerOf = typename MemberOf<decltype(Member)>::Owner;
template <auto Member>
using TypeOf = typename MemberOf<decltype(Member)>::Type;

constexpr std::uint32_t key_of(std::uint32_t number, Kind kind)
{
    return (number << 3) | wire_type(kind);
}

} // namespace detail

// A plain, repeated or optional-message field.
template <auto Member, std::uint32_t Number>
struct Field
{
    using Owner = detail::OwnerOf<Member>;
    using Type = detail::TypeOf<Member>;
    using Element = typename detail::ElementOf<Type>::type;
    static constexpr std::uint32_t number = Number;
    static constexpr Kind kind = detail::kind_of<Element>();
    static constexpr std::uint32_t key = detail::key_of(Number, kind);

    // Visits the elements to write: a list's in order (last first when `Backward`), an optional
    // message when present, a plain value unless it holds its default.
    template <bool Backward, class Visit>
    [[gnu::always_inline]] static void for_each(const Owner& message, Visit&& visit)
    {
        const Type& value = message.*Member;
        if constexpr (detail::IsVector<Type>::value) {
            if constexpr (Backward) {
                for (auto element = value.rbegin(); element != value.rend(); ++element) {
                    visit(*element);
                }
            } else {
                for (const Element& element : value) {
                    visit(element);
                }
            }
        } else if constexpr (detail::IsOptional<Type>::value) {
            if (value) {
                visit(*value);
            }
        } else if (!detail::holds_default(value)) {
            visit(value);
        }
    }

    static constexpr bool repeated = detail::IsVector<Type>::value;
    static Type& value(Owner& message) { return message.*Member; }

    // Where a value read goes: the plain field itself, a new list element or a fresh optional
    // message (replacing, never merging).
    static Element& append(Owner& message)
    {
        Type& value = message.*Member;
        if constexpr (detail::IsVector<Type>::value) {
            return value.emplace_back();
        } else if constexpr (detail::IsOptional<Type>::value) {
            return value.emplace();
        } else {
            return value;
        }
    }
};

// A member of an inner oneof, held as alternative `Alternative` of a variant.
template <auto Member, std::size_t Alternative, std::uint32_t Number>
struct OneofField
{
    using Owner = detail::OwnerOf<Member>;
    using Element = std::variant_alternative_t<Alternative, detail::TypeOf<Member>>;
    static constexpr std::uint32_t number = Number;
    static constexpr Kind kind = detail::kind_of<Element>();
    static constexpr std::uint32_t key = detail::key_of(Number, kind);

    static constexpr bool repeated = false;

    template <bool Backward, class Visit>
    [[gnu::always_inline]] static void for_each(const Owner& message, Visit&& visit)
    {
        if (const Element* value = std::get_if<Alternative>(&(message.*Member))) {
            visit(*value);
        }
    }

    // A value read chooses this member afresh.
    static Element& append(Owner& message) { return (message.*Member).template emplace<Alternative>(); }
};

// Calls `visit` with each field type of M, in writing order or last first.
template <class M, bool Backward, class Visit>
[[gnu::always_inline]] inline void for_each_field(Visit&& visit)
{
    using List = typename FieldsOf<M>::type;
    constexpr std::size_t count = std::tuple_size_v<List>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::tuple_element_t<(Backward ? count - 1 - I : I), List>{}), ...);
    }(std::make_index_sequence<count>{});
}

} // namespace qel_common::rendezvous::wire
