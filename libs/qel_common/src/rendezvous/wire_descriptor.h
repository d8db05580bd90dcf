#pragma once

// Descriptors that drive the generic protobuf reader and writer: per message type, its fields in
// writing order, each with its number, value kind and three accessors that treat every shape
// (plain, repeated, optional message, inner-oneof member) alike as a list of 0..n elements.

#include "rendezvous/envelope.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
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

struct MessageDesc;

struct FieldDesc
{
    std::uint32_t number;
    Kind kind;
    // The field's key as a varint: at most 2 bytes for the numbers used here.
    std::array<std::uint8_t, 2> key;
    std::uint8_t key_length;
    // Elements to write: 0 or 1 for a plain field (0 at its default), an optional message or a
    // oneof member; the list's length for a repeated one.
    std::size_t (*count)(const void* message);
    const void* (*at)(const void* message, std::size_t index);
    // Where a value read goes: the plain field itself, a new list element, a fresh optional
    // message or a freshly chosen oneof member (replacing, never merging).
    void* (*append)(void* message);
    const MessageDesc* (*nested)();
    // A plain field (neither repeated, optional nor a oneof member) lies this many bytes into its
    // message, so that the writer reaches it without calls; -1 for the other shapes.
    std::ptrdiff_t offset;
};

struct MessageDesc
{
    std::span<const FieldDesc> fields;
    // Where the message keeps its unknown fields.
    std::ptrdiff_t unknown_offset;

    Bytes& unknown(void* message) const
    {
        return *reinterpret_cast<Bytes*>(static_cast<char*>(message) + unknown_offset);
    }
    const Bytes& unknown(const void* message) const
    {
        return *reinterpret_cast<const Bytes*>(static_cast<const char*>(message) + unknown_offset);
    }
};

template <class M>
const MessageDesc& descriptor();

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

template <class T>
const MessageDesc* nested_of()
{
    if constexpr (kind_of<T>() == Kind::Message) {
        return &descriptor<T>();
    } else {
        return nullptr;
    }
}

constexpr std::array<std::uint8_t, 2> key_bytes(std::uint32_t number, Kind kind)
{
    const std::uint32_t key = (number << 3) | wire_type(kind);
    if (key < 0x80) {
        return {static_cast<std::uint8_t>(key), 0};
    }
    return {static_cast<std::uint8_t>((key & 0x7F) | 0x80), static_cast<std::uint8_t>(key >> 7)};
}

constexpr std::uint8_t key_length(std::uint32_t number)
{
    return (number << 3) < 0x80 ? 1 : 2;
}

// One default message per type, from which member offsets are measured.
template <class M>
const M& probe()
{
    static const M instance{};
    return instance;
}

template <auto Member>
struct Plain
{
    using Owner = typename MemberOf<decltype(Member)>::Owner;
    using T = typename MemberOf<decltype(Member)>::Type;
    static std::ptrdiff_t offset()
    {
        if constexpr (IsVector<T>::value || IsOptional<T>::value) {
            return -1;
        } else {
            const Owner& owner = probe<Owner>();
            return reinterpret_cast<const char*>(&(owner.*Member)) - reinterpret_cast<const char*>(&owner);
        }
    }
    static const T& get(const void* m) { return static_cast<const Owner*>(m)->*Member; }
    static T& get(void* m) { return static_cast<Owner*>(m)->*Member; }

    static std::size_t count(const void* m)
    {
        if constexpr (IsVector<T>::value) {
            return get(m).size();
        } else if constexpr (IsOptional<T>::value) {
            return get(m).has_value() ? 1 : 0;
        } else {
            return get(m) == T{} ? 0 : 1;
        }
    }
    static const void* at(const void* m, std::size_t index)
    {
        if constexpr (IsVector<T>::value) {
            return &get(m)[index];
        } else if constexpr (IsOptional<T>::value) {
            return &*get(m);
        } else {
            return &get(m);
        }
    }
    static void* append(void* m)
    {
        if constexpr (IsVector<T>::value) {
            return &get(m).emplace_back();
        } else if constexpr (IsOptional<T>::value) {
            return &get(m).emplace();
        } else {
            return &get(m);
        }
    }
    using Element = typename ElementOf<T>::type;
};

template <auto Member, std::size_t Alternative>
struct OneofMember
{
    using Owner = typename MemberOf<decltype(Member)>::Owner;
    using T = typename MemberOf<decltype(Member)>::Type;
    using Element = std::variant_alternative_t<Alternative, T>;
    static const T& get(const void* m) { return static_cast<const Owner*>(m)->*Member; }
    static T& get(void* m) { return static_cast<Owner*>(m)->*Member; }

    static std::ptrdiff_t offset() { return -1; }
    static std::size_t count(const void* m) { return get(m).index() == Alternative ? 1 : 0; }
    static const void* at(const void* m, std::size_t) { return &std::get<Alternative>(get(m)); }
    static void* append(void* m) { return &get(m).template emplace<Alternative>(); }
};

template <class Ops>
FieldDesc make(std::uint32_t number)
{
    constexpr Kind kind = kind_of<typename Ops::Element>();
    return FieldDesc{number,   kind,         key_bytes(number, kind),           key_length(number), &Ops::count,
                     &Ops::at, &Ops::append, &nested_of<typename Ops::Element>, Ops::offset()};
}

} // namespace detail

// A plain, repeated or optional-message field.
template <auto Member>
FieldDesc field(std::uint32_t number)
{
    return detail::make<detail::Plain<Member>>(number);
}

// A member of an inner oneof, held as alternative `Alternative` of a variant.
template <auto Member, std::size_t Alternative>
FieldDesc oneof_member(std::uint32_t number)
{
    return detail::make<detail::OneofMember<Member, Alternative>>(number);
}

template <class M>
std::ptrdiff_t unknown_offset_of()
{
    const M& message = detail::probe<M>();
    return reinterpret_cast<const char*>(&message.unknown) - reinterpret_cast<const char*>(&message);
}

// The arm table: for field numbers 6 to 29, the member's descriptor and how to choose it.
struct ArmDesc
{
    const MessageDesc* (*message)();
    void* (*choose)(RendezvousEnvelope::Arm& arm);
};
const ArmDesc& arm_desc(int field);

} // namespace qel_common::rendezvous::wire
