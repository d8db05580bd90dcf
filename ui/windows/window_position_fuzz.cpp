// Stored window frames are outside input: reading any text gives a record or none, and a record
// read back from its own text is the same record.

#include "last_window_position.h"

#include <ui_log.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool finite(const std::optional<double>& v)
{
    return !v || std::isfinite(*v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int quiet = ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
    (void)quiet;
    ui::log::setLevel(ui::log::Level::Error);
    const auto record =
        ui::LastWindowPosition::loadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record) {
        return 0;
    }
    const auto text = record->toString();
    const auto again = ui::LastWindowPosition::loadFromString(text);
    if (!again) {
        __builtin_trap();
    }
    if (finite(record->width) && finite(record->height) && finite(record->offsetWidth) &&
        finite(record->offsetHeight) && *again != *record) {
        __builtin_trap();
    }
    return 0;
}
