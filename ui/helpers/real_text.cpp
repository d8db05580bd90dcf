/*
 * Writes a double as a plain decimal without an exponent, adding ".0" only to finite values that
 * have no point.
 */
#include "real_text.h"

#include <charconv>
#include <cmath>

namespace ui {

std::string realText(double value)
{
    // The longest fixed form of a double, a tiny negative one, takes fewer than 340 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace ui
