#pragma once

// Where the session bar of a remote-desktop tab lives. The canvas model keeps the last one and
// the toolbar computes it (session_bar_layout.h), so the type sits below both.

namespace ui {

enum class SessionBarPlacement
{
    // Docked along the bottom; the canvas takes 64 px off the view height.
    bottom,
    // Floating vertically, centred at the left edge.
    side,
    // Floating over the image, hiding itself when not in use.
    overlay,
};

} // namespace ui
