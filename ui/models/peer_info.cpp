/*
 * Answers questions about a peer from its stored fields: whether a display runs at its native
 * resolution, which displays are current, and what the loosely typed platform additions say. The
 * queries change nothing and fall back to a default or an empty result when a key is missing,
 * holds another JSON type, or an index is out of range. The display lookups share one bounds
 * check, and the cursor and rectangle queries build on two of them that differ in how they treat a
 * bad index.
 */
#include "peer_info.h"

#include <cmath>

namespace ui {

bool Display::isOriginalResolution() const
{
    // 1366 at scale 1.25 gives 1707.5, which rounds to 1708; truncating would give 1707 and miss
    // the match.
    const double s = scale > 1 ? scale : 1;
    return width == static_cast<int>(std::lround(originalWidth * s)) &&
           height == static_cast<int>(std::lround(originalHeight * s));
}

std::string Resolution::toString() const
{
    return "Resolution(" + std::to_string(width) + "," + std::to_string(height) + ")";
}

namespace {

bool isIndexOf(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

} // namespace

bool PeerInfo::isWayland() const
{
    auto it = platformAdditions.find("is_wayland");
    // Comparing JSON values compares their types too, so 1 or the text "true" counts as false.
    return it != platformAdditions.end() && *it == true;
}

int PeerInfo::amyuniVirtualDisplayCount() const
{
    auto it = platformAdditions.find("amyuni_virtual_displays");
    return it != platformAdditions.end() && it->is_number_integer() ? it->get<int>() : 0;
}

bool PeerInfo::isAmyuniIdd() const
{
    auto it = platformAdditions.find("idd_impl");
    return it != platformAdditions.end() && *it == "amyuni_idd";
}

std::vector<int> PeerInfo::TarnwickVirtualDisplays() const
{
    std::vector<int> out;
    auto it = platformAdditions.find("tarnwick_virtual_displays");
    if (it != platformAdditions.end() && it->is_array()) {
        for (const auto& index : *it) {
            // Entries of another type are dropped without failing the list: [1, "2", 4] gives {1,
            // 4}.
            if (index.is_number_integer()) {
                out.push_back(index.get<int>());
            }
        }
    }
    return out;
}

bool PeerInfo::isTarnwickIdd() const
{
    auto it = platformAdditions.find("idd_impl");
    return it != platformAdditions.end() && *it == "tarnwick_idd";
}

bool PeerInfo::isInstalled() const
{
    if (platform != "Windows") {
        return true;
    }
    auto it = platformAdditions.find("is_installed");
    return it != platformAdditions.end() && *it == true;
}

std::vector<Display> PeerInfo::getCurDisplays() const
{
    // -1 would fail the range check below and give no displays, so it has to be handled first.
    if (currentDisplay == -1) {
        return displays.get();
    }
    if (isIndexOf(currentDisplay, displays.size())) {
        return {displays[static_cast<std::size_t>(currentDisplay)]};
    }
    return {};
}

std::optional<Display> PeerInfo::tryGetDisplay() const
{
    if (displays.empty()) {
        return std::nullopt;
    }
    if (isIndexOf(currentDisplay, displays.size())) {
        return displays[static_cast<std::size_t>(currentDisplay)];
    }
    return displays[0];
}

std::optional<Display> PeerInfo::tryGetDisplayIfNotAllDisplay(std::optional<int> display) const
{
    // Only an absent argument means the current display; an explicit -1 stays -1 and finds none.
    const int index = display.value_or(currentDisplay);
    if (displays.empty() || !isIndexOf(index, displays.size())) {
        return std::nullopt;
    }
    return displays[static_cast<std::size_t>(index)];
}

bool PeerInfo::cursorEmbedded() const
{
    // With all displays selected this answers for the first one.
    auto display = tryGetDisplay();
    return display && display->cursorEmbedded;
}

std::optional<QRectF> PeerInfo::getDisplayRect(int display) const
{
    auto d = tryGetDisplayIfNotAllDisplay(display);
    if (!d) {
        return std::nullopt;
    }
    // Built from two corners: x 1920 with width 1280 puts the right edge at 3200.
    return QRectF(QPointF(d->x, d->y), QPointF(d->x + d->width, d->y + d->height));
}

double PeerInfo::scaleOfDisplay(int display) const
{
    if (!isIndexOf(display, displays.size())) {
        return 1;
    }
    const double s = displays[static_cast<std::size_t>(display)].scale;
    return s > 1 ? s : 1;
}

} // namespace ui
