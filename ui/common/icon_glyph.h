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
    // Draws `widget`'s text in the glyph font at `size` px in `color`, through its own sheet (the
    // window's sheet names the text font for every widget), `moreRules` appended to it; false when
    // the style is missing.
    static bool applyFont(QWidget& widget, int size, const QColor& color, int weight = 300, int fill = 0,
                          const QString& moreRules = {});
    // A label drawing the glyph in `color`, `size` px square; empty when the style is missing.
    static QLabel* label(char32_t codePoint, int size, const QColor& color, QWidget* parent = nullptr, int weight = 300,
                         int fill = 0);
    // The same in the label's palette text colour, with no sheet of its own: for a label under no
    // sheet, which is styled and drawn without Qt's sheet style.
    static QLabel* plainLabel(char32_t codePoint, int size, QWidget* parent = nullptr, int weight = 300, int fill = 0);
};

} // namespace ui
