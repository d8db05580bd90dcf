#pragma once

// The hand-over of one ready RGBA frame: ask its size, read it in place through the core's
// session_get_rgba, draw it, and always hand it back with sessionNextRgba. Nothing is copied.

#include "bridge_error.h"
#include "session_id.h"
#include "tarnwick_impl.h"
#include "tarnwick_wire.h"

#include <result.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace bridge {

using qel_common::Result;

using FrameAccessor = std::uint8_t* (*)(const char* sessionId, std::int32_t display);

// Looks session_get_rgba up once; the caller keeps it.
Result<FrameAccessor, BridgeError> bindFrameAccessor(const SymbolLookup& lookup);

enum class FrameOutcome
{
    Drawn,
    Empty,      // the core reported size 0
    NoBuffer,   // session_get_rgba answered null
    DrawFailed, // the frame was handed back all the same
};

// Draws the frame's bytes where the core keeps them; false when drawing failed.
using DrawFrame = std::function<bool(std::span<const std::uint8_t> frame)>;

// A failed size query or hand-back is the call's error; the frame is handed back in every case.
Result<FrameOutcome, BridgeError> handOverFrame(TarnwickImpl& api, FrameAccessor accessor, const SessionId& session,
                                                std::size_t display, const DrawFrame& draw);

} // namespace bridge
