#pragma once

// The bounds of the terminal emulator, in one place.

#include <cstddef>

namespace ui::terminal {

// Lines of the main screen kept above the visible rows.
inline constexpr std::size_t kScrollbackLines = 10'000;

// An OSC 52 request carries at most the base64 text of 16 MiB, plus its code and selection.
inline constexpr std::size_t kOsc52MaxPayload = 22'369'624;
inline constexpr std::size_t kOsc52MaxDecoded = 16'777'216;
inline constexpr std::size_t kOsc52MaxHead = 64;
// Every other OSC string, code and parameters together.
inline constexpr std::size_t kOscMaxLength = 4'096;
// A control sequence longer than this is handed on unread (real ones are a few bytes).
inline constexpr std::size_t kCsiMaxLength = 256;

} // namespace ui::terminal
