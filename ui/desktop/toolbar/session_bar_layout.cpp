/*
 * Chooses the bar's place from the space left around the remote image once it is fitted into the
 * view, and computes the bar's length from its buttons and gaps. The vertical length feeds both
 * the test for the side placement and the panel's size, while the horizontal one feeds the side
 * sheet check.
 */
#include "session_bar_layout.h"

#include "session_bar_geometry.h"

#include <algorithm>

namespace ui {

namespace {

using namespace session_bar;

// A vertical bar needs this much room beside the fitted image, and 48 beyond its length.
constexpr double kSideMarginNeeded = 92;
constexpr double kSideHeightSlack = 48;
constexpr double kSideSheetWidth = 360;
constexpr double kSideSheetGap = 16;

// Padding, "More", gap, the three toggles, gap, end button, padding; plus the display group
// and its gap with two or more displays.
double barLength(int displayCount, bool vertical)
{
    // One display, vertical: the toggles take 3 * 40 + 2 * 2 = 124 and the whole is 24 + 80 + 32 +
    // 124 = 260. Two displays add 80 + 2 + 16, giving 358.
    const double button = buttonLength(vertical);
    const double toggles = kToggleGroupButtons * button + (kToggleGroupButtons - 1) * kGapInGroup;
    const double fixed = 2 * kEndPadding + 2 * button + 2 * kGapBetweenGroups + toggles;
    if (displayCount < 2) {
        return fixed;
    }
    return button * displayCount + kGapInGroup * (displayCount - 1) + kGapBetweenGroups + fixed;
}

} // namespace

std::string toString(SessionBarPlacement placement)
{
    switch (placement) {
    case SessionBarPlacement::bottom:
        return "SessionBarPlacement.bottom";
    case SessionBarPlacement::side:
        return "SessionBarPlacement.side";
    case SessionBarPlacement::overlay:
        return "SessionBarPlacement.overlay";
    }
    // Reached only by a value outside the enumeration.
    return "SessionBarPlacement.bottom";
}

SessionBarPlacement computeSessionBarPlacement(QSizeF view, int remoteWidth, int remoteHeight, int displayCount)
{
    // Written as !(x > 0) so that NaN is caught too; this also keeps zero out of the divisions
    // below.
    if (!(view.width() > 0) || !(view.height() > 0) || remoteWidth <= 0 || remoteHeight <= 0) {
        return SessionBarPlacement::bottom;
    }
    // The smaller ratio makes the whole image fit; it can exceed 1. For 1920 x 1200 in 1600 x 800
    // it is 2/3, giving 1280 x 800 with nothing free below and 160 at each side.
    const double scale = std::min(view.width() / remoteWidth, view.height() / remoteHeight);
    if (view.height() - remoteHeight * scale >= kDockedHeight) {
        return SessionBarPlacement::bottom;
    }
    // Half the free width, as the image is centred. With one display the height must be at least
    // 260 + 48 = 308.
    if ((view.width() - remoteWidth * scale) / 2 >= kSideMarginNeeded &&
        view.height() >= sessionToolbarVerticalLength(displayCount) + kSideHeightSlack) {
        return SessionBarPlacement::side;
    }
    return SessionBarPlacement::overlay;
}

double sessionToolbarVerticalLength(int displayCount)
{
    return barLength(displayCount, true);
}

double sessionToolbarHorizontalLength(int displayCount)
{
    return barLength(displayCount, false);
}

bool sideSheetClearsBottomToolbar(int displayCount, double viewWidth)
{
    // The right end of a centred bar. With one display and a width of 1104 it is 712, and 712 + 16
    // = 728 just equals 1104 - 16 - 360.
    const double barRight = (viewWidth + sessionToolbarHorizontalLength(displayCount)) / 2;
    return barRight + kSideSheetGap <= viewWidth - kSideSheetGap - kSideSheetWidth;
}

QSizeF toolbarPanelSize(int displayCount)
{
    return {double(kVerticalBarWidth), sessionToolbarVerticalLength(displayCount)};
}

} // namespace ui
