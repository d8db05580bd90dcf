#pragma once

// The screens of the desktop as the window helpers need them: each screen's frame, its available
// frame (without menu bar, dock or panels) and its device pixel ratio, in logical pixels of the
// virtual desktop.

#include "window_types.h"

#include <optional>
#include <vector>

namespace host {

struct Screen
{
    Rect frame;
    Rect availableFrame;
    double devicePixelRatio = 1;

    bool operator==(const Screen&) const = default;
};

class ScreenProvider
{
public:
    virtual ~ScreenProvider() = default;

    // Empty when the platform lists no screen.
    virtual std::vector<Screen> screens() const = 0;
    // The screen whose frame holds the point; none off every screen.
    virtual std::optional<Screen> screenAt(double x, double y) const = 0;
};

// The screen of the list whose frame holds the point (edges included at the top left).
inline std::optional<Screen> screenAtPoint(const std::vector<Screen>& screens, double x, double y)
{
    for (const auto& screen : screens) {
        const auto& f = screen.frame;
        if (x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height) {
            return screen;
        }
    }
    return std::nullopt;
}

} // namespace host
