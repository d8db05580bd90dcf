#pragma once

// Where the remote toolbar docks: its edge, the fraction along it, and the pure arithmetic of
// placing, sizing and dragging it, all in logical pixels. Plain C++: the stored texts of the
// docking options are decided here too, so that any text lands on a valid place.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class ToolbarEdge
{
    top,
    right,
    bottom,
    left,
};

struct DockPoint
{
    double x = 0;
    double y = 0;
    bool operator==(const DockPoint&) const = default;
};

struct DockSize
{
    double w = 0;
    double h = 0;
    bool operator==(const DockSize&) const = default;
};

struct FractionBounds
{
    double lo = 0;
    double hi = 1;
    bool operator==(const FractionBounds&) const = default;
};

inline bool isHorizontalEdge(ToolbarEdge edge)
{
    return edge == ToolbarEdge::top || edge == ToolbarEdge::bottom;
}

// "top", "right", "bottom", "left"; any other text is the top edge.
std::string_view toolbarEdgeName(ToolbarEdge edge);
ToolbarEdge toolbarEdgeFromName(std::string_view name);

// A stored number: surrounding blanks allowed, anything else that is not a finite number is none.
std::optional<double> parseStoredFraction(std::string_view text);

// Alignment from (-1, -1) at the top-left to (1, 1) at the bottom-right.
DockPoint alignmentForEdge(ToolbarEdge edge, double fraction);
// The top-left corner of `box` aligned at `alignment` inside `view`.
DockPoint alignedTopLeft(DockPoint alignment, DockSize view, DockSize box);
// The measured size, or 360 x 40 when none, laid along the edge: long side across a horizontal edge.
DockSize toolbarSizeForEdge(ToolbarEdge edge, std::optional<DockSize> measured);
// The toolbar's top-left corner.
DockPoint toolbarOffsetForEdge(ToolbarEdge edge, DockSize view, DockSize bar, double fraction);
// The drag bounds hold on the horizontal edges only.
FractionBounds fractionBoundsForEdge(ToolbarEdge edge, FractionBounds bounds);
double fractionForAlignedDrag(double pos, double grab, double lo, double viewLength, double hi, double barLength);
// The stored fraction text that applies to `edge`: frac in multi-edge mode, drag-x on the single edge.
std::string toolbarRawFraction(ToolbarEdge edge, const std::string& dragX, bool multiEdge, const std::string& frac);
// The edge nearest to `p`; the previewed one is favoured by 50 px so that the preview does not flicker.
ToolbarEdge nearestToolbarEdge(DockPoint p, DockSize view, bool multiEdge, ToolbarEdge dockEdge,
                               std::optional<ToolbarEdge> previewEdge);

// The stored drag bounds: a finite number is clamped to [0, 1] and a lower bound above the upper
// one takes the upper; other texts give 0 and 1 and are to be written back.
struct StoredDragBounds
{
    FractionBounds bounds;
    bool rewriteLo = false;
    bool rewriteHi = false;
};
StoredDragBounds resolveDragBounds(std::string_view lo, std::string_view hi);

// The stored values of one session as a sync read them, and the cached record if any.
struct DockingInputs
{
    bool multiEdge = false;
    std::optional<ToolbarEdge> recordEdge; // a cached record from single-edge mode, kept when switching on
    std::optional<double> recordFraction;
    std::string frac;
    std::string dragX;
    std::optional<std::string> edge; // read only when the stored edge decides
    std::string dragLeft;
    std::string dragRight;
};

struct DockingPlace
{
    ToolbarEdge edge = ToolbarEdge::top;
    double fraction = 0.5;
    bool writeBack = false;
};

// The place a sync applies: the edge (always top on the single edge), then the fraction text
// chosen for it, read leniently and clamped into the edge's bounds.
DockingPlace reconcileDocking(const DockingInputs& in);

} // namespace ui
