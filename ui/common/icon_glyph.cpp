/*
 * Turns icon code points into Qt fonts, strings and labels. The first font request registers the
 * built-in icon fonts with Qt and keeps a table from weight and fill to family name; later
 * requests only look the style up there. Both label makers start from the same fixed-size box and
 * add font and text only when the style is found, so a missing style leaves an empty box of the
 * right size instead of a wrong character.
 */
#include "icon_glyph.h"

#include "theme_style.h"

#include <icon_fonts.h>

#include <ui_log.h>

#include <QFontDatabase>

#include <map>
#include <utility>

namespace ui {
namespace {

// Registered with Qt's font database once per process (the database is process-wide too).
const std::map<std::pair<int, int>, QString>& registeredFamilies()
{
    static const auto families = [] {
        std::map<std::pair<int, int>, QString> out;
        for (const auto& font : icons::iconFonts()) {
            // Wraps the font bytes without copying them, so they must stay in place for as long as
            // Qt uses the font.
            const auto data =
                QByteArray::fromRawData(reinterpret_cast<const char*>(font.data.data()), qsizetype(font.data.size()));
            if (QFontDatabase::addApplicationFontFromData(data) < 0) {
                log::error("ui::common", std::string("icon font not loaded: ") + font.family);
                continue;
            }
            out.emplace(std::pair{font.weight, font.fill}, QString::fromUtf8(font.family));
        }
        return out;
    }();
    return families;
}

} // namespace

std::optional<QFont> IconGlyph::font(int pixelSize, int weight, int fill)
{
    const auto& families = registeredFamilies();
    auto it = families.find({weight, fill});
    if (it == families.end()) {
        return std::nullopt;
    }
    QFont f(it->second);
    f.setPixelSize(pixelSize);
    // Keeps Qt from borrowing a glyph from another font when this one has none for the code point.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QString IconGlyph::text(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

bool IconGlyph::applyFont(QWidget& widget, int size, const QColor& color, int weight, int fill,
                          const QString& moreRules)
{
    QString sheet = "color: " + cssColor(color) + "; background: transparent;";
    const auto f = font(size, weight, fill);
    if (f) {
        widget.setFont(*f);
        sheet += QString(" font-family: \"%1\"; font-size: %2px;").arg(f->family()).arg(size);
    }
    // Set even when the style is missing, so the colour still applies. It replaces any sheet the
    // widget had, and moreRules comes last so that its declarations win over the ones above.
    widget.setStyleSheet(sheet + moreRules);
    return f.has_value();
}

namespace {

QLabel* glyphBox(char32_t codePoint, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName("iconGlyph");
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("codePoint", quint32(codePoint));
    return label;
}

} // namespace

QLabel* IconGlyph::label(char32_t codePoint, int size, const QColor& color, QWidget* parent, int weight, int fill)
{
    auto* label = glyphBox(codePoint, size, parent);
    if (applyFont(*label, size, color, weight, fill)) {
        label->setText(text(codePoint));
    }
    return label;
}

QLabel* IconGlyph::plainLabel(char32_t codePoint, int size, QWidget* parent, int weight, int fill)
{
    auto* label = glyphBox(codePoint, size, parent);
    if (const auto f = font(size, weight, fill)) {
        label->setFont(*f);
        label->setText(text(codePoint));
    }
    return label;
}

} // namespace ui
