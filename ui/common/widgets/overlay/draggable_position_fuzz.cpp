// Stored overlay positions of any text: an accepted one is finite in both parts, and its stored
// form reads back to the same pair.

#include "draggable_positions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = ui::decodeDraggablePosition(text);
    if (!decoded) {
        return 0;
    }
    if (!std::isfinite(decoded->x()) || !std::isfinite(decoded->y())) {
        std::abort();
    }
    const auto again = ui::decodeDraggablePosition(ui::formatDraggablePosition(*decoded));
    if (!again || again->x() != decoded->x() || again->y() != decoded->y() ||
        std::signbit(again->x()) != std::signbit(decoded->x()) ||
        std::signbit(again->y()) != std::signbit(decoded->y())) {
        std::abort();
    }
    return 0;
}
