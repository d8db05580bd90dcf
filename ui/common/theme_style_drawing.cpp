// What VarnoStyle draws and measures in a styled window, from that window's scheme.

#include "theme_style_proxy.h"

#include "theme_style.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace ui::theme_style {

// Only the direct parent is looked at, so a line edit without a parent counts as a field, and a
// null or other widget does not. sizeFromContents, subElementRect and drawPrimitive all ask this,
// which keeps a box's inner edit out of the theme's padding and frame alike.
bool isField(const QWidget* w)
{
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    if (!edit) {
        return false;
    }
    const QWidget* box = edit->parentWidget();
    return !qobject_cast<const QComboBox*>(box) && !qobject_cast<const QAbstractSpinBox*>(box);
}

// Asked again at each paint, but polishIn sets WA_StyledBackground from the answer it gets at
// polish or adoption, and Qt needs that attribute to send PE_Widget for a plain widget. The object
// name or property therefore has to be set before then.
Surface surfaceOf(const QWidget* w)
{
    if (!w || !w->inherits("QFrame")) {
        return Surface::none;
    }
    if (w->objectName() == QLatin1String("customAlertDialog")) {
        return Surface::dialog;
    }
    // The order decides when several marks are set: the dialog's name wins over "card", and "card"
    // over "divider". An unset property reads as false.
    if (w->property("card").toBool()) {
        return Surface::card;
    }
    return w->property("divider").toBool() ? Surface::divider : Surface::none;
}

namespace {

// Dark filled and elevated buttons use this blue with white text.
const QColor kDarkFilledButton = QColor::fromRgba(0xFF3A72A3);

constexpr int kScrollBarThickness = 6;
constexpr int kScrollThumbMinLength = 24;
constexpr int kFieldRadius = 8;
// The field's frame (1 px, 2 px with focus) and padding together, so focus moves no text.
constexpr QMargins kFieldInset{11, 7, 11, 7};
constexpr int kMenuRadius = 12;
constexpr int kMenuPaddingY = 4;
// menuItemSize adds these paddings and drawMenuItem takes them off again; both must use the same
// values or the text no longer fits its row.
constexpr int kMenuItemPaddingX = 16;
constexpr int kMenuItemPaddingY = 8;
constexpr int kDialogRadius = 28;
constexpr int kCardRadius = 16;

// Replaces the colour's own alpha rather than multiplying it.
QColor alpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

enum class ButtonKind
{
    text,
    filled,
    outlined,
};

// A null widget, an unset property or an unknown kind gives a text button. "elevated" shares the
// look of "filled".
ButtonKind buttonKind(const QWidget* w)
{
    const QByteArray kind = w ? w->property("buttonKind").toByteArray() : QByteArray();
    if (kind == "filled" || kind == "elevated") {
        return ButtonKind::filled;
    }
    return kind == "outlined" ? ButtonKind::outlined : ButtonKind::text;
}

// The outline's width counts towards a button's size. Both sizeFromContents and subElementRect
// take it from here, so the label's rectangle matches the room that was reserved.
int buttonBorder(const QWidget* w)
{
    return buttonKind(w) == ButtonKind::outlined ? 1 : 0;
}

// Paints a rounded rectangle wholly inside `rect`. A stroke is centred on its path, so the path
// moves in by half the border width and its radius shrinks by as much: with radius 8 and width 2
// the path lies 1 px inside with radius 7, and the stroke's outer edge is back at radius 8 on
// `rect`. Without a visible border only the fill is drawn, and without a valid fill either,
// nothing is.
void fillRounded(QPainter* p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border = {},
                 qreal borderWidth = 1)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (border.isValid() && border.alpha() > 0) {
        const qreal half = borderWidth / 2;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        p->setPen(QPen(border, borderWidth));
        // An invalid fill means an outline alone, as for a line edit or an outlined button that is
        // not hovered.
        p->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        p->drawRoundedRect(inner, radius - half, radius - half);
    } else if (fill.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(rect, radius, radius);
    }
    p->restore();
}

// An invalid colour stands for no fill, which fillRounded understands; text and outlined buttons
// return it unless hovered. Hover counts only while the button is enabled, so a disabled one does
// not react to the pointer.
QColor buttonFill(ButtonKind kind, const QStyleOption& option, const ColorScheme& s)
{
    const bool dark = s.brightness == Brightness::dark;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hover = enabled && (option.state & QStyle::State_MouseOver);
    if (kind == ButtonKind::filled) {
        const QColor filled = dark ? kDarkFilledButton : s.primary;
        if (!enabled) {
            return alpha(s.onSurface, 0.12);
        }
        // lighter(115) raises the HSV value by 15 %, lighter(110) by 10 %: the dark theme's blue
        // goes from a value of 163 to about 187.
        return hover ? filled.lighter(dark ? 115 : 110) : filled;
    }
    return hover ? alpha(s.onSurface, 0.08) : QColor();
}

// Disabled is tested first, so a disabled label looks the same for each kind. In the dark theme a
// filled button is not painted in the scheme's primary, so its label does not take onPrimary, the
// colour meant to lie on primary.
QColor buttonText(ButtonKind kind, const QStyleOption& option, const ColorScheme& s)
{
    if (!(option.state & QStyle::State_Enabled)) {
        return alpha(s.onSurface, 0.38);
    }
    if (kind == ButtonKind::filled) {
        return s.brightness == Brightness::dark ? QColor(Qt::white) : s.onPrimary;
    }
    return s.primary;
}

} // namespace

int VarnoStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay && styledOf(widget)) {
        return kToolTipWakeUpDelayMs;
    }
    // Answered without asking for a styled window, so it holds for every widget using this style;
    // the tool tip delay above needs a styled one.
    if (hint == SH_LineEdit_PasswordCharacter) {
        return kPasswordCharacter;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int VarnoStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Sorts out the metrics the theme does not set before styledOf climbs the parents, as metrics
    // are asked for very often. A new metric has to be added to both switches: in this one alone
    // it would come out as 0, in the second alone it would never be reached.
    switch (metric) {
    case PM_ScrollBarExtent:
    case PM_ScrollBarSliderMin:
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_ToolTipLabelFrameWidth:
        break;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    if (!styledOf(widget)) {
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarThickness;
    case PM_ScrollBarSliderMin:
        return kScrollThumbMinLength;
    // The width of the border that PE_PanelMenu strokes, so the items start inside it.
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
        return 0;
    case PM_MenuVMargin:
        return kMenuPaddingY;
    default:
        return 0;
    }
}

// Grows the content size by padding and border. A label of 60 x 20 makes a text button of 92 x 36,
// and an outlined one of 94 x 38 with its 1 px border on each side.
QSize VarnoStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    if ((type != CT_PushButton && type != CT_LineEdit && type != CT_MenuItem) ||
        (type == CT_LineEdit && !isField(widget))) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    if (!styledOf(widget)) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    switch (type) {
    case CT_PushButton: {
        const int border = buttonBorder(widget);
        return size + QSize(2 * (kButtonPaddingX + border), 2 * (kButtonPaddingY + border));
    }
    case CT_LineEdit:
        return size + QSize(kFieldInset.left() + kFieldInset.right(), kFieldInset.top() + kFieldInset.bottom());
    // Only CT_MenuItem gets here past the first test. The cast gives null for another option type,
    // which menuItemSize accepts.
    default:
        return menuItemSize(qstyleoption_cast<const QStyleOptionMenuItem*>(option), size, widget);
    }
}

// The inverse of sizeFromContents: an outlined button of 94 x 38 gives its label 60 x 20 again. A
// change of padding in one needs the same change in the other.
QRect VarnoStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (((element == SE_LineEditContents && isField(widget)) || element == SE_PushButtonContents) && styledOf(widget)) {
        if (element == SE_LineEditContents) {
            return option->rect.marginsRemoved(kFieldInset);
        }
        const int border = buttonBorder(widget);
        return option->rect.adjusted(kButtonPaddingX + border, kButtonPaddingY + border, -kButtonPaddingX - border,
                                     -kButtonPaddingY - border);
    }
    if (element == SE_ShapedFrameContents && surfaceOf(widget) == Surface::dialog && styledOf(widget)) {
        // The dialog's border takes its width from the content.
        return option->rect.adjusted(1, 1, -1, -1);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect VarnoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const
{
    // QScrollBar asks for these rectangles while the thumb is dragged, and drawScrollBar uses the
    // same scrollBarRect, so the thumb moves where it is drawn.
    if (control == CC_ScrollBar && styledOf(widget)) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            return scrollBarRect(*bar, sub);
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void VarnoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                                    const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const Styled styled = styledOf(widget)) {
            drawScrollBar(*qstyleoption_cast<const QStyleOptionSlider*>(option), p, styled.look->scheme);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, p, widget);
}

void VarnoStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                             const QWidget* widget) const
{
    // As in pixelMetric, an element must be named in both switches. Named only here, it would end
    // in the second one's empty default and not be drawn at all in a styled window.
    switch (element) {
    case CE_PushButton:
    case CE_PushButtonBevel:
    case CE_MenuItem:
    case CE_MenuBarEmptyArea:
    case CE_MenuEmptyArea:
        break;
    default:
        QProxyStyle::drawControl(element, option, p, widget);
        return;
    }
    const Styled styled = styledOf(widget);
    if (!styled) {
        QProxyStyle::drawControl(element, option, p, widget);
        return;
    }
    const ColorScheme& s = styled.look->scheme;
    switch (element) {
    case CE_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButton(*button, p, widget, s);
        }
        return;
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButtonBevel(*button, p, widget, s);
        }
        return;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            drawMenuItem(*item, p, widget, s);
        }
        return;
    case CE_MenuBarEmptyArea:
        p->fillRect(option->rect, s.surfaceContainer);
        return;
    default:
        // The menu's panel is drawn whole beneath its items.
        return;
    }
}

void VarnoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
    case PE_FrameLineEdit:
    case PE_PanelTipLabel:
    case PE_PanelMenu:
    case PE_FrameMenu:
    case PE_PanelMenuBar:
    case PE_Widget:
        break;
    default:
        QProxyStyle::drawPrimitive(element, option, p, widget);
        return;
    }
    // Both line edit primitives go to the platform style for an edit inside a combo or spin box,
    // even in a styled window.
    const bool field = element == PE_PanelLineEdit || element == PE_FrameLineEdit;
    const Styled styled = styledOf(widget);
    if (!styled || (field && !isField(widget))) {
        QProxyStyle::drawPrimitive(element, option, p, widget);
        return;
    }
    const ColorScheme& s = styled.look->scheme;
    // QRectF lets fillRounded inset by half pixels, as a 1 px border needs.
    const QRectF rect = option->rect;
    switch (element) {
    case PE_PanelLineEdit: {
        const bool focus = option->state & State_HasFocus;
        // No fill, only the outline. The wider focus stroke grows inwards, into the space
        // kFieldInset keeps free.
        fillRounded(p, rect, kFieldRadius, QColor(), focus ? s.primary : s.outline, focus ? 2 : 1);
        return;
    }
    case PE_PanelTipLabel:
        // An opaque window: corners of a rounded panel would show no more than its own fill.
        p->fillRect(option->rect, s.inverseSurface);
        return;
    case PE_PanelMenu:
        // The area outside the rounded corners stays unpainted; it relies on the
        // WA_TranslucentBackground that polishIn sets on menus.
        fillRounded(p, rect, kMenuRadius, s.surfaceContainer, s.outlineVariant);
        return;
    case PE_PanelMenuBar:
        p->fillRect(option->rect, s.surfaceContainer);
        return;
    case PE_Widget:
        switch (surfaceOf(widget)) {
        case Surface::dialog:
            fillRounded(p, rect, kDialogRadius, s.surfaceContainerHigh, s.outlineVariant);
            return;
        case Surface::card:
            fillRounded(p, rect, kCardRadius, s.surfaceContainerLow);
            return;
        case Surface::divider:
            p->fillRect(option->rect, s.outlineVariant);
            return;
        // Other widgets that ask for a styled background get the platform style's.
        case Surface::none:
            break;
        }
        QProxyStyle::drawPrimitive(element, option, p, widget);
        return;
    default:
        // The line edit's frame is its panel; the menu's border is its panel's.
        return;
    }
}

void VarnoStyle::drawButtonBevel(const QStyleOptionButton& option, QPainter* p, const QWidget* widget,
                                 const ColorScheme& s) const
{
    const ButtonKind kind = buttonKind(widget);
    // An invalid border makes fillRounded skip the stroke, so only outlined buttons have one.
    const QColor border = kind == ButtonKind::outlined ? s.outline : QColor();
    fillRounded(p, option.rect, kButtonRadius, buttonFill(kind, option, s), border);
}

// Paints the bevel, then leaves the label to the platform style with a copy of the option whose
// rectangle and text colour are the theme's.
void VarnoStyle::drawButton(const QStyleOptionButton& option, QPainter* p, const QWidget* widget,
                            const ColorScheme& s) const
{
    drawButtonBevel(option, p, widget, s);
    QStyleOptionButton label = option;
    label.rect = subElementRect(SE_PushButtonContents, &option, widget);
    const QColor text = buttonText(buttonKind(widget), option, s);
    // `text` already allows for the disabled state, so it goes into each group and holds whichever
    // one the platform style reads.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        label.palette.setColor(group, QPalette::ButtonText, text);
    }
    QProxyStyle::drawControl(CE_PushButtonLabel, &label, p, widget);
}

// Adds up the columns that drawMenuItem lays out. For a text size of 100 x 18, a shortcut and an
// icon column of 20, the width is 100 + 12 + 20 + 32 = 164 and the height 18 + 16 = 34.
QSize VarnoStyle::menuItemSize(const QStyleOptionMenuItem* item, const QSize& size, const QWidget* widget) const
{
    // Separators are measured by the platform style because drawMenuItem has it draw them too.
    if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) {
        return QProxyStyle::sizeFromContents(CT_MenuItem, item, size, widget);
    }
    QSize out = size;
    if (item->text.contains(u'\t')) {
        out.rwidth() += 12;
    }
    // The menu's widest icon, added to rows without an icon as well, so that the texts line up.
    out.rwidth() += item->maxIconWidth;
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The arrow is drawn half this wide; the other half keeps it clear of the text.
        out.rwidth() += item->fontMetrics.height();
    }
    return out + QSize(2 * kMenuItemPaddingX, 2 * kMenuItemPaddingY);
}

void VarnoStyle::drawMenuItem(const QStyleOptionMenuItem& item, QPainter* p, const QWidget* widget,
                              const ColorScheme& s) const
{
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(CE_MenuItem, &item, p, widget);
        return;
    }
    const bool enabled = item.state & State_Enabled;
    // A disabled row can be selected too, but gets no highlight.
    if (enabled && (item.state & State_Selected)) {
        p->fillRect(item.rect, alpha(s.onSurface, 0.08));
    }
    QRect content = item.rect.adjusted(kMenuItemPaddingX, kMenuItemPaddingY, -kMenuItemPaddingX, -kMenuItemPaddingY);
    if (item.maxIconWidth > 0) {
        const QRect iconRect(content.left(), content.top(), item.maxIconWidth, content.height());
        if (!item.icon.isNull()) {
            const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
            // The 4 px taken off the right separate icon and text. An item with an icon shows its
            // checked state through the icon's On variant; the check mark below is only for items
            // without one.
            item.icon.paint(p, iconRect.adjusted(0, 0, -4, 0), Qt::AlignCenter, mode,
                            item.checked ? QIcon::On : QIcon::Off);
        } else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
            QStyleOptionMenuItem check = item;
            // Half of 14 is 7, which centres the mark on the row.
            check.rect = QRect(iconRect.left(), iconRect.center().y() - 7, 14, 14);
            check.state |= State_On;
            QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &check, p, widget);
        }
        // QRect::right() is the last column inside the rectangle: an icon column from 16 with
        // width 20 ends at 35, so the text starts at 36. This happens without an icon too, to keep
        // the column.
        content.setLeft(iconRect.right() + 1);
    }
    p->save();
    p->setPen(enabled ? s.onSurface : alpha(s.onSurface, 0.38));
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (!styleHint(SH_UnderlineShortcut, &item, widget, nullptr)) {
        // The "&" markers are still taken out of the text, only the underline is left off.
        flags |= Qt::TextHideMnemonic;
    }
    QString text = item.text;
    // In "Copy\tCtrl+C" the part after the tab is drawn at the right edge and the part before it
    // at the left, both in `content`; the 12 px from menuItemSize keep them apart.
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        p->drawText(content, flags | Qt::AlignRight, text.mid(tab + 1));
        text.truncate(tab);
    }
    p->setFont(item.font);
    p->drawText(content, flags | Qt::AlignLeft, text);
    p->restore();
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow = item;
        // With a font height of 18 the arrow is 9 px square, ending at the right padding and
        // centred on the row.
        const int side = item.fontMetrics.height() / 2;
        arrow.rect = QRect(item.rect.right() - kMenuItemPaddingX - side, item.rect.center().y() - side / 2, side, side);
        arrow.palette.setColor(QPalette::ButtonText, s.onSurface);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
    }
}

// Splits the bar into the part before the thumb, the thumb and the part after it. For length 200,
// range 0 to 300 and page step 100 the thumb is 100 * 200 / 400 = 50 long; at position 150 it
// starts at 75, halfway along its 150 px of travel, and leaves 75 after it. visualRect mirrors a
// horizontal bar in right-to-left layouts.
QRect VarnoStyle::scrollBarRect(const QStyleOptionSlider& bar, SubControl sub) const
{
    const QRect groove = bar.rect;
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const int range = bar.maximum - bar.minimum;
    int thumb = length;
    if (range > 0) {
        // 64-bit arithmetic, as page step times length can exceed an int in long documents.
        thumb = int(qint64(bar.pageStep) * length / (qint64(range) + bar.pageStep));
    }
    // The inner min keeps the lower bound from passing the upper one, which std::clamp requires: a
    // bar 16 px long gets a 16 px thumb, not 24.
    thumb = std::clamp(thumb, std::min(kScrollThumbMinLength, length), length);
    const int start =
        sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb, bar.upsideDown);
    auto along = [&](int from, int extent) {
        return horizontal ? QRect(groove.left() + from, groove.top(), extent, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), extent);
    };
    switch (sub) {
    case SC_ScrollBarSlider:
        return visualRect(bar.direction, groove, along(start, thumb));
    case SC_ScrollBarSubPage:
        return visualRect(bar.direction, groove, along(0, start));
    case SC_ScrollBarAddPage:
        return visualRect(bar.direction, groove, along(start + thumb, length - start - thumb));
    case SC_ScrollBarGroove:
        return groove;
    default:
        // No arrows.
        return {};
    }
}

void VarnoStyle::drawScrollBar(const QStyleOptionSlider& bar, QPainter* p, const ColorScheme& s) const
{
    // A shown bar with nothing to scroll draws its thumb the whole length, as the sheet's did.
    const bool onThumb = bar.activeSubControls & SC_ScrollBarSlider;
    double opacity = 0.30;
    // Pressed is tested before hover, since both states can be set at once. Either counts only
    // when the thumb is the active part, not the groove around it.
    if (onThumb && (bar.state & State_Sunken)) {
        opacity = 0.60;
    } else if (onThumb && (bar.state & State_MouseOver)) {
        opacity = 0.45;
    }
    // Only the thumb is painted, no groove. The radius of half the thickness, 3 px, makes its ends
    // round.
    fillRounded(p, scrollBarRect(bar, SC_ScrollBarSlider), kScrollBarThickness / 2.0, alpha(s.onSurface, opacity));
}

} // namespace ui::theme_style
