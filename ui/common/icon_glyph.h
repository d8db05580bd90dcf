#pragma once

// Icons are glyphs of the compiled-in icon font, by code point (ui/assets/icon_set.h lists the
// glyphs and the weight/fill styles the build made).

#include <QColor>
#include <QFont>
#include <QLabel>

#include <optional>

namespace ui {

class IconGlyph
{
public:
    // The font of the static instance for the style at `pixelSize`; none for a style the build
    // did not make.
    static std::optional<QFont> font(int pixelSize, int weight = 300, int fill = 0);
    static QString text(char32_t codePoint);
    // A label drawing the glyph in `color`, `size` px square; empty when the style is missing.
    static QLabel* label(char32_t codePoint, int size, const QColor& color, QWidget* parent = nullptr, int weight = 300,
                         int fill = 0);
};

} // namespace ui
