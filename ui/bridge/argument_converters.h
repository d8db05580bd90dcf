#pragma once

// Turns the UI's arguments into the core's argument records, made by the core's support
// functions; the bytes are copied once, straight into the storage the core allocated. Ownership
// of a record passes to the core with the call that carries it; the UI never frees one.

#include "bridge_error.h"
#include "session_id.h"
#include "tarnwick_wire.h"

#include <result.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

using qel_common::Result;

class ArgumentConverters
{
public:
    explicit ArgumentConverters(TarnwickWire& wire)
        : m_wire(wire)
    {}

    // An empty text is a record of 0 bytes, never a null pointer.
    Result<wire_uint_8_list*, BridgeError> text(std::string_view utf8);
    // Absent is a null pointer.
    Result<wire_uint_8_list*, BridgeError> optionalText(const std::optional<std::string>& utf8);
    Result<wire_uint_8_list*, BridgeError> sessionId(const SessionId& id);
    Result<wire_StringList*, BridgeError> textList(const std::vector<std::string>& items);
    // Fails when the core's storage is not aligned to 4 bytes.
    Result<wire_int_32_list*, BridgeError> i32List(const std::vector<std::int32_t>& items);

private:
    Result<wire_uint_8_list*, BridgeError> bytes(const void* data, std::size_t size);

    TarnwickWire& m_wire;
};

} // namespace bridge
