#include "theme_style.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>

namespace ui {
namespace {

// Dark filled and elevated buttons use this blue with white text.
const QColor kDarkFilledButton = QColor::fromRgba(0xFF3A72A3);

constexpr int kScrollBarThickness = 6;
constexpr int kScrollThumbMinLength = 24;
// Around the tip's text, beyond the label's own margin: where the window sheet's tips had it.
constexpr QMargins kToolTipPadding{16, 12, 16, 12};
constexpr int kFieldRadius = 8;
// The field's frame (1 px, 2 px with focus) and padding together, so focus moves no text.
constexpr QMargins kFieldInset{11, 7, 11, 7};
constexpr int kMenuRadius = 12;
constexpr int kMenuPaddingY = 4;
constexpr int kMenuItemPaddingX = 16;
constexpr int kMenuItemPaddingY = 8;
constexpr int kMenuItemWeight = 500;
constexpr int kDialogRadius = 28;
constexpr int kCardRadius = 16;

QColor alpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// What a styled window draws with: its scheme and the tool tips' text size.
struct StyledWindow
{
    ColorScheme scheme;
    int toolTipPixelSize = 0;
};

// A sheet's widget gets back at unpolish the palette and font it had at its first polish, and
// only then the window's at polish.
void repolish(QWidget& w)
{
    w.style()->unpolish(&w);
    w.style()->polish(&w);
}

QHash<const QWidget*, StyledWindow>& styledWindows()
{
    static QHash<const QWidget*, StyledWindow> windows;
    return windows;
}

struct Styled
{
    const QWidget* window = nullptr;
    const StyledWindow* look = nullptr;
    explicit operator bool() const { return look != nullptr; }
};

// The styled window `w` lies in; a popup belongs to the window of the widget that opened it.
Styled styledOf(const QWidget* w)
{
    const auto& windows = styledWindows();
    if (windows.isEmpty()) {
        return {};
    }
    for (; w; w = w->parentWidget()) {
        w = w->window();
        if (auto it = windows.constFind(w); it != windows.cend()) {
            return {w, &*it};
        }
    }
    return {};
}

enum class ButtonKind
{
    text,
    filled,
    outlined,
};

ButtonKind buttonKind(const QWidget* w)
{
    const QByteArray kind = w ? w->property("buttonKind").toByteArray() : QByteArray();
    if (kind == "filled" || kind == "elevated") {
        return ButtonKind::filled;
    }
    return kind == "outlined" ? ButtonKind::outlined : ButtonKind::text;
}

int buttonBorder(const QWidget* w)
{
    return buttonKind(w) == ButtonKind::outlined ? 1 : 0;
}

// A text field of its own: the line edit inside a combo or spin box is drawn as part of that box
// (as a sheet draws it), and the box's panel is not a field's either.
bool isField(const QWidget* w)
{
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    if (!edit) {
        return false;
    }
    const QWidget* box = edit->parentWidget();
    return !qobject_cast<const QComboBox*>(box) && !qobject_cast<const QAbstractSpinBox*>(box);
}

// Widgets whose size hint or contents rect the style's metrics give.
bool sizedByTheStyle(const QWidget& w)
{
    return qobject_cast<const QPushButton*>(&w) || isField(&w) || qobject_cast<const QScrollBar*>(&w) ||
           qobject_cast<const QAbstractScrollArea*>(&w) || w.objectName() == QLatin1String("customAlertDialog");
}

// The dialog frame, cards and dividers paint their own background.
enum class Surface
{
    none,
    dialog,
    card,
    divider,
};

Surface surfaceOf(const QWidget* w)
{
    if (!w || !w->inherits("QFrame")) {
        return Surface::none;
    }
    if (w->objectName() == QLatin1String("customAlertDialog")) {
        return Surface::dialog;
    }
    if (w->property("card").toBool()) {
        return Surface::card;
    }
    return w->property("divider").toBool() ? Surface::divider : Surface::none;
}

void fillRounded(QPainter* p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border = {},
                 qreal borderWidth = 1)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (border.isValid() && border.alpha() > 0) {
        const qreal half = borderWidth / 2;
        const QRectF inner = rect.adjusted(half, half, -half, -half);
        p->setPen(QPen(border, borderWidth));
        p->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        p->drawRoundedRect(inner, radius - half, radius - half);
    } else if (fill.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(rect, radius, radius);
    }
    p->restore();
}

class VarnoStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay && styledOf(widget)) {
            return kToolTipWakeUpDelayMs;
        }
        if (hint == SH_LineEdit_PasswordCharacter) {
            return kPasswordCharacter;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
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

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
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
        default:
            return menuItemSize(qstyleoption_cast<const QStyleOptionMenuItem*>(option), size, widget);
        }
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (((element == SE_LineEditContents && isField(widget)) || element == SE_PushButtonContents) &&
            styledOf(widget)) {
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

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        if (control == CC_ScrollBar && styledOf(widget)) {
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                return scrollBarRect(*bar, sub);
            }
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar) {
            if (const Styled styled = styledOf(widget)) {
                drawScrollBar(*qstyleoption_cast<const QStyleOptionSlider*>(option), p, styled.look->scheme);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, p, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override
    {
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

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override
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
        const bool field = element == PE_PanelLineEdit || element == PE_FrameLineEdit;
        const Styled styled = styledOf(widget);
        if (!styled || (field && !isField(widget))) {
            QProxyStyle::drawPrimitive(element, option, p, widget);
            return;
        }
        const ColorScheme& s = styled.look->scheme;
        const QRectF rect = option->rect;
        switch (element) {
        case PE_PanelLineEdit: {
            const bool focus = option->state & State_HasFocus;
            fillRounded(p, rect, kFieldRadius, QColor(), focus ? s.primary : s.outline, focus ? 2 : 1);
            return;
        }
        case PE_PanelTipLabel:
            // An opaque window: corners of a rounded panel would show no more than its own fill.
            p->fillRect(option->rect, s.inverseSurface);
            return;
        case PE_PanelMenu:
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

    void polish(QWidget* w) override
    {
        QProxyStyle::polish(w);
        if (auto* label = qobject_cast<QLabel*>(w); label && label->property("textRole") == "dialogContent") {
            // A palette role, right in or out of a window: such labels are often polished before
            // they have a parent.
            label->setForegroundRole(QPalette::PlaceholderText);
        }
        const Styled styled = styledOf(w);
        if (!styled) {
            watchUntilStyled(*w);
            return;
        }
        polishIn(*w, styled);
    }

    // What a widget of a styled window gets beyond the platform style's polish.
    void polishIn(QWidget& widget, const Styled& styled)
    {
        QWidget* w = &widget;
        if (w == styled.window) {
            return;
        }
        if (w->isWindow()) {
            // Popups and dialogs of the window take its palette and font and follow their changes.
            w->setAttribute(Qt::WA_WindowPropagation);
        }
        // The font the widget is given here: what it is set or inherits, with the family (for a
        // sheet's widget) and the component's weight.
        QFont own;
        if (w->style() != this) {
            // Drawn through a sheet of its own or of an ancestor: Qt starts such a widget from the
            // application's palette and font, so it gets the window's here, before the sheet's.
            w->setPalette(styled.window->palette());
            own.setFamily(styled.window->font().family());
        }
        if (qobject_cast<QPushButton*>(w)) {
            own.setWeight(QFont::Weight(kButtonWeight));
        } else if (qobject_cast<QMenu*>(w)) {
            own.setWeight(QFont::Weight(kMenuItemWeight));
        }
        if (own.resolveMask() != 0) {
            // resolve() keeps only this font's mask: the widget's own attributes must stay set.
            QFont font = own.resolve(w->font());
            font.setResolveMask(own.resolveMask() | w->font().resolveMask());
            w->setFont(font);
        }
        if (w->inherits("QTipLabel")) {
            polishToolTip(*w, *styled.window, *styled.look);
        } else if (qobject_cast<QMenu*>(w)) {
            // The rounded container's corners show what lies beneath the menu.
            w->setAttribute(Qt::WA_TranslucentBackground);
        } else if (const Surface surface = surfaceOf(w); surface != Surface::none) {
            w->setAttribute(Qt::WA_StyledBackground);
            if (surface == Surface::dialog) {
                // The dialog's content lies on the dialog's surface.
                // Its scroll areas, not the text views: those keep their base.
                for (auto* area : w->findChildren<QScrollArea*>()) {
                    area->viewport()->setAutoFillBackground(false);
                    if (area->widget()) {
                        area->widget()->setAutoFillBackground(false);
                    }
                }
            }
        }
    }

    // Widgets polished under `top` before it lay in a styled window take the window's look now.
    void adopt(QWidget& top)
    {
        if (!styledOf(&top)) {
            watchUntilStyled(top);
            return;
        }
        QList<QWidget*> widgets = top.findChildren<QWidget*>();
        widgets.prepend(&top);
        for (QWidget* w : widgets) {
            if (!w->testAttribute(Qt::WA_WState_Polished)) {
                continue;
            }
            if (w->testAttribute(Qt::WA_StyleSheet)) {
                repolish(*w);
            } else {
                polishIn(*w, styledOf(w));
            }
            if (sizedByTheStyle(*w)) {
                // Qt keeps size hints (buttons, layout items) across reparenting; this drops them.
                QEvent change(QEvent::StyleChange);
                QCoreApplication::sendEvent(w, &change);
            }
        }
    }

    // `window` has just been styled: what was polished in it before takes its look.
    void adoptWindow(QWidget& window)
    {
        if (m_watched.remove(&window)) {
            window.removeEventFilter(this);
            adopt(window);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange) {
            auto* top = static_cast<QWidget*>(watched);
            if (top->parentWidget()) {
                // It lies in another widget now: its subtree is that widget's.
                top->removeEventFilter(this);
                m_watched.remove(top);
                adopt(*top);
            }
        }
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    // A widget built apart from the window it is meant for (a page made before it is added to
    // its window) is polished unstyled; its top-level widget is watched until it enters one.
    void watchUntilStyled(QWidget& w)
    {
        QWidget* top = w.window();
        if (top->parentWidget() || m_watched.contains(top)) {
            return;
        }
        m_watched.insert(top);
        top->installEventFilter(this);
        connect(top, &QObject::destroyed, this, [this, top] { m_watched.remove(top); });
    }

    QSet<const QObject*> m_watched;

    static void polishToolTip(QWidget& tip, const QWidget& window, const StyledWindow& look)
    {
        // Qt gives tool tips the application's tool tip palette; ours is the window's.
        tip.setPalette(window.palette());
        QFont font;
        font.setPixelSize(look.toolTipPixelSize);
        tip.setFont(font);
        tip.setContentsMargins(kToolTipPadding);
    }

    static QColor buttonFill(ButtonKind kind, const QStyleOption& option, const ColorScheme& s)
    {
        const bool dark = s.brightness == Brightness::dark;
        const bool enabled = option.state & State_Enabled;
        const bool hover = enabled && (option.state & State_MouseOver);
        if (kind == ButtonKind::filled) {
            const QColor filled = dark ? kDarkFilledButton : s.primary;
            if (!enabled) {
                return alpha(s.onSurface, 0.12);
            }
            return hover ? filled.lighter(dark ? 115 : 110) : filled;
        }
        return hover ? alpha(s.onSurface, 0.08) : QColor();
    }

    static QColor buttonText(ButtonKind kind, const QStyleOption& option, const ColorScheme& s)
    {
        if (!(option.state & State_Enabled)) {
            return alpha(s.onSurface, 0.38);
        }
        if (kind == ButtonKind::filled) {
            return s.brightness == Brightness::dark ? QColor(Qt::white) : s.onPrimary;
        }
        return s.primary;
    }

    void drawButtonBevel(const QStyleOptionButton& option, QPainter* p, const QWidget* widget,
                         const ColorScheme& s) const
    {
        const ButtonKind kind = buttonKind(widget);
        const QColor border = kind == ButtonKind::outlined ? s.outline : QColor();
        fillRounded(p, option.rect, kButtonRadius, buttonFill(kind, option, s), border);
    }

    void drawButton(const QStyleOptionButton& option, QPainter* p, const QWidget* widget, const ColorScheme& s) const
    {
        drawButtonBevel(option, p, widget, s);
        QStyleOptionButton label = option;
        label.rect = subElementRect(SE_PushButtonContents, &option, widget);
        const QColor text = buttonText(buttonKind(widget), option, s);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            label.palette.setColor(group, QPalette::ButtonText, text);
        }
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, p, widget);
    }

    QSize menuItemSize(const QStyleOptionMenuItem* item, const QSize& size, const QWidget* widget) const
    {
        if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) {
            return QProxyStyle::sizeFromContents(CT_MenuItem, item, size, widget);
        }
        QSize out = size;
        if (item->text.contains(u'\t')) {
            out.rwidth() += 12;
        }
        out.rwidth() += item->maxIconWidth;
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            out.rwidth() += item->fontMetrics.height();
        }
        return out + QSize(2 * kMenuItemPaddingX, 2 * kMenuItemPaddingY);
    }

    void drawMenuItem(const QStyleOptionMenuItem& item, QPainter* p, const QWidget* widget, const ColorScheme& s) const
    {
        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(CE_MenuItem, &item, p, widget);
            return;
        }
        const bool enabled = item.state & State_Enabled;
        if (enabled && (item.state & State_Selected)) {
            p->fillRect(item.rect, alpha(s.onSurface, 0.08));
        }
        QRect content =
            item.rect.adjusted(kMenuItemPaddingX, kMenuItemPaddingY, -kMenuItemPaddingX, -kMenuItemPaddingY);
        if (item.maxIconWidth > 0) {
            const QRect iconRect(content.left(), content.top(), item.maxIconWidth, content.height());
            if (!item.icon.isNull()) {
                const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
                item.icon.paint(p, iconRect.adjusted(0, 0, -4, 0), Qt::AlignCenter, mode,
                                item.checked ? QIcon::On : QIcon::Off);
            } else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
                QStyleOptionMenuItem check = item;
                check.rect = QRect(iconRect.left(), iconRect.center().y() - 7, 14, 14);
                check.state |= State_On;
                QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &check, p, widget);
            }
            content.setLeft(iconRect.right() + 1);
        }
        p->save();
        p->setPen(enabled ? s.onSurface : alpha(s.onSurface, 0.38));
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!styleHint(SH_UnderlineShortcut, &item, widget, nullptr)) {
            flags |= Qt::TextHideMnemonic;
        }
        QString text = item.text;
        if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
            p->drawText(content, flags | Qt::AlignRight, text.mid(tab + 1));
            text.truncate(tab);
        }
        p->setFont(item.font);
        p->drawText(content, flags | Qt::AlignLeft, text);
        p->restore();
        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            QStyleOptionMenuItem arrow = item;
            const int side = item.fontMetrics.height() / 2;
            arrow.rect =
                QRect(item.rect.right() - kMenuItemPaddingX - side, item.rect.center().y() - side / 2, side, side);
            arrow.palette.setColor(QPalette::ButtonText, s.onSurface);
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
        }
    }

    QRect scrollBarRect(const QStyleOptionSlider& bar, SubControl sub) const
    {
        const QRect groove = bar.rect;
        const bool horizontal = bar.orientation == Qt::Horizontal;
        const int length = horizontal ? groove.width() : groove.height();
        const int range = bar.maximum - bar.minimum;
        int thumb = length;
        if (range > 0) {
            thumb = int(qint64(bar.pageStep) * length / (qint64(range) + bar.pageStep));
        }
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

    void drawScrollBar(const QStyleOptionSlider& bar, QPainter* p, const ColorScheme& s) const
    {
        // A shown bar with nothing to scroll draws its thumb the whole length, as the sheet's did.
        const bool onThumb = bar.activeSubControls & SC_ScrollBarSlider;
        double opacity = 0.30;
        if (onThumb && (bar.state & State_Sunken)) {
            opacity = 0.60;
        } else if (onThumb && (bar.state & State_MouseOver)) {
            opacity = 0.45;
        }
        fillRounded(p, scrollBarRect(bar, SC_ScrollBarSlider), kScrollBarThickness / 2.0, alpha(s.onSurface, opacity));
    }
};

} // namespace

QString cssColor(const QColor& c)
{
    return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QStyle* varnoStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = base ? new VarnoStyle(base) : new VarnoStyle();
        QApplication::setStyle(style);
    }
    return style;
}

void styleWindow(QWidget& window, const ColorScheme& scheme, const QPalette& palette, const TextTheme& text)
{
    varnoStyle();
    auto& windows = styledWindows();
    const bool restyle = windows.contains(&window);
    if (!restyle) {
        QObject::connect(&window, &QObject::destroyed, qApp, [key = &window] { styledWindows().remove(key); });
    }
    // The scheme first: the repaints the new palette causes draw in it.
    windows.insert(&window, StyledWindow{scheme, text.bodySmall.pixelSize()});
    window.setPalette(palette);
    // The family only: the size stays the application's, as views were laid out for it.
    QFont font;
    font.setFamily(text.bodyMedium.family());
    window.setFont(font);
    if (!restyle) {
        static_cast<VarnoStyle*>(varnoStyle())->adoptWindow(window);
    } else {
        // Widgets with a sheet hold the palette polish gave them; polishing again gives the new one.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (w->testAttribute(Qt::WA_StyleSheet)) {
                repolish(*w);
            }
        }
    }
}

} // namespace ui
