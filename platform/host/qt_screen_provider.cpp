/*
 * Converts Qt's current list of screens into the host's own screen type and finds the one under a
 * point.
 */
#include "qt_screen_provider.h"

#include <QGuiApplication>
#include <QScreen>

namespace host {
namespace {

Rect rectOf(const QRect& r)
{
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace

std::vector<Screen> QtScreenProvider::screens() const
{
    std::vector<Screen> out;
    for (const auto* screen : QGuiApplication::screens()) {
        out.push_back(
            Screen{rectOf(screen->geometry()), rectOf(screen->availableGeometry()), screen->devicePixelRatio()});
    }
    return out;
}

std::optional<Screen> QtScreenProvider::screenAt(double x, double y) const
{
    // Reads the screens afresh on each call, so a monitor added or removed since the last one is
    // accounted for.
    return screenAtPoint(screens(), x, y);
}

} // namespace host
