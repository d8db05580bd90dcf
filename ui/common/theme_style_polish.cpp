// How VarnoStyle polishes a styled window's widgets, and how what was polished before its window
// was styled (a page built apart) takes the window's look; the window registry and the entry points.

#include "theme_style.h"

#include "theme_style_proxy.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>

namespace ui {
namespace theme_style {

QHash<const QWidget*, StyledWindow>& styledWindows()
{
    static QHash<const QWidget*, StyledWindow> windows;
    return windows;
}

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

namespace {

// Around the tip's text, beyond the label's own margin: where the window sheet's tips had it.
constexpr QMargins kToolTipPadding{16, 12, 16, 12};
constexpr int kMenuItemWeight = 500;

// A sheet's widget gets back at unpolish the palette and font it had at its first polish, and
// only then the window's at polish.
void repolish(QWidget& w)
{
    w.style()->unpolish(&w);
    w.style()->polish(&w);
}

// Widgets whose size hint or contents rect the style's metrics give.
bool sizedByTheStyle(const QWidget& w)
{
    return qobject_cast<const QPushButton*>(&w) || isField(&w) || qobject_cast<const QScrollBar*>(&w) ||
           qobject_cast<const QAbstractScrollArea*>(&w) || w.objectName() == QLatin1String("customAlertDialog");
}

void polishToolTip(QWidget& tip, const QWidget& window, const StyledWindow& look)
{
    // Qt gives tool tips the application's tool tip palette; ours is the window's.
    tip.setPalette(window.palette());
    QFont font;
    font.setPixelSize(look.toolTipPixelSize);
    tip.setFont(font);
    tip.setContentsMargins(kToolTipPadding);
}

} // namespace

void VarnoStyle::polish(QWidget* w)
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

void VarnoStyle::polishIn(QWidget& widget, const Styled& styled)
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

void VarnoStyle::adopt(QWidget& top)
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

void VarnoStyle::adoptWindow(QWidget& window)
{
    if (m_watched.remove(&window)) {
        window.removeEventFilter(this);
        adopt(window);
    }
}

bool VarnoStyle::eventFilter(QObject* watched, QEvent* event)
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

void VarnoStyle::watchUntilStyled(QWidget& w)
{
    QWidget* top = w.window();
    if (top->parentWidget() || m_watched.contains(top)) {
        return;
    }
    m_watched.insert(top);
    top->installEventFilter(this);
    connect(top, &QObject::destroyed, this, [this, top] { m_watched.remove(top); });
}

} // namespace theme_style

using theme_style::repolish;
using theme_style::styledWindows;
using theme_style::VarnoStyle;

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
    windows.insert(&window, theme_style::StyledWindow{scheme, text.bodySmall.pixelSize()});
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
