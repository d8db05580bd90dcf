// Arbitrary stored docking texts, in both multi-edge modes, through the reconciliation and a drag.
#include "docking_geometry.h"

#include <real_text.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    // abort is what the fuzzer records as a crash, and unlike assert it stays in builds with
    // NDEBUG.
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Six texts separated by NUL: frac, drag-x, edge, drag-left, drag-right, record fraction.
    std::vector<std::string> texts(6);
    std::size_t field = 0;
    // Texts the input doesn't reach stay empty, and bytes after the sixth NUL are ignored.
    for (std::size_t i = 0; i < size && field < texts.size(); ++i) {
        if (data[i] == 0) {
            ++field;
        } else {
            texts[field].push_back(char(data[i]));
        }
    }
    // Bit 0 selects multi-edge mode and bit 1 the source of the edge, the stored text or the
    // cached record, which makes four combinations.
    for (int mode = 0; mode < 4; ++mode) {
        ui::DockingInputs in;
        in.multiEdge = mode & 1;
        in.frac = texts[0];
        in.dragX = texts[1];
        if (mode & 2) {
            in.edge = texts[2];
        } else {
            in.recordEdge = ui::toolbarEdgeFromName(texts[2]);
            in.recordFraction = ui::parseStoredFraction(texts[5]);
        }
        in.dragLeft = texts[3];
        in.dragRight = texts[4];
        const auto place = ui::reconcileDocking(in);
        // The bounds are worked out again for the resulting edge, since a vertical edge isn't held
        // to the stored ones.
        const auto bounds = ui::fractionBoundsForEdge(place.edge, ui::resolveDragBounds(texts[3], texts[4]).bounds);
        check(std::isfinite(place.fraction) && place.fraction >= 0 && place.fraction <= 1);
        check(place.fraction >= bounds.lo && place.fraction <= bounds.hi);
        check(int(place.edge) >= 0 && int(place.edge) <= 3);
        // The text written for a fraction has to read back as exactly the same double.
        check(ui::parseStoredFraction(ui::realText(place.fraction)) == place.fraction);

        // The view can be smaller than the bar, or even zero: a size of 100 gives a width of 100
        // against a 360 px bar, which reaches the branch without free room.
        const ui::DockSize view{double(size % 997), double(size % 613)};
        const auto bar = ui::toolbarSizeForEdge(place.edge, std::nullopt);
        const double f =
            ui::fractionForAlignedDrag(double(size % 1000), double(size % 50), bounds.lo, view.w, bounds.hi, bar.w);
        check(std::isfinite(f) && f >= bounds.lo && f <= bounds.hi);
    }
    return 0;
}
