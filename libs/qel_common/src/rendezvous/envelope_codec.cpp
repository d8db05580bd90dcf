/*
 * Encodes and decodes a RendezvousEnvelope in protobuf wire form by walking descriptor tables
 * rather than having code for each message type. Writing takes two passes that must agree:
 * message_size adds up the exact length, then BackWriter fills a buffer of that length from its
 * end to its start. Reading goes forward: parse_message looks each key up in the descriptor and
 * either stores the value in the field or deals with it as unknown. A nested message gets its own
 * Reader over its own bytes, while all readers of one parse share a ParseState. The envelope level
 * is handled apart, because its arm sits in a variant and not in a field list.
 */
#include "rendezvous/envelope_codec.h"

#include "rendezvous/wire_descriptor.h"
#include "utf8.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace qel_common::rendezvous {

namespace {

using namespace wire;

// The helpers of the per-field loops are forced inline: called once per field, each costs more in
// the call than in its body, and a header of ten short fields is most of the writer's work.
#define VARNO_FIELD_HELPER [[gnu::always_inline]] inline

// ---- writing --------------------------------------------------------------------------------

VARNO_FIELD_HELPER std::size_t varint_size(std::uint64_t value)
{
    // Starts at 1 because zero still takes a byte. Each further 7 bits add one: 300 is shifted
    // once to 2, so it takes 2 bytes.
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// An int32 is written sign-extended to 64 bits, so a negative one takes 10 bytes.
std::uint64_t varint_of_int32(std::int32_t value)
{
    // -1 becomes 64 set bits, which need ten groups of seven. read_value takes the same 64 bits
    // back as signed.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Declared ahead because value_size and message_size call each other for nested messages.
std::size_t message_size(const void* message, const MessageDesc& desc);

// A plain field counts once unless it holds its default value, which is not written. Tested in
// the order of frequency; texts and bytes are most fields.
VARNO_FIELD_HELPER bool holds_default(Kind kind, const void* value)
{
    if (kind == Kind::Text) {
        return static_cast<const std::string*>(value)->empty();
    }
    if (kind == Kind::Bytes) {
        return static_cast<const SharedSlice*>(value)->empty();
    }
    if (kind == Kind::Int32) {
        return *static_cast<const std::int32_t*>(value) == 0;
    }
    if (kind == Kind::Bool) {
        return !*static_cast<const bool*>(value);
    }
    if (kind == Kind::Int64) {
        return *static_cast<const std::int64_t*>(value) == 0;
    }
    // Message kinds have no default to test.
    return false;
}

// Calls on the field's accessors for the other shapes, which are rarer.
template <class Visit>
VARNO_FIELD_HELPER void for_each_value(const FieldDesc& field, const void* message, Visit&& visit)
{
    // A non-negative offset marks a value stored directly in the struct; a negative one sends the
    // field through count and at.
    if (field.offset >= 0) {
        const void* value = static_cast<const char*>(message) + field.offset;
        if (!holds_default(field.kind, value)) {
            visit(value);
        }
        return;
    }
    const std::size_t count = field.count(message);
    for (std::size_t i = 0; i < count; ++i) {
        // No default test here: an empty text in a list still takes its key and a zero length,
        // otherwise the list would come back shorter.
        visit(field.at(message, i));
    }
}

// `nested` is the field's message descriptor, looked up once per field rather than per element.
VARNO_FIELD_HELPER std::size_t value_size(const FieldDesc& field, const MessageDesc* nested, const void* value)
{
    // The key is not included; message_size adds it. A text of 5 bytes gives 1 + 5 = 6, one of 200
    // bytes gives 2 + 200 = 202.
    if (field.kind == Kind::Text) {
        const auto& text = *static_cast<const std::string*>(value);
        return varint_size(text.size()) + text.size();
    }
    if (field.kind == Kind::Bytes) {
        const auto& bytes = *static_cast<const SharedSlice*>(value);
        return varint_size(bytes.size()) + bytes.size();
    }
    if (field.kind == Kind::Message) {
        const std::size_t inner = message_size(value, *nested);
        return varint_size(inner) + inner;
    }
    if (field.kind == Kind::Int32) {
        return varint_size(varint_of_int32(*static_cast<const std::int32_t*>(value)));
    }
    if (field.kind == Kind::Int64) {
        return varint_size(static_cast<std::uint64_t>(*static_cast<const std::int64_t*>(value)));
    }
    // Only Bool is left, and 0 or 1 is a varint of one byte.
    return 1;
}

// Must count exactly what BackWriter::message writes, because the output is allocated from this
// sum and the writer does not check bounds. A HeaderEntry with the name "ab" and an empty value
// gives 1 + 1 + 2 = 4: the empty value adds not even a key.
std::size_t message_size(const void* message, const MessageDesc& desc)
{
    // Unknown fields were kept with their keys, so their bytes count as they stand.
    std::size_t size = desc.unknown(message).size();
    for (const FieldDesc& field : desc.fields) {
        const MessageDesc* nested = field.kind == Kind::Message ? field.nested() : nullptr;
        for_each_value(field, message,
                       [&](const void* value) { size += field.key_length + value_size(field, nested, value); });
    }
    return size;
}

// Short texts, keys and lengths (at most 64 bytes) are most of the copies: two overlapping
// fixed-size moves cost less than a library call each.
template <std::size_t N>
VARNO_FIELD_HELPER void copy_pair(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    // Needs N <= size <= 2N: below that size - N wraps, above it a gap stays between the two
    // moves. With N = 16 and size 20 the moves cover bytes 0 to 15 and 4 to 19; the shared ones
    // are written twice with the same values.
    std::memcpy(to, from, N);
    std::memcpy(to + size - N, from + size - N, N);
}

VARNO_FIELD_HELPER void copy_short(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    // Picks the largest N that fits, which keeps size within 2N for sizes up to 64, the most a
    // caller may pass.
    if (size >= 32) {
        copy_pair<32>(to, from, size);
    } else if (size >= 16) {
        copy_pair<16>(to, from, size);
    } else if (size >= 8) {
        copy_pair<8>(to, from, size);
    } else if (size >= 4) {
        copy_pair<4>(to, from, size);
    } else {
        // Sizes 0 to 3 go byte by byte; size 0 touches neither pointer.
        for (std::size_t i = 0; i < size; ++i) {
            to[i] = from[i];
        }
    }
}

// Long copies start where the output is 64-byte aligned: the processor's string move runs at
// a fraction of its speed into a misaligned destination.
void copy_long(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    // Distance to the next 64-byte boundary, 0 to 63; the outer remainder turns 64 into 0. An
    // address 16 past a boundary gives a head of 48. The size must be at least the head, or the
    // subtraction below wraps.
    const std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(to) % 64) % 64;
    copy_short(to, from, head);
    std::memcpy(to + head, from + head, size - head);
}

// Writes back to front: a nested message's length is known once its bytes are written, so no
// size is computed twice. `cursor` points one past the next byte to write.
class BackWriter
{
public:
    // Far above the 63 bytes copy_long may take as its head, so the precondition there holds.
    static constexpr std::size_t kLongCopy = 4096;

    // Takes only the end of the buffer. The start is not known here, so staying inside depends on
    // a size pass that counted the same bytes.
    explicit BackWriter(std::uint8_t* end)
        : cursor_(end)
    {}
    std::uint8_t* cursor() const { return cursor_; }

    void bytes(const void* data, std::size_t size)
    {
        // The cursor moves back first and the copy then runs forward from it, so the bytes keep
        // their order.
        cursor_ -= size;
        if (size > kLongCopy) {
            copy_long(cursor_, static_cast<const std::uint8_t*>(data), size);
        } else if (size > 64) {
            std::memcpy(cursor_, data, size);
        } else {
            copy_short(cursor_, static_cast<const std::uint8_t*>(data), size);
        }
    }
    void varint(std::uint64_t value)
    {
        if (value < 0x80) {
            *--cursor_ = static_cast<std::uint8_t>(value);
            return;
        }
        // A varint starts with its lowest seven bits, so its whole length is reserved and then
        // filled forward. 300 becomes 0xAC, 0x02.
        cursor_ -= varint_size(value);
        std::uint8_t* out = cursor_;
        while (value >= 0x80) {
            *out++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *out = static_cast<std::uint8_t>(value);
    }
    void key(const FieldDesc& field)
    {
        // The key bytes come ready from the descriptor. Lengths of 1 and 2 are handled, which
        // covers field numbers up to 2047.
        cursor_ -= field.key_length;
        cursor_[0] = field.key[0];
        if (field.key_length == 2) {
            cursor_[1] = field.key[1];
        }
    }

    void message(const void* message, const MessageDesc& desc)
    {
        // Written first, so the unknown fields end up after the known ones in the output.
        const Bytes& unknown = desc.unknown(message);
        if (!unknown.empty()) {
            bytes(unknown.data(), unknown.size());
        }
        // Walks the list in reverse, so the finished bytes have the fields in list order.
        for (auto field = desc.fields.rbegin(); field != desc.fields.rend(); ++field) {
            if (field->offset >= 0) {
                const void* plain = static_cast<const char*>(message) + field->offset;
                if (!holds_default(field->kind, plain)) {
                    // Value before key, as the output grows towards the front. No nested
                    // descriptor is passed, so a Message field must not have an offset: value()
                    // would dereference null.
                    value(*field, nullptr, plain);
                    key(*field);
                }
                continue;
            }
            const MessageDesc* nested = field->kind == Kind::Message ? field->nested() : nullptr;
            // Tests before it decrements: three elements are visited as 2, 1, 0, and an empty list
            // not at all.
            for (std::size_t i = field->count(message); i-- > 0;) {
                value(*field, nested, field->at(message, i));
                key(*field);
            }
        }
    }

private:
    // Writes the payload first and its length second, so the length stands in front of the
    // payload.
    void value(const FieldDesc& field, const MessageDesc* nested, const void* value)
    {
        if (field.kind == Kind::Text) {
            const auto& text = *static_cast<const std::string*>(value);
            bytes(text.data(), text.size());
            varint(text.size());
        } else if (field.kind == Kind::Bytes) {
            const auto& data = *static_cast<const SharedSlice*>(value);
            bytes(data.data(), data.size());
            varint(data.size());
        } else if (field.kind == Kind::Message) {
            // The distance the cursor moves while the nested message is written is its length. A
            // nested message with nothing to write gives a length of 0.
            std::uint8_t* end = cursor_;
            message(value, *nested);
            varint(static_cast<std::uint64_t>(end - cursor_));
        } else if (field.kind == Kind::Int32) {
            varint(varint_of_int32(*static_cast<const std::int32_t*>(value)));
        } else if (field.kind == Kind::Int64) {
            varint(static_cast<std::uint64_t>(*static_cast<const std::int64_t*>(value)));
        } else {
            // A false gets here only through the accessors, since holds_default drops a plain one.
            varint(*static_cast<const bool*>(value) ? 1 : 0);
        }
    }

    std::uint8_t* cursor_;
};

// ---- reading --------------------------------------------------------------------------------

// Nesting limit: the envelope is level 0, each nested message or group one more.
constexpr int kMaxDepth = 100;

Error parse_error(std::string_view what)
{
    return make_error(ErrorKind::InvalidData, "invalid rendezvous message: " + std::string(what));
}

// What every reader of one parse shares: the error it reports into, and the input's storage when
// it has one, which bytes fields then point into.
struct ParseState
{
    Error error;
    // Null means that bytes fields are copied. Otherwise it points at the caller's shared_ptr,
    // which must outlive the parse.
    const std::shared_ptr<const void>* storage = nullptr;

    SharedSlice slice(const std::uint8_t* begin, std::size_t size) const
    {
        return storage ? SharedSlice(*storage, begin, size) : SharedSlice::copy_of({begin, size});
    }
};

// Reads one message's bytes.
class Reader
{
public:
    Reader(const std::uint8_t* begin, const std::uint8_t* end, ParseState& state)
        : p_(begin)
        , end_(end)
        , state_(state)
    {}
    // Shares the state, so an error deep inside reaches the top. The range must lie within this
    // reader's input; both callers take it from delimited(), which has checked it.
    Reader inner(const std::uint8_t* begin, std::size_t size) const { return Reader(begin, begin + size, state_); }
    const ParseState& state() const { return state_; }

    bool done() const { return p_ == end_; }
    const std::uint8_t* position() const { return p_; }

    bool varint(std::uint64_t& value)
    {
        value = 0;
        // Shifts 0 to 63 make ten bytes. At the tenth only the lowest bit still fits into the
        // value. Bytes 0xAC, 0x02 give 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 70; shift += 7) {
            if (p_ == end_) {
                return fail("input ends inside a varint");
            }
            const std::uint8_t byte = *p_++;
            if (shift < 64) {
                value |= std::uint64_t{byte & 0x7Fu} << shift;
            }
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return fail("varint longer than 10 bytes");
    }

    bool key(std::uint32_t& number, std::uint32_t& type)
    {
        std::uint64_t key;
        if (!varint(key)) {
            return false;
        }
        // Leaves at most 29 bits for the field number.
        if (key > std::numeric_limits<std::uint32_t>::max()) {
            return fail("key beyond 32 bits");
        }
        // The low three bits are the wire type and the rest is the number: 0x12 is field 2 with
        // type 2.
        number = static_cast<std::uint32_t>(key >> 3);
        type = static_cast<std::uint32_t>(key & 7);
        if (number == 0) {
            return fail("field number 0");
        }
        if (type > kFixed32) {
            return fail("invalid wire type");
        }
        return true;
    }

    bool delimited(const std::uint8_t*& begin, std::size_t& size)
    {
        std::uint64_t length;
        if (!varint(length)) {
            return false;
        }
        // Compared in 64 bits against what is left, before the cast and before the pointer moves,
        // so a huge length can neither wrap nor be truncated. A length of 0 is valid.
        if (length > static_cast<std::uint64_t>(end_ - p_)) {
            return fail("length runs past the end");
        }
        // Hands out a pointer into the input; whether the bytes are copied is decided by
        // ParseState::slice.
        begin = p_;
        size = static_cast<std::size_t>(length);
        p_ += size;
        return true;
    }

    bool skip(std::size_t count)
    {
        if (count > static_cast<std::size_t>(end_ - p_)) {
            return fail("input ends inside a value");
        }
        p_ += count;
        return true;
    }

    // Skips a value of a non-group wire type.
    bool skip_value(std::uint32_t type)
    {
        std::uint64_t ignored;
        const std::uint8_t* begin;
        std::size_t size;
        // The value must still be complete and well formed, although it is thrown away. Callers
        // take out group keys beforehand.
        switch (type) {
        case kVarint:
            return varint(ignored);
        case kFixed64:
            return skip(8);
        case kDelimited:
            return delimited(begin, size);
        case kFixed32:
            return skip(4);
        default:
            return fail("invalid wire type");
        }
    }

    // Skips a group whose start key (field `number`) was just read, nested groups included,
    // with a stack of open field numbers instead of recursion.
    bool skip_group(std::uint32_t number, int depth)
    {
        // The check before each push keeps depth + top at or below kMaxDepth, so the array cannot
        // overflow. From depth 98 a group and one group inside it reach 100, and a third is
        // refused.
        std::uint32_t open[kMaxDepth + 1];
        std::size_t top = 0;
        if (depth + 1 > kMaxDepth) {
            return fail("nesting deeper than 100 levels");
        }
        open[top++] = number;
        while (top > 0) {
            std::uint32_t inner;
            std::uint32_t type;
            // Input that ends while a group is open fails here, as key() finds no byte to read.
            if (!key(inner, type)) {
                return false;
            }
            if (type == kStartGroup) {
                if (depth + static_cast<int>(top) + 1 > kMaxDepth) {
                    return fail("nesting deeper than 100 levels");
                }
                open[top++] = inner;
            } else if (type == kEndGroup) {
                // Pops the group opened last; its number must match the end key. The loop ends
                // once the first group is closed.
                if (open[--top] != inner) {
                    return fail("mismatched end of group");
                }
            } else if (!skip_value(type)) {
                return false;
            }
        }
        return true;
    }

    // Returns false so that a check can fail in one statement. Callers pass the false straight up,
    // so the first error is the one reported.
    bool fail(std::string_view what)
    {
        state_.error = parse_error(what);
        return false;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    ParseState& state_;
};

bool parse_message(Reader& in, void* message, const MessageDesc& desc, int depth);

// `target` must point to the type that belongs to field.kind, as the casts are not checked. The
// wire type was already matched by find_field.
bool read_value(Reader& in, const FieldDesc& field, void* target, int depth)
{
    std::uint64_t number;
    switch (field.kind) {
    case Kind::Text:
    case Kind::Bytes: {
        const std::uint8_t* begin;
        std::size_t size;
        if (!in.delimited(begin, size)) {
            return false;
        }
        if (field.kind == Kind::Text) {
            std::string_view text(reinterpret_cast<const char*>(begin), size);
            // Checked before the assignment, so invalid text does not reach the target.
            if (!utf8::is_valid(text)) {
                return in.fail("invalid UTF-8 in a text field");
            }
            static_cast<std::string*>(target)->assign(text);
        } else {
            *static_cast<SharedSlice*>(target) = in.state().slice(begin, size);
        }
        return true;
    }
    case Kind::Int32: {
        if (!in.varint(number)) {
            return false;
        }
        // Read as signed 64 bits: the ten bytes of -1 come back as -1, while the five-byte
        // 4294967295 is refused instead of being cut down to -1.
        const auto value = static_cast<std::int64_t>(number);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return in.fail("int32 out of range");
        }
        *static_cast<std::int32_t*>(target) = static_cast<std::int32_t>(value);
        return true;
    }
    case Kind::Int64:
        if (!in.varint(number)) {
            return false;
        }
        *static_cast<std::int64_t*>(target) = static_cast<std::int64_t>(number);
        return true;
    case Kind::Bool:
        // Whatever is not zero counts as true, so a 2 is accepted and would be written back as 1.
        if (!in.varint(number)) {
            return false;
        }
        *static_cast<bool*>(target) = number != 0;
        return true;
    case Kind::Message: {
        const std::uint8_t* begin;
        std::size_t size;
        if (!in.delimited(begin, size)) {
            return false;
        }
        if (depth + 1 > kMaxDepth) {
            return in.fail("nesting deeper than 100 levels");
        }
        // The inner reader ends where the nested message ends, so a wrong length inside it cannot
        // reach into the fields that follow.
        Reader inner = in.inner(begin, size);
        return parse_message(inner, target, *field.nested(), depth + 1);
    }
    }
    return false;
}

const FieldDesc* find_field(const MessageDesc& desc, std::uint32_t number, std::uint32_t type)
{
    for (const FieldDesc& field : desc.fields) {
        if (field.number == number) {
            // A known number with another wire type is not an error: null sends the value to
            // read_unknown.
            return wire_type(field.kind) == type ? &field : nullptr;
        }
    }
    return nullptr;
}

// Reads an unknown field: a group is skipped and dropped, any other value kept byte for byte.
bool read_unknown(Reader& in, const std::uint8_t* key_start, std::uint32_t number, std::uint32_t type, Bytes& unknown,
                  int depth)
{
    // skip_group consumes the end keys of its own groups, so one seen here has no start.
    if (type == kEndGroup) {
        return in.fail("end of group outside a group");
    }
    if (type == kStartGroup) {
        // Nothing is added to `unknown`, so a group does not survive a parse followed by a write.
        return in.skip_group(number, depth);
    }
    if (!in.skip_value(type)) {
        return false;
    }
    // Starts at the key, so the writer can put the field back as one block without knowing its
    // type. Several unknown fields keep their order of arrival.
    unknown.insert(unknown.end(), key_start, in.position());
    return true;
}

bool parse_message(Reader& in, void* message, const MessageDesc& desc, int depth)
{
    // Each read checks its bounds, so the position meets the end exactly. A message of length 0 is
    // valid and sets no field.
    while (!in.done()) {
        const std::uint8_t* key_start = in.position();
        std::uint32_t number;
        std::uint32_t type;
        if (!in.key(number, type)) {
            return false;
        }
        if (const FieldDesc* field = find_field(desc, number, type)) {
            // The place for the value is obtained before the value is read; what a failed read
            // leaves there goes away with the whole envelope.
            if (!read_value(in, *field, field->append(message), depth)) {
                return false;
            }
        } else if (!read_unknown(in, key_start, number, type, desc.unknown(message), depth)) {
            return false;
        }
    }
    return true;
}

Result<RendezvousEnvelope> parse_envelope(std::span<const std::uint8_t> bytes, ParseState& state)
{
    RendezvousEnvelope envelope;
    Error& error = state.error;
    Reader in(bytes.data(), bytes.data() + bytes.size(), state);
    while (!in.done()) {
        const std::uint8_t* key_start = in.position();
        std::uint32_t number;
        std::uint32_t type;
        if (!in.key(number, type)) {
            return error;
        }
        // An arm's number with another wire type falls through to read_unknown. arm_desc does not
        // check its argument, so the range test must stay ahead of it.
        if (type == kDelimited && number >= kFirstArm && number <= kLastArm) {
            const std::uint8_t* begin;
            std::size_t size;
            if (!in.delimited(begin, size)) {
                return error;
            }
            const ArmDesc& arm = arm_desc(static_cast<int>(number));
            // A later arm replaces an earlier one, member and all.
            void* member = arm.choose(envelope.arm);
            Reader inner = in.inner(begin, size);
            // The arm is level 1; fields read directly in the envelope are level 0.
            if (!parse_message(inner, member, *arm.message(), 1)) {
                return error;
            }
        } else if (!read_unknown(in, key_start, number, type, envelope.unknown, 0)) {
            return error;
        }
    }
    // Empty input never enters the loop and gives a default envelope, not an error.
    return envelope;
}

} // namespace

Bytes rendezvous_message_write(const RendezvousEnvelope& envelope)
{
    const int field = envelope.arm_field();
    // The address of the arm held, without its type, or null when there is none; the descriptor
    // found by field number supplies the type again.
    const void* member = std::visit(
        [](const auto& arm) -> const void* {
            if constexpr (std::is_same_v<std::decay_t<decltype(arm)>, std::monostate>) {
                return nullptr;
            } else {
                return &arm;
            }
        },
        envelope.arm);
    std::size_t size = envelope.unknown.size();
    const MessageDesc* desc = nullptr;
    if (member) {
        desc = arm_desc(field).message();
        const std::size_t inner = message_size(member, *desc);
        // The arm's key has no FieldDesc, so it is sized and written as a varint: field 15 gives
        // 122 in one byte, field 16 gives 130 in two.
        size += varint_size(static_cast<std::uint64_t>(field) << 3 | kDelimited) + varint_size(inner) + inner;
    }
    Bytes out(size);
    BackWriter writer(out.data() + out.size());
    // Unknown fields go in first and so end up behind the arm.
    writer.bytes(envelope.unknown.data(), envelope.unknown.size());
    if (member) {
        std::uint8_t* end = writer.cursor();
        writer.message(member, *desc);
        writer.varint(static_cast<std::uint64_t>(end - writer.cursor()));
        writer.varint(static_cast<std::uint64_t>(field) << 3 | kDelimited);
    }
    // Holds only if both passes counted the same bytes. With NDEBUG the check is gone, so a change
    // to one pass needs the same change in the other.
    assert(writer.cursor() == out.data());
    return out;
}

Result<RendezvousEnvelope> rendezvous_message_parse(std::span<const std::uint8_t> bytes)
{
    // Without storage set, bytes fields are copied and the input may go away after the call.
    ParseState state;
    return parse_envelope(bytes, state);
}

Result<RendezvousEnvelope> rendezvous_message_parse(bytes_codec::SharedBytes&& frame)
{
    // Keeps the bytes alive during the parse. The span below must come from `held`, since `frame`
    // has been moved from.
    const bytes_codec::SharedBytes held = std::move(frame);
    const std::shared_ptr<const void> storage = held.shared_storage();
    ParseState state{{}, &storage};
    return parse_envelope(held.span(), state);
}

} // namespace qel_common::rendezvous
