/*
 * Turns the values the core sends into typed results, and sorts stream messages into items,
 * failures and ends. A decoder checks the kind of a value first and returns a DecodeFailure that
 * describes what it got, without converting between kinds. Texts pass through repairUtf8, so
 * broken bytes from the core change the text but do not fail the call. classifyReply takes a
 * message apart and hands on its payload undecoded, while isStreamEnd and replyItem answer
 * narrower questions straight from the core's memory, without building a Value.
 */
#include "decoders.h"

#include <limits>

namespace bridge {

namespace {

DecodeFailure expected(std::string_view what, const Value& got)
{
    return DecodeFailure{"expected " + std::string(what) + ", got " + got.describe()};
}

// For an event whose variant number or fields do not fit. The stream tests expect this word alone
// as the message, with no function name in front.
DecodeFailure unreachable()
{
    return DecodeFailure{"unreachable", true};
}

// Values arrive as 64-bit integers whatever their width in the core, so the check is on the range
// of Int and not on the width sent. A number that does not fit is refused, never cut down.
template <class Int>
Decoded<Int> decodeInteger(const Value& v, std::string_view what)
{
    if (!v.isInteger()) {
        return expected(what, v);
    }
    const std::int64_t n = v.asInteger();
    if constexpr (std::is_signed_v<Int>) {
        if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
            return DecodeFailure{"expected " + std::string(what) + ", got " + std::to_string(n) + ", out of range"};
        }
    } else {
        // The sign must be tested before the cast: -1 would become the largest 64-bit number,
        // which a 64-bit size_t would accept.
        if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Int>::max()) {
            return DecodeFailure{"expected " + std::string(what) + ", got " + std::to_string(n) + ", out of range"};
        }
    }
    return static_cast<Int>(n);
}

// The UTF-8 sequence at bytes[i]: its length and whether it is well formed; a bad one is the lead
// byte and the continuation bytes that fitted, the maximal bad sequence.
struct Utf8Sequence
{
    // At least 1 even for a bad sequence, so a loop that advances by it always ends.
    std::size_t length;
    bool good;
};

// The index i must lie inside bytes. The sequence may run past the end of the text, which makes it
// a bad one.
Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        return {1, true};
    }
    std::size_t need = 0;
    // Only the first continuation byte can have a narrower range than 80 to BF; the lead byte
    // decides it below.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // After E0, a byte below A0 would make an overlong form. After ED, a byte above 9F would
        // make a surrogate, which UTF-8 does not allow.
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        // After F0, a byte below 90 would be overlong, and after F4, a byte above 8F would pass
        // U+10FFFF, the last code point.
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte without a lead, or a byte that can never lead, is a bad sequence of
        // its own.
        return {1, false};
    }
    std::size_t j = 1;
    for (; j <= need && i + j < bytes.size(); ++j) {
        const auto b = static_cast<unsigned char>(bytes[i + j]);
        const unsigned char lo = j == 1 ? low : 0x80;
        const unsigned char hi = j == 1 ? high : 0xBF;
        if (b < lo || b > hi) {
            break;
        }
    }
    // j counts the lead and the bytes that fitted. For E2 82 at the end of the text, need is 2 and
    // j stops at 2, not 3, so the result is a bad sequence of length 2. A byte that did not fit is
    // not counted, and the next call reads it as a possible lead.
    return {j, j == need + 1};
}

} // namespace

// Replaces each bad sequence with one U+FFFD and leaves the rest unchanged. The bytes 61 80 7A
// come out as 61 EF BF BD 7A, so the result can be longer than the input.
std::string repairUtf8(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Well-formed text, nearly every text the core sends, is copied whole in one go.
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto sequence = utf8SequenceAt(bytes, i);
        if (!sequence.good) {
            // Leaves i at the first bad byte, so that everything before it can be copied in one
            // piece.
            break;
        }
        i += sequence.length;
    }
    if (i == bytes.size()) {
        return std::string(bytes);
    }
    std::string out(bytes.substr(0, i));
    // From the first bad sequence on, the text is rebuilt one sequence at a time.
    while (i < bytes.size()) {
        const auto sequence = utf8SequenceAt(bytes, i);
        if (sequence.good) {
            out.append(bytes.substr(i, sequence.length));
        } else {
            out += kReplacement;
        }
        i += sequence.length;
    }
    return out;
}

// Succeeds whatever the payload is, for calls whose result carries no information.
Decoded<Nothing> decodeNothing(const Value&)
{
    return Nothing{};
}

Decoded<std::string> decodeText(const Value& v)
{
    if (v.kind() != Value::Kind::Text) {
        return expected("a text", v);
    }
    return repairUtf8(v.asText());
}

Decoded<std::optional<std::string>> decodeOptionalText(const Value& v)
{
    if (v.kind() == Value::Kind::Null) {
        // Null is a successful result that holds no text, which differs from a DecodeFailure.
        return std::optional<std::string>{};
    }
    if (v.kind() != Value::Kind::Text) {
        return expected("null or a text", v);
    }
    return std::optional<std::string>{repairUtf8(v.asText())};
}

Decoded<bool> decodeBool(const Value& v)
{
    if (v.kind() != Value::Kind::Bool) {
        return expected("a bool", v);
    }
    return v.asBool();
}

Decoded<std::optional<bool>> decodeOptionalBool(const Value& v)
{
    if (v.kind() == Value::Kind::Null) {
        return std::optional<bool>{};
    }
    if (v.kind() != Value::Kind::Bool) {
        return expected("null or a bool", v);
    }
    return std::optional<bool>{v.asBool()};
}

Decoded<std::int32_t> decodeI32(const Value& v)
{
    return decodeInteger<std::int32_t>(v, "a 32-bit integer");
}

Decoded<std::int64_t> decodeI64(const Value& v)
{
    return decodeInteger<std::int64_t>(v, "a 64-bit integer");
}

Decoded<std::size_t> decodeUsize(const Value& v)
{
    return decodeInteger<std::size_t>(v, "an unsigned integer");
}

Decoded<std::optional<std::int32_t>> decodeOptionalI32(const Value& v)
{
    if (v.kind() == Value::Kind::Null) {
        return std::optional<std::int32_t>{};
    }
    auto n = decodeInteger<std::int32_t>(v, "null or a 32-bit integer");
    if (!n) {
        // The failure is passed on under another result type; its text already says that null was
        // allowed too.
        return std::move(n).error();
    }
    return std::optional<std::int32_t>{*n};
}

// An integer is not accepted, not even a whole number such as 3.
Decoded<double> decodeF64(const Value& v)
{
    if (v.kind() != Value::Kind::Double) {
        return expected("a double", v);
    }
    return v.asDouble();
}

Decoded<std::vector<std::string>> decodeTextList(const Value& v)
{
    if (v.kind() != Value::Kind::List) {
        return expected("a list of texts", v);
    }
    std::vector<std::string> out;
    out.reserve(v.items().size());
    for (const auto& item : v.items()) {
        if (item.kind() != Value::Kind::Text) {
            // One wrong item fails the whole list, so a caller never gets part of it. The message
            // describes the item and not the list.
            return expected("a list of texts, an item", item);
        }
        out.push_back(repairUtf8(item.asText()));
    }
    return out;
}

Decoded<std::optional<I32Array>> decodeOptionalI32List(const Value& v)
{
    if (v.kind() == Value::Kind::Null) {
        return std::optional<I32Array>{};
    }
    // The core may send the elements in either kind of typed array, and both are read the same
    // way. A plain list of integers is refused.
    const bool array = v.kind() == Value::Kind::TypedArray || v.kind() == Value::Kind::ExternalTypedArray;
    if (!array || v.elementType() != WIRE_ELEMENT_INT32) {
        return expected("null or a typed array of element type 6", v);
    }
    return std::optional<I32Array>{v.int32Elements()};
}

// Accepts [0, text], [1, display] and [2, display, bool], with exactly that many items. A value
// with no variant number at all gets a descriptive failure, while a wrong variant or field gives
// unreachable.
Decoded<EventToUI> decodeEventToUI(const Value& v)
{
    if (v.kind() != Value::Kind::List || v.items().empty() || !v.items()[0].isInteger()) {
        return expected("a list that begins with the variant number", v);
    }
    const auto& items = v.items();
    switch (items[0].asInteger()) {
    case 0:
        if (items.size() != 2 || items[1].kind() != Value::Kind::Text) {
            return unreachable();
        }
        return EventToUI::event(repairUtf8(items[1].asText()));
    case 1: {
        if (items.size() != 2) {
            return unreachable();
        }
        auto display = decodeI32(items[1]);
        if (!display) {
            // The reason given by decodeI32 is dropped, so that all bad fields report the same
            // way.
            return unreachable();
        }
        return EventToUI::rgba(*display);
    }
    case 2: {
        if (items.size() != 3 || items[2].kind() != Value::Kind::Bool) {
            return unreachable();
        }
        auto display = decodeI32(items[1]);
        if (!display) {
            return unreachable();
        }
        return EventToUI::texture(*display, items[2].asBool());
    }
    default:
        return unreachable();
    }
}

// Takes the message by value so that the payload or the details can be moved out instead of
// copied. The number of items must match as well as the first number: [0] alone is no item and
// ends in the last error.
Result<Reply, std::string> classifyReply(Value message)
{
    if (message.kind() != Value::Kind::List || message.items().empty() || !message.items()[0].isInteger()) {
        return "expected a reply list that begins with an integer, got " + message.describe();
    }
    auto& items = message.items();
    const std::int64_t first = items[0].asInteger();
    if (first == 0 && items.size() == 2) {
        return Reply{Reply::Kind::Item, std::move(items[1]), {}};
    }
    if (first == 1 && items.size() == 4) {
        // Only the code and the message must be texts; the details may be of any kind and are
        // passed on as they came.
        if (items[1].kind() != Value::Kind::Text || items[2].kind() != Value::Kind::Text) {
            return std::string("expected a failure [1, code, message, details] with texts for code and message");
        }
        BridgeError failure{repairUtf8(items[1].asText()), repairUtf8(items[2].asText()), std::move(items[3])};
        return Reply{Reply::Kind::Failure, Value::null(), std::move(failure)};
    }
    if (first == 2 && items.size() == 1) {
        return Reply{Reply::Kind::End, Value::null(), {}};
    }
    // Each branch that moves something out returns, so the message is still whole when it is
    // described here. For [4] the text ends in "got 4 in a list of 1 items".
    return "expected [0, value], [1, code, message, details] or [2], got " + std::to_string(first) + " in " +
           message.describe();
}

namespace {

// A list of `count` items whose first item is the integer `head`, read in the core's memory.
bool isReplyOf(const WireValue* message, std::int64_t count, std::int64_t head)
{
    // The tag must be checked before the list is read, because value is a union and its other
    // members mean nothing for this tag.
    if (message == nullptr || message->tag != WIRE_TAG_LIST) {
        return false;
    }
    const WireList& list = message->value.list;
    // The count is compared before the first item is touched, so an empty list or a negative count
    // is never indexed.
    if (list.count != count || list.items == nullptr || list.items[0] == nullptr) {
        return false;
    }
    const WireValue* first = list.items[0];
    // The core may write the number in either width, as classifyReply also allows.
    return (first->tag == WIRE_TAG_INT32 && first->value.int32 == head) ||
           (first->tag == WIRE_TAG_INT64 && first->value.int64 == head);
}

} // namespace

bool isStreamEnd(const WireValue* message)
{
    return isReplyOf(message, 1, 2);
}

// The result points into the message and is valid only as long as the message is. It is null for
// an end, a failure or any other shape.
const WireValue* replyItem(const WireValue* message)
{
    return isReplyOf(message, 2, 0) ? message->value.list.items[1] : nullptr;
}

} // namespace bridge
