/*
 * Turns a byte string into one message by recursion over types. ByteSource hands out the input in
 * order, and the main `generate` template picks a branch by type at compile time; records, tuples
 * and variants go through the helpers, which call `generate` again for their members. Lengths,
 * choices and values all come from the same stream, so equal bytes give equal messages, and a
 * change in descriptor or branch order changes what a stored input means.
 */
#pragma once

// A `Data` built from arbitrary bytes, for the fuzz targets: every kind, every variant of every
// nested enum and every member is reachable, walked by the same descriptors as writer and readers.
// Only values the writer can carry are built: texts are valid UTF-8, a non-finite coordinate is
// the NaN that its written null reads back as, and the never-written block of a file stays empty.

#include "data.h"
#include "descriptors.h"
#include "matchers.h"
#include "shape_traits.h"

#include "utf8.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

namespace libtarnwick::ipc::testing {

// The input bytes, read front to back; zeros once they run out.
class ByteSource
{
public:
    // Keeps a view, not a copy: the bytes must outlive the source.
    explicit ByteSource(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
    {}

    // At the end it returns 0 without moving on. Later lengths then become 0 and optionals absent,
    // so a short input still gives a complete value.
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    // Lowest byte first: 0x34, 0x12 gives 0x1234. At most 8 bytes may be asked for, as a shift by
    // 64 is undefined; the widening comes before the shift so that high bytes are not shifted in
    // an int.
    std::uint64_t bits(std::size_t bytes)
    {
        std::uint64_t out = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            out |= std::uint64_t{byte()} << (8 * i);
        }
        return out;
    }
    // `n` must not be 0. A single byte decides, so 200 with n = 12 gives 8, and choices past 255
    // could not be reached.
    std::size_t below(std::size_t n) { return byte() % n; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Characters that reach every path of the writer's escaping and of UTF-8.
inline constexpr char32_t kCharacters[] = {U'a',    U't', U'c', U'"',  U'\\', U'/', U'\n',   U'\x01',
                                           U'\x7f', U'é', U'€', U'😀', U' ',  U'0', U'\x1f', U'\u2028'};

template <class T>
void generate(ByteSource& in, T& out);

template <class Members, class T>
void generate_members(ByteSource& in, const Members& members, T& out)
{
    // The comma fold runs left to right, so members take their bytes in descriptor order.
    std::apply([&](const auto&... m) { (generate(in, out.*(m.member)), ...); }, members);
}

template <class A>
void generate_content(ByteSource& in, A& out)
{
    if constexpr (std::is_empty_v<A>) {
        return;
    } else if constexpr (RecordType<A>) {
        generate_members(in, Record<A>::fields, out);
    } else if constexpr (TupleType<A>) {
        generate_members(in, Tuple<A>::members, out);
    } else if constexpr (NewtypeType<A>) {
        generate(in, out.*(Newtype<A>::member));
    } else {
        generate(in, out.value);
    }
}

// Turns a runtime index into the compile-time one that emplace needs. For index 2 the tests for 0
// and 1 fail, 2 is built and filled, and || skips the rest.
template <class V, std::size_t... I>
void generate_alternative(ByteSource& in, V& out, std::size_t index, std::index_sequence<I...>)
{
    (void)((index == I ? (generate_content(in, out.template emplace<I>()), true) : false) || ...);
}

template <class T>
void generate(ByteSource& in, T& out)
{
    // Must come before the integral branch, since bool counts as integral too.
    if constexpr (std::is_same_v<T, bool>) {
        out = in.byte() & 1;
    } else if constexpr (std::is_same_v<T, float>) {
        out = std::bit_cast<float>(static_cast<std::uint32_t>(in.bits(4)));
        // The bit pattern 0x7F800000 is infinity, for example, and becomes NaN here.
        if (!std::isfinite(out)) {
            out = std::numeric_limits<float>::quiet_NaN();
        }
    } else if constexpr (std::is_integral_v<T>) {
        out = static_cast<T>(in.bits(sizeof(T)));
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.clear();
        // Counts characters, not bytes: input 2, 0, 3 gives the two characters a and a double
        // quote.
        for (std::size_t n = in.below(12); n > 0; --n) {
            qel_common::utf8::append(out, kCharacters[in.below(std::size(kCharacters))]);
        }
    } else if constexpr (std::is_same_v<T, Bytes>) {
        out.resize(in.below(6));
        for (auto& b : out) {
            b = in.byte();
        }
    } else if constexpr (std::is_same_v<T, ByteBlock>) {
        Bytes bytes;
        generate(in, bytes);
        out = ByteBlock{std::move(bytes)};
    } else if constexpr (detail_is_optional<T>::value) {
        if (in.byte() & 1) {
            generate(in, out.emplace());
        } else {
            out.reset();
        }
    } else if constexpr (detail_is_vector<T>::value) {
        out.resize(in.below(4));
        for (auto& element : out) {
            generate(in, element);
        }
    } else if constexpr (detail_is_pair<T>::value) {
        generate(in, out.first);
        generate(in, out.second);
    } else if constexpr (detail_is_map<T>::value) {
        out.clear();
        for (std::size_t n = in.below(4); n > 0; --n) {
            std::string key;
            generate(in, key);
            // A repeated key overwrites its earlier value, so the map can end up with fewer than
            // `n` entries.
            generate(in, out[key]);
        }
    } else if constexpr (std::is_same_v<T, TransferResult>) {
        if (in.byte() & 1) {
            generate(in, out.value.template emplace<Bytes>());
        } else {
            generate(in, out.value.template emplace<std::string>());
        }
    } else if constexpr (std::is_same_v<T, Key>) {
        const auto name = static_cast<input::KeyName>(in.below(input::kKeyNameCount));
        // Layout and raw keys take further input for their payload; the other names are complete
        // after one byte.
        if (name == input::KeyName::Layout) {
            out = Key::layout(kCharacters[in.below(std::size(kCharacters))]);
        } else if (name == input::KeyName::Raw) {
            out = Key::raw(static_cast<std::uint16_t>(in.bits(2)));
        } else {
            out = Key{name};
        }
    } else if constexpr (std::is_same_v<T, MouseButton>) {
        out = static_cast<MouseButton>(in.below(kMouseButtonTable.names.size()));
    } else if constexpr (std::is_same_v<T, SwitchUuidAction>) {
        out = static_cast<SwitchUuidAction>(in.byte() & 1);
    } else if constexpr (EnumType<T>) {
        constexpr std::size_t n = std::variant_size_v<T>;
        generate_alternative(in, out, in.below(n), std::make_index_sequence<n>{});
    } else if constexpr (RecordType<T>) {
        generate_members(in, Record<T>::fields, out);
    } else if constexpr (TupleType<T>) {
        generate_members(in, Tuple<T>::members, out);
    } else {
        // The condition depends on T, so it fails the build just when a type without a branch is
        // used.
        static_assert(sizeof(T) == 0, "no generator for this type");
    }
}

// The first byte picks the kind, modulo their number. Empty input gives the first kind, and bytes
// left over are ignored.
inline Data generate_data(std::span<const std::uint8_t> bytes)
{
    ByteSource in(bytes);
    Data out;
    generate(in, out);
    return out;
}

} // namespace libtarnwick::ipc::testing
