#include "rendezvous/envelope_codec.h"

#include "rendezvous/wire_descriptor.h"
#include "utf8.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace qel_common::rendezvous {

namespace {

using namespace wire;

// ---- writing --------------------------------------------------------------------------------

std::size_t varint_size(std::uint64_t value)
{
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
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

std::size_t message_size(const void* message, const MessageDesc& desc);

std::size_t value_size(const FieldDesc& field, const void* value)
{
    switch (field.kind) {
    case Kind::Text: {
        const auto& text = *static_cast<const std::string*>(value);
        return varint_size(text.size()) + text.size();
    }
    case Kind::Bytes: {
        const auto& bytes = *static_cast<const Bytes*>(value);
        return varint_size(bytes.size()) + bytes.size();
    }
    case Kind::Int32:
        return varint_size(varint_of_int32(*static_cast<const std::int32_t*>(value)));
    case Kind::Int64:
        return varint_size(static_cast<std::uint64_t>(*static_cast<const std::int64_t*>(value)));
    case Kind::Bool:
        return 1;
    case Kind::Message: {
        const std::size_t inner = message_size(value, *field.nested());
        return varint_size(inner) + inner;
    }
    }
    return 0;
}

std::size_t message_size(const void* message, const MessageDesc& desc)
{
    std::size_t size = desc.unknown_const(message).size();
    for (const FieldDesc& field : desc.fields) {
        const std::size_t count = field.count(message);
        for (std::size_t i = 0; i < count; ++i) {
            size += field.key_length + value_size(field, field.at(message, i));
        }
    }
    return size;
}

// Writes back to front: a nested message's length is known once its bytes are written, so no
// size is computed twice. `cursor` points one past the next byte to write.
class BackWriter
{
public:
    explicit BackWriter(std::uint8_t* end)
        : cursor_(end)
    {}
    std::uint8_t* cursor() const { return cursor_; }

    void bytes(const void* data, std::size_t size)
    {
        cursor_ -= size;
        if (size > 0) {
            std::memcpy(cursor_, data, size);
        }
    }
    void varint(std::uint64_t value)
    {
        std::uint8_t encoded[10];
        std::size_t n = 0;
        while (value >= 0x80) {
            encoded[n++] = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        encoded[n++] = static_cast<std::uint8_t>(value);
        bytes(encoded, n);
    }

    void message(const void* message, const MessageDesc& desc)
    {
        const Bytes& unknown = desc.unknown_const(message);
        bytes(unknown.data(), unknown.size());
        for (auto field = desc.fields.rbegin(); field != desc.fields.rend(); ++field) {
            for (std::size_t i = field->count(message); i-- > 0;) {
                value(*field, field->at(message, i));
                bytes(field->key.data(), field->key_length);
            }
        }
    }

private:
    void value(const FieldDesc& field, const void* value)
    {
        switch (field.kind) {
        case Kind::Text: {
            const auto& text = *static_cast<const std::string*>(value);
            bytes(text.data(), text.size());
            varint(text.size());
            return;
        }
        case Kind::Bytes: {
            const auto& data = *static_cast<const Bytes*>(value);
            bytes(data.data(), data.size());
            varint(data.size());
            return;
        }
        case Kind::Int32:
            varint(varint_of_int32(*static_cast<const std::int32_t*>(value)));
            return;
        case Kind::Int64:
            varint(static_cast<std::uint64_t>(*static_cast<const std::int64_t*>(value)));
            return;
        case Kind::Bool:
            varint(*static_cast<const bool*>(value) ? 1 : 0);
            return;
        case Kind::Message: {
            std::uint8_t* end = cursor_;
            message(value, *field.nested());
            varint(static_cast<std::uint64_t>(end - cursor_));
            return;
        }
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

// Reads one message's bytes; every reader of one parse reports into the same error.
class Reader
{
public:
    Reader(const std::uint8_t* begin, const std::uint8_t* end, Error& error)
        : p_(begin)
        , end_(end)
        , error_(error)
    {}
    Reader inner(const std::uint8_t* begin, std::size_t size) const { return Reader(begin, begin + size, error_); }

    bool done() const { return p_ == end_; }
    const std::uint8_t* position() const { return p_; }

    bool varint(std::uint64_t& value)
    {
        value = 0;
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
        if (key > std::numeric_limits<std::uint32_t>::max()) {
            return fail("key beyond 32 bits");
        }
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
        if (length > static_cast<std::uint64_t>(end_ - p_)) {
            return fail("length runs past the end");
        }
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
        std::uint32_t open[kMaxDepth + 1];
        std::size_t top = 0;
        if (depth + 1 > kMaxDepth) {
            return fail("nesting deeper than 100 levels");
        }
        open[top++] = number;
        while (top > 0) {
            std::uint32_t inner;
            std::uint32_t type;
            if (!key(inner, type)) {
                return false;
            }
            if (type == kStartGroup) {
                if (depth + static_cast<int>(top) + 1 > kMaxDepth) {
                    return fail("nesting deeper than 100 levels");
                }
                open[top++] = inner;
            } else if (type == kEndGroup) {
                if (open[--top] != inner) {
                    return fail("mismatched end of group");
                }
            } else if (!skip_value(type)) {
                return false;
            }
        }
        return true;
    }

    bool fail(std::string_view what)
    {
        error_ = parse_error(what);
        return false;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    Error& error_;
};

bool parse_message(Reader& in, void* message, const MessageDesc& desc, int depth);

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
            if (!utf8::is_valid(text)) {
                return in.fail("invalid UTF-8 in a text field");
            }
            static_cast<std::string*>(target)->assign(text);
        } else {
            // Sized without zeroing, then one copy: a range assign would construct byte by byte.
            auto& bytes = *static_cast<Bytes*>(target);
            bytes.resize(size);
            if (size > 0) {
                std::memcpy(bytes.data(), begin, size);
            }
        }
        return true;
    }
    case Kind::Int32: {
        if (!in.varint(number)) {
            return false;
        }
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
            return wire_type(field.kind) == type ? &field : nullptr;
        }
    }
    return nullptr;
}

// Reads an unknown field: a group is skipped and dropped, any other value kept byte for byte.
bool read_unknown(Reader& in, const std::uint8_t* key_start, std::uint32_t number, std::uint32_t type, Bytes& unknown,
                  int depth)
{
    if (type == kEndGroup) {
        return in.fail("end of group outside a group");
    }
    if (type == kStartGroup) {
        return in.skip_group(number, depth);
    }
    if (!in.skip_value(type)) {
        return false;
    }
    unknown.insert(unknown.end(), key_start, in.position());
    return true;
}

bool parse_message(Reader& in, void* message, const MessageDesc& desc, int depth)
{
    while (!in.done()) {
        const std::uint8_t* key_start = in.position();
        std::uint32_t number;
        std::uint32_t type;
        if (!in.key(number, type)) {
            return false;
        }
        if (const FieldDesc* field = find_field(desc, number, type)) {
            if (!read_value(in, *field, field->append(message), depth)) {
                return false;
            }
        } else if (!read_unknown(in, key_start, number, type, desc.unknown(message), depth)) {
            return false;
        }
    }
    return true;
}

} // namespace

Bytes rendezvous_message_write(const RendezvousEnvelope& envelope)
{
    const int field = envelope.arm_field();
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
        size += varint_size(static_cast<std::uint64_t>(field) << 3 | kDelimited) + varint_size(inner) + inner;
    }
    Bytes out(size);
    BackWriter writer(out.data() + out.size());
    writer.bytes(envelope.unknown.data(), envelope.unknown.size());
    if (member) {
        std::uint8_t* end = writer.cursor();
        writer.message(member, *desc);
        writer.varint(static_cast<std::uint64_t>(end - writer.cursor()));
        writer.varint(static_cast<std::uint64_t>(field) << 3 | kDelimited);
    }
    assert(writer.cursor() == out.data());
    return out;
}

Result<RendezvousEnvelope> rendezvous_message_parse(std::span<const std::uint8_t> bytes)
{
    RendezvousEnvelope envelope;
    Error error;
    Reader in(bytes.data(), bytes.data() + bytes.size(), error);
    while (!in.done()) {
        const std::uint8_t* key_start = in.position();
        std::uint32_t number;
        std::uint32_t type;
        if (!in.key(number, type)) {
            return error;
        }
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
            if (!parse_message(inner, member, *arm.message(), 1)) {
                return error;
            }
        } else if (!read_unknown(in, key_start, number, type, envelope.unknown, 0)) {
            return error;
        }
    }
    return envelope;
}

} // namespace qel_common::rendezvous
