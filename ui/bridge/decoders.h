#pragma once

// Result decoders, one per result type of the core's functions, and the classifier of the
// messages posted to reply ports ([0, value], [1, code, message, details], [2]).

#include "bridge_error.h"
#include "event_to_ui.h"
#include "i32_array.h"
#include "value.h"

#include <result.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

using qel_common::Result;

// The decoded value of the result type "nothing".
struct Nothing
{
    friend bool operator==(Nothing, Nothing) { return true; }
};

struct DecodeFailure
{
    std::string text;   // what was expected and what came
    bool exact = false; // the text is the whole error message, not prefixed by the symbol
};

template <class T>
using Decoded = Result<T, DecodeFailure>;

Decoded<Nothing> decodeNothing(const Value& v);
Decoded<std::string> decodeText(const Value& v);
Decoded<std::optional<std::string>> decodeOptionalText(const Value& v);
Decoded<bool> decodeBool(const Value& v);
Decoded<std::optional<bool>> decodeOptionalBool(const Value& v);
Decoded<std::int32_t> decodeI32(const Value& v);
Decoded<std::int64_t> decodeI64(const Value& v);
Decoded<std::size_t> decodeUsize(const Value& v);
Decoded<std::optional<std::int32_t>> decodeOptionalI32(const Value& v);
Decoded<double> decodeF64(const Value& v);
Decoded<std::vector<std::string>> decodeTextList(const Value& v);
Decoded<std::optional<I32Array>> decodeOptionalI32List(const Value& v);
// A variant number other than 0, 1 or 2, or fields of the wrong kinds, fail with "unreachable".
Decoded<EventToUI> decodeEventToUI(const Value& v);

// Bytes that are not UTF-8 become U+FFFD, one per maximal bad sequence.
std::string repairUtf8(std::string_view bytes);

struct Reply
{
    enum class Kind
    {
        Item,    // [0, value]
        Failure, // [1, code, message, details]
        End,     // [2]
    };
    Kind kind = Kind::End;
    Value item;
    BridgeError failure;
};

// Fails with what was expected when the message is no reply.
Result<Reply, std::string> classifyReply(Value message);

// Reads the first item of a reply in the core's memory without copying, to close a stream port
// at [2] when the post arrives. False for anything that is not a well-formed [2].
bool isStreamEnd(const WireValue* message);
// The value of a well-formed [0, value], read in place, so that only the value is copied; null
// for anything else, which classifyReply then sorts out.
const WireValue* replyItem(const WireValue* message);

} // namespace bridge
