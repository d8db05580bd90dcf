/*
 * Turns stored option texts and pointer positions into a docking place, meaning an edge and a
 * fraction along it, and turns such a place into sizes and offsets. For a sync, reconcileDocking
 * chooses the edge first, because the edge decides which text gives the fraction and whether the
 * drag bounds count; the text is then parsed and clamped. For a drag, nearestToolbarEdge picks the
 * edge and fractionForAlignedDrag the fraction. The functions share no state, so each result
 * depends on the arguments alone.
 */
#include "docking_geometry.h"

#include <real_text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ui {

namespace {

constexpr double kDefaultLong = 360;
constexpr double kDefaultShort = 40;
constexpr double kPreviewHysteresis = 50;

} // namespace

std::string_view toolbarEdgeName(ToolbarEdge edge)
{
    switch (edge) {
    case ToolbarEdge::right:
        return "right";
    case ToolbarEdge::bottom:
        return "bottom";
    case ToolbarEdge::left:
        return "left";
    case ToolbarEdge::top:
        // Top leaves the switch for the shared return below, so a value outside the enum also
        // reads as top.
        break;
    }
    return "top";
}

ToolbarEdge toolbarEdgeFromName(std::string_view name)
{
    if (name == "right") {
        return ToolbarEdge::right;
    }
    if (name == "bottom") {
        return ToolbarEdge::bottom;
    }
    if (name == "left") {
        return ToolbarEdge::left;
    }
    return ToolbarEdge::top;
}

std::optional<double> parseStoredFraction(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    // std::from_chars takes no leading plus, so one is dropped here: "+0.5" reads as 0.5, while
    // "++1" is still refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end has to be checked: "0.5x"
    // would otherwise pass as 0.5. It also reads "nan" and "inf" as numbers, which isfinite turns
    // away; "1e999" fails through ec.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

DockPoint alignmentForEdge(ToolbarEdge edge, double fraction)
{
    // Maps 0..1 onto -1..1, so 0.25 becomes -0.5 and the middle becomes 0.
    const double t = 2 * fraction - 1;
    switch (edge) {
    case ToolbarEdge::right:
        return {1, t};
    case ToolbarEdge::bottom:
        return {t, 1};
    case ToolbarEdge::left:
        return {-1, t};
    case ToolbarEdge::top:
        break;
    }
    return {t, -1};
}

DockPoint alignedTopLeft(DockPoint alignment, DockSize view, DockSize box)
{
    return {(view.w - box.w) * (alignment.x + 1) / 2, (view.h - box.h) * (alignment.y + 1) / 2};
}

DockSize toolbarSizeForEdge(ToolbarEdge edge, std::optional<DockSize> measured)
{
    const DockSize s = measured.value_or(isHorizontalEdge(edge) ? DockSize{kDefaultLong, kDefaultShort}
                                                                : DockSize{kDefaultShort, kDefaultLong});
    // A measurement may come from a toolbar laid out for another edge, so its sides are sorted
    // before use: 500 x 30 becomes 30 x 500 on the right edge.
    const double longer = std::max(s.w, s.h);
    const double shorter = std::min(s.w, s.h);
    return isHorizontalEdge(edge) ? DockSize{longer, shorter} : DockSize{shorter, longer};
}

DockPoint toolbarOffsetForEdge(ToolbarEdge edge, DockSize view, DockSize bar, double fraction)
{
    // The free room on each axis. It is negative when the bar is larger than the view, and the
    // corner can then lie outside the view.
    const double dx = view.w - bar.w;
    const double dy = view.h - bar.h;
    switch (edge) {
    case ToolbarEdge::right:
        return {dx, dy * fraction};
    case ToolbarEdge::bottom:
        return {dx * fraction, dy};
    case ToolbarEdge::left:
        return {0, dy * fraction};
    case ToolbarEdge::top:
        break;
    }
    return {dx * fraction, 0};
}

FractionBounds fractionBoundsForEdge(ToolbarEdge edge, FractionBounds bounds)
{
    return isHorizontalEdge(edge) ? bounds : FractionBounds{};
}

double fractionForAlignedDrag(double pos, double grab, double lo, double viewLength, double hi, double barLength)
{
    const double free = viewLength - barLength;
    // Without free room there is nothing to divide by, so the bar counts as centred and only the
    // bounds can move it.
    double f = 0.5;
    if (free > 0) {
        f = (pos - grab) / free;
        if (f < lo) {
            f = lo;
        }
    } else if (lo > f) {
        f = lo;
    }
    // Tested last so that hi wins over a lo above it: lo 0.9 with hi 0.3 gives 0.3.
    if (f > hi) {
        f = hi;
    }
    return f;
}

std::string toolbarRawFraction(ToolbarEdge edge, const std::string& dragX, bool multiEdge, const std::string& frac)
{
    if (multiEdge) {
        if (!frac.empty()) {
            return frac;
        }
        // Only the top edge goes on to drag-x when frac is empty. That text describes a place on
        // the single top edge and means nothing on the others, which are centred.
        if (edge != ToolbarEdge::top) {
            return "0.5";
        }
    }
    return dragX.empty() ? "0.5" : dragX;
}

ToolbarEdge nearestToolbarEdge(DockPoint p, DockSize view, bool multiEdge, ToolbarEdge dockEdge,
                               std::optional<ToolbarEdge> previewEdge)
{
    if (!multiEdge) {
        return dockEdge;
    }
    const std::pair<ToolbarEdge, double> distances[] = {{ToolbarEdge::top, p.y},
                                                        {ToolbarEdge::right, view.w - p.x},
                                                        {ToolbarEdge::bottom, view.h - p.y},
                                                        {ToolbarEdge::left, p.x}};
    // Stands only if no distance compares below infinity, as with NaN coordinates.
    ToolbarEdge best = dockEdge;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (auto [edge, distance] : distances) {
        // The distance is a copy, so the table is untouched. A previewed top edge 95 px away
        // counts as 45 and still loses to a right edge at 40.
        if (previewEdge == edge) {
            distance -= kPreviewHysteresis;
        }
        // The strict comparison keeps the earlier entry on a tie, so the order of the table is the
        // order of preference.
        if (distance < bestDistance) {
            best = edge;
            bestDistance = distance;
        }
    }
    return best;
}

StoredDragBounds resolveDragBounds(std::string_view lo, std::string_view hi)
{
    StoredDragBounds out;
    if (auto value = parseStoredFraction(lo)) {
        // Only unreadable text asks for a rewrite. A stored "5" is used as 1 and stays as it is in
        // the store.
        out.bounds.lo = std::clamp(*value, 0.0, 1.0);
    } else {
        out.rewriteLo = true;
    }
    if (auto value = parseStoredFraction(hi)) {
        out.bounds.hi = std::clamp(*value, 0.0, 1.0);
    } else {
        out.rewriteHi = true;
    }
    // As during a drag, the upper bound wins over a lower one above it.
    out.bounds.lo = std::min(out.bounds.lo, out.bounds.hi);
    return out;
}

DockingPlace reconcileDocking(const DockingInputs& in)
{
    DockingPlace out;
    std::string frac = in.frac;
    if (!in.multiEdge) {
        out.edge = ToolbarEdge::top;
    } else if (in.edge) {
        // A stored edge goes before the cached record; the record counts only when no edge was
        // handed in.
        out.edge = toolbarEdgeFromName(*in.edge);
    } else if (in.recordEdge) {
        out.edge = *in.recordEdge;
        // The record's fraction is turned into text so that it takes the same path as a stored
        // frac, bounds included.
        frac = realText(in.recordFraction.value_or(0.5));
        out.writeBack = true;
    }
    const std::string raw = toolbarRawFraction(out.edge, in.dragX, in.multiEdge, frac);
    const FractionBounds bounds = fractionBoundsForEdge(out.edge, resolveDragBounds(in.dragLeft, in.dragRight).bounds);
    // std::clamp needs lo not above hi. resolveDragBounds ensures that for the horizontal edges,
    // and the vertical ones get 0 and 1.
    out.fraction = std::clamp(parseStoredFraction(raw).value_or(0.5), bounds.lo, bounds.hi);
    return out;
}

} // namespace ui
