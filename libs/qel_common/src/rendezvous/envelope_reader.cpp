/*
 * Turns protobuf-style wire bytes into a RendezvousEnvelope, stopping at the first malformed item.
 * Both public overloads set up a ParseState and call parse_envelope, which sends delimited fields
 * in the arm range through parse_arm to parse_message and treats the others as unknown.
 * parse_message and read_value call each other for nested messages, each level on a Reader
 * confined to its own payload. All readers that build the result share one ParseState: a step that
 * fails stores its error there and returns false, and each caller must stop and pass that up.
 */
#include "rendezvous/envelope_codec.h"
#include "rendezvous/envelope_fields.h"
#include "utf8.h"

#include <limits>
#include <type_traits>
#include <utility>

namespace qel_common::rendezvous {

namespace {

using namespace wire;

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
    // Not owned: the shared pointer it refers to must outlive the parse. Null makes slice() copy
    // instead.
    const std::shared_ptr<std::uint8_t[]>* storage = nullptr;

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
    // The range must come from this reader's delimited(), which has checked it and moved past it.
    // Failures of the inner reader land in the same state.
    Reader inner(const std::uint8_t* begin, std::size_t size) const { return Reader(begin, begin + size, state_); }
    const ParseState& state() const { return state_; }

    bool done() const { return p_ == end_; }
    const std::uint8_t* position() const { return p_; }

    // Seven bits per byte, lowest group first, with the top bit set on all but the last: AC 02
    // gives 0x2C + (2 << 7) = 300.
    bool varint(std::uint64_t& value)
    {
        value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (p_ == end_) {
                return fail("input ends inside a varint");
            }
            const std::uint8_t byte = *p_++;
            // The tenth byte lands at shift 63, so only its lowest bit is kept and the higher ones
            // are dropped without an error.
            if (shift < 64) {
                value |= std::uint64_t{byte & 0x7Fu} << shift;
            }
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return fail("varint longer than 10 bytes");
    }

    // Splits a key into field number and wire type: 0x1A is 26, so number 3 (26 >> 3) and type 2
    // (26 & 7).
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
        // Compared with the bytes left before any pointer moves, so a huge length can neither
        // overflow the pointer nor be cut when narrowed to size_t.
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
        // Group types end up here, so callers handle them before calling.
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
        // The group itself counts as one level below its message: at depth 99 it is accepted, at
        // depth 100 refused.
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
                // The open groups already reach level depth + top. From depth 98, a second nested
                // group is level 98 + 1 + 1 = 100 and passes, a third would be 101 and fails. This
                // also keeps top within the array.
                if (depth + static_cast<int>(top) + 1 > kMaxDepth) {
                    return fail("nesting deeper than 100 levels");
                }
                open[top++] = inner;
            } else if (type == kEndGroup) {
                // An end key must carry the number of the group opened last, so the stack is
                // popped before comparing.
                if (open[--top] != inner) {
                    return fail("mismatched end of group");
                }
            } else if (!skip_value(type)) {
                return false;
            }
        }
        return true;
    }

    // How many fields from `from` on carry `wanted` (number and wire type). Stops quietly at
    // what it cannot skip; the parse itself reports that.
    std::size_t count_from(const std::uint8_t* from, std::uint32_t wanted) const
    {
        // A separate state, so that an error met while looking ahead does not reach the real
        // parse. This reader's own position stays put as well.
        ParseState scratch;
        Reader scan(from, end_, scratch);
        std::size_t count = 0;
        while (!scan.done()) {
            std::uint32_t number;
            std::uint32_t type;
            // Stopping at a group can make the count too low, which only means a smaller
            // reservation.
            if (!scan.key(number, type) || type == kStartGroup || type == kEndGroup) {
                break;
            }
            count += ((number << 3) | type) == wanted ? 1 : 0;
            if (!scan.skip_value(type)) {
                break;
            }
        }
        return count;
    }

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

template <class M>
bool parse_message(Reader& in, M& message, int depth);

// The branch is chosen at compile time from the target's type. The caller must already have
// matched the wire type, since it is not checked again here.
template <class E>
bool read_value(Reader& in, E& target, int depth)
{
    constexpr Kind kind = detail::kind_of<E>();
    std::uint64_t number;
    if constexpr (kind == Kind::Text || kind == Kind::Bytes) {
        const std::uint8_t* begin;
        std::size_t size;
        if (!in.delimited(begin, size)) {
            return false;
        }
        if constexpr (kind == Kind::Text) {
            std::string_view text(reinterpret_cast<const char*>(begin), size);
            if (!utf8::is_valid(text)) {
                return in.fail("invalid UTF-8 in a text field");
            }
            target.assign(text);
        } else {
            target = in.state().slice(begin, size);
        }
        return true;
    } else if constexpr (kind == Kind::Int32) {
        if (!in.varint(number)) {
            return false;
        }
        // Negative values arrive sign-extended to 64 bits, so ten bytes of -1 read back as -1,
        // while a five-byte 0xFFFFFFFF is 4294967295 and is refused rather than wrapped.
        const auto value = static_cast<std::int64_t>(number);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return in.fail("int32 out of range");
        }
        target = static_cast<std::int32_t>(value);
        return true;
    } else if constexpr (kind == Kind::Int64) {
        if (!in.varint(number)) {
            return false;
        }
        target = static_cast<std::int64_t>(number);
        return true;
    } else if constexpr (kind == Kind::Bool) {
        if (!in.varint(number)) {
            return false;
        }
        // Any non-zero varint counts as true, so a 2 on input is written back as 1.
        target = number != 0;
        return true;
    } else {
        const std::uint8_t* begin;
        std::size_t size;
        if (!in.delimited(begin, size)) {
            return false;
        }
        if (depth + 1 > kMaxDepth) {
            return in.fail("nesting deeper than 100 levels");
        }
        Reader inner = in.inner(begin, size);
        return parse_message(inner, target, depth + 1);
    }
}

// Reads an unknown field: a group is skipped and dropped, any other value kept byte for byte.
bool read_unknown(Reader& in, const std::uint8_t* key_start, std::uint32_t number, std::uint32_t type, Bytes& unknown,
                  int depth)
{
    // Matching end keys are consumed inside skip_group, so one that shows up here has no open
    // group.
    if (type == kEndGroup) {
        return in.fail("end of group outside a group");
    }
    if (type == kStartGroup) {
        return in.skip_group(number, depth);
    }
    if (!in.skip_value(type)) {
        return false;
    }
    // Starts at the key, not the value, so the stored bytes form a complete field that the writer
    // can emit unchanged.
    unknown.insert(unknown.end(), key_start, in.position());
    return true;
}

// A known number with another wire type is an unknown field, kept as such.
template <class M>
bool parse_message(Reader& in, M& message, int depth)
{
    // An empty payload skips the loop and succeeds with the message as it was passed in.
    while (!in.done()) {
        const std::uint8_t* key_start = in.position();
        std::uint32_t number;
        std::uint32_t type;
        if (!in.key(number, type)) {
            return false;
        }
        bool known = false;
        bool read = true;
        for_each_field<M, false>([&]<class F>(F) {
            // Once an entry has matched, known keeps the remaining entries from consuming further
            // input for the same key.
            if (!known && number == F::number && type == wire_type(F::kind)) {
                known = true;
                // A list is sized once at its first element: growing it element by element
                // moves every text again and asks the heap for ever larger blocks.
                if constexpr (F::repeated) {
                    auto& list = F::value(message);
                    if (list.empty()) {
                        // Counting starts at key_start because the reader is already past this
                        // element's key; starting at the current position would misread the value
                        // as a key.
                        list.reserve(in.count_from(key_start, F::key));
                    }
                }
                read = read_value(in, F::append(message), depth);
            }
        });
        if (!known) {
            read = read_unknown(in, key_start, number, type, message.unknown, depth);
        }
        if (!read) {
            return false;
        }
    }
    return true;
}

// A later arm replaces an earlier one, member and all.
template <std::size_t... I>
bool parse_arm(Reader& in, RendezvousEnvelope::Arm& arm, std::uint32_t number, std::index_sequence<I...>)
{
    // Stays false, with no error recorded, if no arm matches, so the caller must check that number
    // lies between kFirstArm and kLastArm.
    bool read = false;
    const auto try_arm = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        if (number == Index + kFirstArm) {
            // Slot 0 of the variant is the empty state, hence the + 1: kFirstArm has Index 0 and
            // fills slot 1. Parsing starts at depth 1 because the envelope is level 0.
            read = parse_message(in, arm.template emplace<Index + 1>(), 1);
        }
    };
    (try_arm(std::integral_constant<std::size_t, I>{}), ...);
    return read;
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
        // An arm number with another wire type is not an error; it falls through to the unknown
        // fields.
        if (type == kDelimited && number >= kFirstArm && number <= kLastArm) {
            const std::uint8_t* begin;
            std::size_t size;
            if (!in.delimited(begin, size)) {
                return error;
            }
            Reader inner = in.inner(begin, size);
            // The + 1 makes the range inclusive, giving one index for each number from kFirstArm
            // to kLastArm.
            if (!parse_arm(inner, envelope.arm, number, std::make_index_sequence<kLastArm - kFirstArm + 1>{})) {
                return error;
            }
        } else if (!read_unknown(in, key_start, number, type, envelope.unknown, 0)) {
            return error;
        }
    }
    // An envelope without an arm is a valid result: the variant then keeps its initial state.
    return envelope;
}

} // namespace

Result<RendezvousEnvelope> rendezvous_message_parse(std::span<const std::uint8_t> bytes)
{
    ParseState state;
    return parse_envelope(bytes, state);
}

Result<RendezvousEnvelope> rendezvous_message_parse(bytes_codec::SharedBytes&& frame)
{
    // The state points at the shared pointer inside held, so held has to be declared first and
    // live until parsing ends. The frame is taken over even when the parse fails.
    const bytes_codec::SharedBytes held = std::move(frame);
    ParseState state{{}, &held.shared_storage()};
    return parse_envelope(held.span(), state);
}

} // namespace qel_common::rendezvous
