/*
 * Builds two built-in cursors from PNG texts embedded as base64. The constructor decodes the text,
 * keeps the picture, makes a drawable image from its RGBA pixels and finally fills the cursor data
 * with the re-encoded PNG and the hot spot. A step that fails ends the construction and leaves the
 * later members unset. Each accessor builds its cursor on the first call and returns the same
 * object from then on.
 */
#include "cursor_model.h"
#include "image_model.h"

#include <ui_log.h>

#include <QBuffer>

#include <cstdio>

namespace ui {

namespace {

// A red prohibition sign under an arrow pointer; palette PNG.
constexpr const char* kForbiddenPng = "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAMAAABEpIrGAAAADFBMVEUAAADYHgYAAAD///"
                                      "+QaeSGAAAAAXRSTlMAQObYZgAAAIZJREFUeNqF0tESACEEBVC6///"
                                      "Pu1OjchFvO47IJgDkGRg9QAMa8YPRAzTgKSYYPdhCVzAwoScIzCbqw7eA5a+"
                                      "TrmvuenGz2KrBVfY9gV2AhxPPV0EQPq80R9qRRQBOpOAWORC3rgwcwYCFhnvSnuOiSBCIHSlf/"
                                      "U1Jq7IDqhdVkuqVN+kYH1eJAeA2Bx88AAAAAElFTkSuQmCC";
// A blue disc 16 px across: rim and centre dot at about 75 %, the filling at about 40 %.
constexpr const char* kDefaultPng = "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAVUlEQVR42mNgGAWjYBSMAnJA6//"
                                    "9WPGAWUwXh6BakoYD08gRhC3G7pDh4QDSLaeyI3A7YD+"
                                    "BdDHqgOHvgEGdE4ZTOTAoiuJBURkNiup4FIyCUTAcAQAo2LD0a0vhUQAAAABJRU5ErkJggg==";

// Dividing by 2.0 keeps the fraction: a size of 33 gives 16.5, not 16.
double half(int size)
{
    return size / 2.0;
}

} // namespace

PredefinedCursor::PredefinedCursor(std::string pngBase64, std::string cursorId, HotGetter hotxGetter,
                                   HotGetter hotyGetter)
    : png(std::move(pngBase64))
    , id(std::move(cursorId))
    , m_hotxGetter(hotxGetter)
    , m_hotyGetter(hotyGetter)
{
    QImage decoded;
    if (!decoded.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(png)), "PNG")) {
        return;
    }
    // Only this cursor's stored picture is converted; the other keeps the format the PNG decoder
    // chose.
    if (id == "-2") {
        decoded = decoded.convertToFormat(QImage::Format_RGBA8888);
    }
    imageData = decoded;
    // The pixels passed on below are RGBA for both cursors. Four bytes per pixel leave no padding
    // at the row ends, so the byte count is exactly width times height times four.
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    const auto* bits = rgba.constBits();
    image = decodeImageFromPixels(std::span(bits, std::size_t(rgba.sizeInBytes())), rgba.width(), rgba.height(),
                                  PixelFormat::rgba8888);
    if (!image) {
        std::fprintf(stderr, "decodeImageFromPixels failed, pre-defined cursor %s\n", id.c_str());
        return;
    }
    auto encoded = encodePng(*imageData);
    if (!encoded) {
        return;
    }
    // Without a getter the hot spot is 0, the left or top edge.
    const double hx = m_hotxGetter ? m_hotxGetter(rgba.width()) : 0;
    const double hy = m_hotyGetter ? m_hotyGetter(rgba.height()) : 0;
    cursorData = CursorData{"", id, rgba, 1, *encoded, hx, hy, hx, hy, rgba.width(), rgba.height()};
}

const PredefinedCursor& preForbiddenCursor()
{
    // A function-local static is initialized once, even with concurrent first calls, so a failed
    // decode is not tried again.
    static const PredefinedCursor cursor(kForbiddenPng, "-2");
    return cursor;
}

const PredefinedCursor& preDefaultCursor()
{
    // Halving both sides puts the hot spot in the middle: a 32 by 32 picture gives 16, 16.
    static const PredefinedCursor cursor(kDefaultPng, "-1", &half, &half);
    return cursor;
}

} // namespace ui
