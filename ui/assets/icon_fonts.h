#pragma once

// The static icon fonts the build made from icon_set.h, one per style.

#include <span>

namespace ui::icons {

struct IconFont
{
    int weight;
    int fill;
    const char* family;
    std::span<const unsigned char> data;
};

std::span<const IconFont> iconFonts();

} // namespace ui::icons
