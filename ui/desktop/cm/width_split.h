#pragma once

// How a tab page of the connection-manager window shares its width W between the side page and
// the card: the card keeps 540 less a border of at most 50, the side page gets the rest, and the
// side page shows only in a window wider than 540.

namespace ui::cm {

inline constexpr int kCmSideOpenWidth = 700;
inline constexpr int kCmMaxBorder = 50;

struct CmWidthSplit
{
    int card = 0;
    int side = 0;
    bool sideShown = false;
    bool operator==(const CmWidthSplit&) const = default;
};

CmWidthSplit cmWidthSplit(int width);

} // namespace ui::cm
