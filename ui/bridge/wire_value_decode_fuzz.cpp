// Builds memory-consistent WireValue trees from the input and runs every result decoder, the
// EventToUI decoder, the reply classifier and the post function's copy over them. Whatever a
// decoder accepts must encode back to the tree it came from.

#include "bridge_instance.h"
#include "decoders.h"
#include "manual_executor.h"
#include "ports.h"
#include "wire_builder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using bridge::Value;
using bridge::testing::WireBuilder;

// Lists at depth 6 get no items, which keeps built trees well under the depth of 64 that
// Value::copyFrom() accepts.
constexpr int kMaxDepth = 6;
constexpr int kMaxNodes = 64;

// Hands out the fuzz input piece by piece. Past the end it yields zeros, so short input still
// builds a complete tree: a zero kind byte makes a null node.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {}

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Reads eight bytes, most significant first: six zeros followed by 1 and 2 give 258.
    std::int64_t integer()
    {
        std::int64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | byte();
        }
        return v;
    }
    // The first byte modulo 16 sets the length, so 18 gives two characters. Zero bytes become 'x',
    // since a zero would end the text early on the wire.
    std::string text()
    {
        std::string out;
        for (std::size_t n = byte() % 16; n > 0; --n) {
            const char c = static_cast<char>(byte());
            out.push_back(c == 0 ? 'x' : c);
        }
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// One byte modulo 12 picks the node kind and the following bytes fill it. The nodes counter is
// shared by the whole tree; once it passes 64, further nodes are null and read no input, which
// bounds the work.
WireValue* build(Reader& in, WireBuilder& b, int depth, int& nodes)
{
    if (++nodes > kMaxNodes) {
        return b.null();
    }
    const std::uint8_t kind = in.byte() % 12;
    switch (kind) {
    case 0:
        return b.null();
    case 1:
        return b.boolean(in.byte());
    case 2:
        return b.int32(static_cast<std::int32_t>(in.integer()));
    case 3:
        return b.int64(in.integer());
    case 4: {
        const std::int64_t bits = in.integer();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return b.float64(d);
    }
    case 5:
        return b.text(in.text());
    case 6: {
        std::vector<WireValue*> items;
        if (depth < kMaxDepth) {
            for (std::size_t n = in.byte() % 5; n > 0; --n) {
                items.push_back(build(in, b, depth + 1, nodes));
            }
        }
        return b.list(items);
    }
    case 7:
    case 8: {
        std::vector<std::int32_t> elements;
        for (std::size_t n = in.byte() % 6; n > 0; --n) {
            elements.push_back(static_cast<std::int32_t>(in.integer()));
        }
        // A quarter of the byte values choose 5, which takes the path where elements are not read;
        // the rest choose 6, the 32-bit integers.
        const std::int32_t type = in.byte() % 4 == 0 ? 5 : 6;
        return kind == 7 ? b.typedArray(type, elements) : b.externalArray(type, elements);
    }
    case 9:
        return b.nullText();
    case 10:
        // Counts of 0, -1 or -2: a byte of 4 gives -1, which must copy to a Malformed node, while
        // 0 is a valid empty list.
        return b.listWithCount(-static_cast<std::int64_t>(in.byte() % 3), {});
    default:
        // Adds 9 to a byte, giving tags from 9 to 264.
        return b.tag(9 + in.byte());
    }
}

// Tells whether the tree holds a node that may not survive encoding. Typed arrays of other element
// types count too: encode() writes them without data, and a count above zero then copies back as
// Malformed.
bool hasMalformed(const Value& v)
{
    if (v.kind() == Value::Kind::Malformed) {
        return true;
    }
    if ((v.kind() == Value::Kind::TypedArray || v.kind() == Value::Kind::ExternalTypedArray) &&
        v.elementType() != WIRE_ELEMENT_INT32) {
        return true;
    }
    for (const auto& item : v.items()) {
        if (hasMalformed(item)) {
            return true;
        }
    }
    return false;
}

// Aborts rather than using assert, so a failed check stops the fuzzer in builds with NDEBUG as
// well.
void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Offers the same value to each decoder, whatever its kind. A refusal is fine; an accepted result
// must agree with the fields of the Value. Calls whose result is discarded are run just to see
// that they return.
void checkDecoders(const Value& v)
{
    if (auto t = bridge::decodeText(v)) {
        check(*t == bridge::repairUtf8(v.asText()));
    }
    if (auto n = bridge::decodeI32(v)) {
        check(*n == v.asInteger());
    }
    if (auto n = bridge::decodeI64(v)) {
        check(*n == v.asInteger());
    }
    if (auto n = bridge::decodeUsize(v)) {
        check(static_cast<std::int64_t>(*n) == v.asInteger());
    }
    if (auto d = bridge::decodeF64(v)) {
        const double want = v.asDouble();
        // Compared as bits, since a NaN would not equal itself.
        check(v.kind() == Value::Kind::Double && std::memcmp(&*d, &want, sizeof want) == 0);
    }
    if (auto flag = bridge::decodeBool(v)) {
        check(*flag == v.asBool());
    }
    (void)bridge::decodeNothing(v);
    (void)bridge::decodeOptionalText(v);
    (void)bridge::decodeOptionalBool(v);
    (void)bridge::decodeOptionalI32(v);
    if (auto list = bridge::decodeTextList(v)) {
        check(list->size() == v.items().size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            check((*list)[i] == bridge::repairUtf8(v.items()[i].asText()));
        }
    }
    // The outer optional says whether decoding worked, the inner one whether a list was present;
    // both are needed before the elements are compared.
    if (auto ints = bridge::decodeOptionalI32List(v); ints && *ints) {
        check(Value::int32Array((*ints)->toVector()).int32Elements() == v.int32Elements());
    }
    if (auto event = bridge::decodeEventToUI(v)) {
        const auto& items = v.items();
        if (const auto* e = event->asEvent()) {
            // The event's fields start at items[1].
            check(e->field0 == bridge::repairUtf8(items[1].asText()));
        } else if (const auto* r = event->asRgba()) {
            check(r->field0 == items[1].asInteger());
        } else {
            check(event->asTexture()->field0 == items[1].asInteger() &&
                  event->asTexture()->field1 == items[2].asBool());
        }
    }
    (void)bridge::classifyReply(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    WireBuilder b;
    int nodes = 0;
    WireValue* tree = build(in, b, 0, nodes);

    const Value copy = Value::copyFrom(tree);
    checkDecoders(copy);
    if (!hasMalformed(copy)) {
        WireBuilder again;
        // Compares Values instead of wire trees, because a bool byte of 2 encodes back as 1. The
        // temporary copy goes before the builder whose release counter it may use.
        check(Value::copyFrom(again.encode(copy)) == copy);
    }

    // Through the post function to a port of a live instance, and to one that is gone.
    auto executor = std::make_shared<bridge::testing::ManualExecutor>();
    std::size_t delivered = 0;
    {
        bridge::BridgeInstance instance(executor);
        auto handler = std::make_shared<bridge::ports::Handler>([&](Value message) {
            ++delivered;
            // post() makes its own copy of the tree, which must equal the direct one unless the
            // tree holds nodes hasMalformed() reports.
            check(message == copy || hasMalformed(copy));
            checkDecoders(message);
        });
        const auto port = bridge::ports::open(instance.mailbox(), bridge::ports::PortKind::Stream, "fuzz", handler);
        check(bridge::ports::post(port, tree));
        // Delivery goes through the executor, so the handler has run exactly once after this and
        // not before the check below.
        executor->runPending();
        check(delivered == 1);
        bridge::ports::close(port);
        check(!bridge::ports::post(port, tree));
    }
    return 0;
}
