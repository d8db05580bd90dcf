#include "rendezvous/envelope_codec.h"
#include "rendezvous/envelope_fields.h"

#include <cassert>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qel_common::rendezvous {

namespace {

using namespace wire;

// The per-field helpers are forced inline: called once per field, each would cost more in the
// call than in its body, and a header of ten short fields is most of the writer's work.
#define VARNO_FIELD_HELPER [[gnu::always_inline]] inline

constexpr std::size_t varint_size(std::uint64_t value)
{
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// An int32 is written sign-extended to 64 bits, so a negative one takes 10 bytes.
constexpr std::uint64_t varint_of_int32(std::int32_t value)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

template <class M>
std::size_t message_size(const M& message);

template <class E>
VARNO_FIELD_HELPER std::size_t value_size(const E& value)
{
    constexpr Kind kind = detail::kind_of<E>();
    if constexpr (kind == Kind::Text || kind == Kind::Bytes) {
        return varint_size(value.size()) + value.size();
    } else if constexpr (kind == Kind::Int32) {
        return varint_size(varint_of_int32(value));
    } else if constexpr (kind == Kind::Int64) {
        return varint_size(static_cast<std::uint64_t>(value));
    } else if constexpr (kind == Kind::Bool) {
        return 1;
    } else {
        const std::size_t inner = message_size(value);
        return varint_size(inner) + inner;
    }
}

template <class M>
std::size_t message_size(const M& message)
{
    std::size_t size = message.unknown.size();
    for_each_field<M, false>([&]<class F>(F) {
        F::template for_each<false>(message,
                                    [&](const auto& value) { size += varint_size(F::key) + value_size(value); });
    });
    return size;
}

// Short texts, keys and lengths (at most 64 bytes) are most of the copies: two overlapping
// fixed-size moves cost less than a library call each.
template <std::size_t N>
VARNO_FIELD_HELPER void copy_pair(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    std::memcpy(to, from, N);
    std::memcpy(to + size - N, from + size - N, N);
}

VARNO_FIELD_HELPER void copy_short(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    if (size >= 32) {
        copy_pair<32>(to, from, size);
    } else if (size >= 16) {
        copy_pair<16>(to, from, size);
    } else if (size >= 8) {
        copy_pair<8>(to, from, size);
    } else if (size >= 4) {
        copy_pair<4>(to, from, size);
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            to[i] = from[i];
        }
    }
}

#if defined(__x86_64__)
// 64 bytes a step, from anywhere into 64-byte-aligned `to`.
[[gnu::target("avx2")]] void copy_blocks_avx2(std::uint8_t* to, const std::uint8_t* from, std::size_t blocks)
{
    for (; blocks > 0; --blocks, to += 64, from += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_store_si256(reinterpret_cast<__m256i*>(to), low);
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + 32), high);
    }
}

void copy_blocks_sse2(std::uint8_t* to, const std::uint8_t* from, std::size_t blocks)
{
    for (; blocks > 0; --blocks, to += 64, from += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_store_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
}
#endif

// Long copies (bodies) are a loop of our own into a 64-byte-aligned output. The C library's
// string move runs some twenty times slower on some processors when the output lies 1 to 31
// bytes past the input modulo 4 KiB, which two unrelated heap buffers do by chance.
void copy_long(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    const std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(to) % 64) % 64;
    copy_short(to, from, head);
    to += head;
    from += head;
    size -= head;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const std::size_t blocks = size / 64;
    if (avx2) {
        copy_blocks_avx2(to, from, blocks);
    } else {
        copy_blocks_sse2(to, from, blocks);
    }
    to += blocks * 64;
    from += blocks * 64;
    size -= blocks * 64;
    copy_short(to, from, size);
#else
    std::memcpy(to, from, size);
#endif
}

// Writes back to front: a nested message's length is known once its bytes are written, so no
// size is computed twice. `cursor` points one past the next byte to write.
class BackWriter
{
public:
    static constexpr std::size_t kLongCopy = 4096;

    explicit BackWriter(std::uint8_t* end)
        : cursor_(end)
    {}
    std::uint8_t* cursor() const { return cursor_; }

    VARNO_FIELD_HELPER void bytes(const void* data, std::size_t size)
    {
        cursor_ -= size;
        if (size > kLongCopy) {
            copy_long(cursor_, static_cast<const std::uint8_t*>(data), size);
        } else if (size > 64) {
            std::memcpy(cursor_, data, size);
        } else {
            copy_short(cursor_, static_cast<const std::uint8_t*>(data), size);
        }
    }
    VARNO_FIELD_HELPER void varint(std::uint64_t value)
    {
        if (value < 0x80) {
            *--cursor_ = static_cast<std::uint8_t>(value);
            return;
        }
        cursor_ -= varint_size(value);
        std::uint8_t* out = cursor_;
        while (value >= 0x80) {
            *out++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *out = static_cast<std::uint8_t>(value);
    }

    // Known fields last first, so that they read ascending, then before them (after them in
    // the output) the unknown ones.
    template <class M>
    void message(const M& message)
    {
        if (!message.unknown.empty()) {
            bytes(message.unknown.data(), message.unknown.size());
        }
        for_each_field<M, true>([&]<class F>(F) {
            F::template for_each<true>(message, [&](const auto& element) {
                value(element);
                varint(F::key);
            });
        });
    }

private:
    template <class E>
    VARNO_FIELD_HELPER void value(const E& value)
    {
        constexpr Kind kind = detail::kind_of<E>();
        if constexpr (kind == Kind::Text || kind == Kind::Bytes) {
            bytes(value.data(), value.size());
            varint(value.size());
        } else if constexpr (kind == Kind::Int32) {
            varint(varint_of_int32(value));
        } else if constexpr (kind == Kind::Int64) {
            varint(static_cast<std::uint64_t>(value));
        } else if constexpr (kind == Kind::Bool) {
            varint(value ? 1 : 0);
        } else {
            std::uint8_t* end = cursor_;
            message(value);
            varint(static_cast<std::uint64_t>(end - cursor_));
        }
    }

    std::uint8_t* cursor_;
};

Bytes write_envelope(const Bytes& unknown)
{
    return Bytes(unknown.begin(), unknown.end());
}

template <class M>
Bytes write_envelope(const Bytes& unknown, int field, const M& member)
{
    const std::uint64_t key = static_cast<std::uint64_t>(field) << 3 | kDelimited;
    const std::size_t inner = message_size(member);
    Bytes out(varint_size(key) + varint_size(inner) + inner + unknown.size());
    BackWriter writer(out.data() + out.size());
    writer.bytes(unknown.data(), unknown.size());
    writer.message(member);
    writer.varint(inner);
    writer.varint(key);
    assert(writer.cursor() == out.data());
    return out;
}

} // namespace

Bytes rendezvous_message_write(const RendezvousEnvelope& envelope)
{
    return std::visit(
        [&](const auto& arm) {
            if constexpr (std::is_same_v<std::decay_t<decltype(arm)>, std::monostate>) {
                return write_envelope(envelope.unknown);
            } else {
                return write_envelope(envelope.unknown, envelope.arm_field(), arm);
            }
        },
        envelope.arm);
}

} // namespace qel_common::rendezvous
