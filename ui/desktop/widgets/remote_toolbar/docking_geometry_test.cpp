/*
 * Checks the docking arithmetic with plain values, without a widget or an event loop. Most tests
 * run a table of cases through one function and print the inputs when a case fails. The expected
 * values compare exactly, since the inputs are chosen to give exact doubles; only the drag
 * fractions allow for rounding.
 */
#include <docking_geometry.h>

#include <gtest/gtest.h>

#include <limits>

namespace ui {
namespace {

using E = ToolbarEdge;

TEST(DockingGeometry, AlignmentPerEdgeAndTopLeft)
{
    struct Case
    {
        E edge;
        double f;
        DockPoint alignment;
    } cases[] = {{E::top, 0.25, {-0.5, -1}}, {E::right, 1, {1, 1}}, {E::bottom, 0.5, {0, 1}}, {E::left, 0, {-1, -1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(alignmentForEdge(c.edge, c.f), c.alignment) << toolbarEdgeName(c.edge);
    }
    // The free room is 440 x 560. Alignment 0 takes half of the width, 220, and alignment 1 the
    // whole height.
    EXPECT_EQ(alignedTopLeft({0, 1}, {800, 600}, {360, 40}), (DockPoint{220, 560}));
}

TEST(DockingGeometry, OrientedSizeWithAndWithoutMeasurement)
{
    EXPECT_EQ(toolbarSizeForEdge(E::top, std::nullopt), (DockSize{360, 40}));
    EXPECT_EQ(toolbarSizeForEdge(E::left, std::nullopt), (DockSize{40, 360}));
    // The measurement is upright and the edge horizontal, so the sides swap; the next line checks
    // the opposite turn.
    EXPECT_EQ(toolbarSizeForEdge(E::bottom, DockSize{30, 500}), (DockSize{500, 30}));
    EXPECT_EQ(toolbarSizeForEdge(E::right, DockSize{500, 30}), (DockSize{30, 500}));
}

TEST(DockingGeometry, Offsets)
{
    const DockSize view{800, 600};
    EXPECT_EQ(toolbarOffsetForEdge(E::top, view, {400, 40}, 0.5), (DockPoint{200, 0}));
    // The free room is 760 x 200: the right edge takes all of the width and a quarter of the
    // height, 50.
    EXPECT_EQ(toolbarOffsetForEdge(E::right, view, {40, 400}, 0.25), (DockPoint{760, 50}));
    EXPECT_EQ(toolbarOffsetForEdge(E::bottom, view, {400, 40}, 1), (DockPoint{400, 560}));
    EXPECT_EQ(toolbarOffsetForEdge(E::left, view, {40, 400}, 0), (DockPoint{0, 0}));
}

TEST(DockingGeometry, FractionForAlignedDragAndBounds)
{
    struct Case
    {
        double pos, grab, lo, view, hi, bar, expected;
    } cases[] = {
        {300, 100, 0, 600, 1, 400, 1},       // (300 - 100) / 200
        {150, 100, 0, 600, 1, 400, 0.25},    //
        {50, 100, 0.1, 600, 1, 400, 0.1},    // raised to lo
        {500, 100, 0, 600, 0.8, 400, 0.8},   // lowered to hi
        {500, 100, 0.9, 600, 0.3, 400, 0.3}, // lo above hi: the upper bound wins
        {10, 0, 0, 300, 1, 360, 0.5},        // no free room
        {10, 0, 0.7, 300, 1, 360, 0.7},      // 0.5 raised
        {10, 0, 0, 360, 0.2, 360, 0.2},      // 0.5 lowered
    };
    for (const auto& c : cases) {
        // The fraction comes from a division, so a few units in the last place are allowed.
        EXPECT_DOUBLE_EQ(fractionForAlignedDrag(c.pos, c.grab, c.lo, c.view, c.hi, c.bar), c.expected)
            << c.pos << " " << c.view << " " << c.bar;
    }
    EXPECT_EQ(fractionBoundsForEdge(E::top, {0.3, 0.7}), (FractionBounds{0.3, 0.7}));
    // A vertical edge drops the bounds given and takes the full range.
    EXPECT_EQ(fractionBoundsForEdge(E::left, {0.3, 0.7}), (FractionBounds{0, 1}));
}

TEST(DockingGeometry, NearestEdgeWithHysteresis)
{
    const DockSize view{800, 600};
    // 40 px from the right with the top previewed: 60 - 50 stays on top, 95 - 50 goes right.
    EXPECT_EQ(nearestToolbarEdge({760, 60}, view, true, E::top, E::top), E::top);
    EXPECT_EQ(nearestToolbarEdge({760, 95}, view, true, E::top, E::top), E::right);
    // A tie between top and left goes to top, tried first.
    EXPECT_EQ(nearestToolbarEdge({30, 30}, view, true, E::bottom, std::nullopt), E::top);
    // The left edge is 30 px away, top and bottom 300 each and the right 770.
    EXPECT_EQ(nearestToolbarEdge({30, 300}, view, true, E::top, std::nullopt), E::left);
    // Single-edge mode stays on the docked edge.
    EXPECT_EQ(nearestToolbarEdge({30, 590}, view, false, E::top, E::top), E::top);
}

TEST(DockingGeometry, RawFractionInBothModes)
{
    struct Case
    {
        E edge;
        const char* dragX;
        bool multi;
        const char* frac;
        const char* expected;
    } cases[] = {
        {E::top, "0.25", false, "0.75", "0.25"}, {E::top, "", false, "0.75", "0.5"},
        {E::top, "0.25", true, "0.75", "0.75"},  {E::top, "0.25", true, "", "0.25"},
        {E::left, "0.25", true, "", "0.5"},      {E::top, "", true, "", "0.5"},
    };
    // The cases cover both sources and the fallbacks: frac is ignored on the single edge, and an
    // empty frac falls back to drag-x on the top edge but to 0.5 on the left.
    for (const auto& c : cases) {
        EXPECT_EQ(toolbarRawFraction(c.edge, c.dragX, c.multi, c.frac), c.expected)
            << toolbarEdgeName(c.edge) << " " << c.dragX << " " << c.multi << " " << c.frac;
    }
}

TEST(DockingGeometry, StoredTexts)
{
    EXPECT_EQ(parseStoredFraction(" 0.25 "), 0.25);
    // Each text fails at a different check: nothing left to parse, no number at all, trailing
    // characters, a value that isn't finite, a value out of range, and a doubled sign.
    for (const char* bad : {"", "abc", "0.5x", "nan", "inf", "1e999", "--1"}) {
        EXPECT_EQ(parseStoredFraction(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(toolbarEdgeFromName("left"), E::left);
    // Names match by exact case, so other spellings fall to the top edge.
    EXPECT_EQ(toolbarEdgeFromName("LEFT"), E::top);
    EXPECT_EQ(toolbarEdgeFromName(""), E::top);
}

} // namespace
} // namespace ui
