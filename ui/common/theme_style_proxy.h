#pragma once

// Inside the theme's style (theme_style.h): the `VarnoStyle` proxy and the lookup of a widget's
// styled window that both its halves ask. What it draws and measures is in
// theme_style_drawing.cpp; how it polishes a styled window's widgets, and adopts pages built
// apart once they lie in one, in theme_style_polish.cpp. Only those two files include it.

#include "theme_data.h"

#include <QHash>
#include <QProxyStyle>
#include <QSet>

class QStyleOptionButton;
class QStyleOptionMenuItem;
class QStyleOptionSlider;

namespace ui::theme_style {

// What a styled window draws with: its scheme and the tool tips' text size.
struct StyledWindow
{
    ColorScheme scheme;
    int toolTipPixelSize = 0;
};

QHash<const QWidget*, StyledWindow>& styledWindows();

struct Styled
{
    const QWidget* window = nullptr;
    const StyledWindow* look = nullptr;
    explicit operator bool() const { return look != nullptr; }
};

// The styled window `w` lies in; a popup belongs to the window of the widget that opened it.
Styled styledOf(const QWidget* w);

// A text field of its own: the line edit inside a combo or spin box is drawn as part of that box
// (as a sheet draws it), and the box's panel is not a field's either.
bool isField(const QWidget* w);

// The dialog frame, cards and dividers paint their own background.
enum class Surface
{
    none,
    dialog,
    card,
    divider,
};

Surface surfaceOf(const QWidget* w);

class VarnoStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // Drawing and measuring (theme_style_drawing.cpp).
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                            const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override;

    // Polish and adoption (theme_style_polish.cpp).
    void polish(QWidget* w) override;
    // What a widget of a styled window gets beyond the platform style's polish.
    void polishIn(QWidget& widget, const Styled& styled);
    // Widgets polished under `top` before it lay in a styled window take the window's look now.
    void adopt(QWidget& top);
    // `window` has just been styled: what was polished in it before takes its look.
    void adoptWindow(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A widget built apart from the window it is meant for (a page made before it is added to
    // its window) is polished unstyled; its top-level widget is watched until it enters one.
    void watchUntilStyled(QWidget& w);

    QSet<const QObject*> m_watched;

    void drawButtonBevel(const QStyleOptionButton& option, QPainter* p, const QWidget* widget,
                         const ColorScheme& s) const;
    void drawButton(const QStyleOptionButton& option, QPainter* p, const QWidget* widget, const ColorScheme& s) const;
    QSize menuItemSize(const QStyleOptionMenuItem* item, const QSize& size, const QWidget* widget) const;
    void drawMenuItem(const QStyleOptionMenuItem& item, QPainter* p, const QWidget* widget, const ColorScheme& s) const;
    QRect scrollBarRect(const QStyleOptionSlider& bar, SubControl sub) const;
    void drawScrollBar(const QStyleOptionSlider& bar, QPainter* p, const ColorScheme& s) const;
};

} // namespace ui::theme_style
