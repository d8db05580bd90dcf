/*
 * Lends one ready frame of the core to a draw callback and then hands it back. The accessor is
 * bound by symbol name beforehand; a hand-over then runs size query, read, draw and
 * sessionNextRgba in that order.
 */
#include "frame_handover.h"

#include <cstring>
#include <limits>
#include <memory>

namespace bridge {

Result<FrameAccessor, BridgeError> bindFrameAccessor(const SymbolLookup& lookup)
{
    void* address = lookup("session_get_rgba");
    if (address == nullptr) {
        return bridgeFailure("session_get_rgba: symbol not found in the process");
    }
    return reinterpret_cast<FrameAccessor>(address);
}

namespace {

// The id's text, NUL-terminated, in memory of our own allocator for the length of the call.
std::uint8_t* readFrame(FrameAccessor accessor, const SessionId& session, std::int32_t display)
{
    const std::string text = session.toString();
    auto buffer = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return accessor(buffer.get(), display);
}

} // namespace

Result<FrameOutcome, BridgeError> handOverFrame(TarnwickImpl& api, FrameAccessor accessor, const SessionId& session,
                                                std::size_t display, const DrawFrame& draw)
{
    auto size = api.sessionGetRgbaSize(session, display);
    FrameOutcome outcome = FrameOutcome::Empty;
    if (size && *size > 0) {
        std::uint8_t* frame = nullptr;
        // The accessor takes a 32-bit display, so a larger number is not narrowed into some other
        // display: frame stays null and the outcome is NoBuffer.
        if (display <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            frame = readFrame(accessor, session, static_cast<std::int32_t>(display));
        }
        if (frame == nullptr) {
            outcome = FrameOutcome::NoBuffer;
        } else {
            outcome = draw({frame, *size}) ? FrameOutcome::Drawn : FrameOutcome::DrawFailed;
        }
    }
    // Comes before any return, so a failed size query, which is reported only below, still reaches
    // the hand-back. If both calls fail, the size query's error wins.
    auto handedBack = api.sessionNextRgba(session, display);
    if (!size) {
        return std::move(size).error();
    }
    if (!handedBack) {
        return std::move(handedBack).error();
    }
    return outcome;
}

} // namespace bridge
