#pragma once

// The session bar's geometry, in logical pixels: the one source of the bar lengths the
// placement computes and of the sizes the bar's widgets take, so the two cannot drift apart.

namespace ui::session_bar {

inline constexpr int kButtonHeight = 40;
inline constexpr int kButtonWidthHorizontal = 52;
inline constexpr int kButtonWidthVertical = 32;
inline constexpr int kIconSize = 24;
// Each end of the floating bar, and every side of its buttons' box.
inline constexpr int kEndPadding = 12;
inline constexpr int kGapInGroup = 2;
inline constexpr int kGapBetweenGroups = 16;
// 12 + 32 + 12: a vertical bar's buttons are 32 wide.
inline constexpr int kVerticalBarWidth = kEndPadding + kButtonWidthVertical + kEndPadding;
inline constexpr int kDockedHeight = 64;
inline constexpr int kDockedSidePadding = 16;
// A group's outer corners and the selected button; every other corner.
inline constexpr int kOuterRadius = 20;
inline constexpr int kInnerRadius = 8;
// The floating surface's raise.
inline constexpr int kFloatingElevation = 6;
// The microphone, sound and chat toggles.
inline constexpr int kToggleGroupButtons = 3;

// Along the bar's axis.
inline constexpr int buttonLength(bool vertical)
{
    return vertical ? kButtonHeight : kButtonWidthHorizontal;
}
inline constexpr int buttonWidth(bool vertical)
{
    return vertical ? kButtonWidthVertical : kButtonWidthHorizontal;
}

} // namespace ui::session_bar
