/*
 * Draws the scrolling row of tabs in a window's tab bar, with its small icon buttons, the
 * drop-down for tabs scrolled out of view and the right-click popup. The tab controller holds the
 * truth: its change signal makes the strip either recolour the existing pills or replace them, and
 * makes the action panel recheck its drop-down button. Pills report presses through callbacks that
 * lead back to the controller, mostly by tab key. The strip measures which pills are out of view,
 * and the panel reads that set, so a panel is given a strip that has already been built.
 */
#include "tab_strip.h"

#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <theme_data.h>
#include <translate_options.h>
#include <window_manager.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWidgetAction>

#include <algorithm>

namespace ui {
namespace {

// The add glyph of the "Tabbar" font: drawn as our own "+".
constexpr char32_t kTabbarAdd = 58980;
// Used for the tab's icon and for both the glyph and the box of its close button, so the two ends
// of a pill match in size.
constexpr int kTabIconSize = 18;

// Colour roles that the theme leaves unset fall back to their base roles, so painting code can use
// the result without checking. The scheme is computed on each call, so a brightness change shows
// at the next paint; colours written into a label's palette stay until they are set again.
ColorScheme tabScheme(UiInstance& instance)
{
    auto scheme = varnoTheme(MyTheme::brightness(instance)).colorScheme;
    scheme.secondaryContainer = orElse(scheme.secondaryContainer, scheme.secondary);
    scheme.onSecondaryContainer = orElse(scheme.onSecondaryContainer, scheme.onSecondary);
    scheme.surfaceContainer = orElse(scheme.surfaceContainer, scheme.surface);
    scheme.onSurfaceVariant = orElse(scheme.onSurfaceVariant, scheme.onSurface);
    return scheme;
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Through the palette alone: the bar has no sheet, and one of the label's own would style and
// draw it through Qt's sheet style.
void setTextColor(QWidget& w, const QColor& color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, color);
    w.setPalette(p);
}

// The strip's scroll as the tab model drives it.
class StripScroll final : public TabScrollController
{
public:
    // The controller shares ownership of this object, so it can outlive the scroll area. The
    // QPointer turns null when the area goes: offsets and extents then read 0, attached() is false
    // and animateTo() does nothing, which also keeps m_animate from calling into a destroyed
    // strip.
    StripScroll(QScrollArea* area, std::function<void(double, std::int64_t)> animate)
        : m_area(area)
        , m_animate(std::move(animate))
    {}
    // Set by the strip at each rebuild from the controller's tab count, so it can be 1 while no
    // pill is shown at all.
    void setItemCount(int count) override { m_items = count; }
    int itemCount() const override { return m_items; }
    bool attached() const override { return !m_area.isNull(); }
    double offset() const override { return m_area ? m_area->horizontalScrollBar()->value() : 0; }
    double minScrollExtent() const override { return 0; }
    double maxScrollExtent() const override { return m_area ? m_area->horizontalScrollBar()->maximum() : 0; }
    double viewportExtent() const override { return m_area ? m_area->viewport()->width() : 0; }
    void animateTo(double to, std::int64_t ms) override
    {
        if (m_area) {
            m_animate(to, ms);
        }
    }

private:
    QPointer<QScrollArea> m_area;
    std::function<void(double, std::int64_t)> m_animate;
    int m_items = 0;
};

// Kept in the instance's registry, so each UiInstance has one such menu at a time. The popup
// deletes itself on close, and the QPointer then reads null instead of dangling.
struct RightMenuState
{
    QPointer<QWidget> menu;
    TimerHandle timer;
};

} // namespace

ActionIcon::ActionIcon(UiInstance& instance, char32_t icon, std::function<void()> onTap, double iconSize,
                       double boxSize, const std::string& message, bool isClose, QWidget* parent)
    : QToolButton(parent)
    , m_instance(instance)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_message(message)
    , m_isClose(isClose)
    , m_onTap(std::move(onTap))
{
    setFixedSize(int(boxSize), int(boxSize));
    setFocusPolicy(Qt::NoFocus);
    // The add icon is drawn with lines in paintEvent() and needs no font. For the others, a font
    // that cannot be had leaves m_font empty, and the button paints no glyph but still takes
    // clicks.
    if (icon != kTabbarAdd) {
        m_font = IconGlyph::font(int(iconSize));
        if (m_font) {
            setText(IconGlyph::text(icon));
        }
    }
    // The handler is tested at each click, since a button may be built without one; such a button
    // is painted grey and shows no hover fill.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
    retranslate();
}

// Runs from the constructor and again on LanguageChange. It starts from the untranslated message
// each time, so repeated language switches do not translate a translation.
void ActionIcon::retranslate()
{
    setToolTip(m_message.empty() ? QString() : qs(translate(m_instance, m_message)));
}

// White is used only for a hovered button built with isClose, to stand out on the red fill that
// paintEvent() puts behind it.
QColor ActionIcon::glyphColor() const
{
    if (!m_onTap) {
        return Qt::gray;
    }
    return m_isClose && m_hover ? QColor(Qt::white) : tabScheme(m_instance).onSurfaceVariant;
}

// The base class is not called, so none of the style's own button frame or pressed look appears.
// The fill goes down first and the glyph over it.
void ActionIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover && m_onTap) {
        // Opaque red, 196, 43, 28, for isClose buttons. Other buttons replace it with the text
        // colour at 8% opacity, which suits both light and dark themes.
        QColor fill(0xFFC42B1C);
        if (!m_isClose) {
            fill = tabScheme(m_instance).onSurface;
            fill.setAlphaF(0.08);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor color = glyphColor();
    if (m_icon == kTabbarAdd) {
        // Our own "+", centred as an icon of the glyph's size.
        const double s = m_iconSize;
        const QRect box = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, QSize(int(s), int(s)), rect());
        p.translate(box.topLeft());
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        // With an icon size of 12, the strokes run from 1 to 11 and cross at 6. The one-pixel
        // inset leaves room for the round caps of the 1.5-wide pen.
        p.drawLine(QPointF(s / 2, 1), QPointF(s / 2, s - 1));
        p.drawLine(QPointF(1, s / 2), QPointF(s - 1, s / 2));
    } else if (m_font) {
        p.setFont(*m_font);
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

void ActionIcon::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QToolButton::enterEvent(event);
}

void ActionIcon::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QToolButton::leaveEvent(event);
}

// onTapDown gets the global press position before the base class starts the click, so a click
// handler that opens a menu can rely on the position being stored already.
void ActionIcon::mousePressEvent(QMouseEvent* event)
{
    if (onTapDown) {
        onTapDown(event->globalPosition().toPoint());
    }
    QToolButton::mousePressEvent(event);
}

void ActionIcon::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QToolButton::changeEvent(event);
}

ActionIcon* makeAddButton(UiInstance& instance, QWidget* parent)
{
    auto* button = new ActionIcon(
        instance, kTabbarAdd,
        [&instance] {
            // The instance is passed to the coroutine as a parameter, not captured. The lambda
            // object is a temporary that is gone once spawn() returns, and captures would go with
            // it, while parameters live in the coroutine's own frame across the co_await.
            instance.spawn(
                [](UiInstance& inst) -> Task<void> {
                    co_await tarnwickWinManager(inst).call(WindowType::Main, "main_window_on_top",
                                                           nlohmann::ordered_json::object());
                }(instance),
                "main_window_on_top");
        },
        12, 27, "New Connection", false, parent);
    button->setObjectName("addButton");
    return button;
}

// The index must be valid in the controller's current tabs. It is used here to read the tab; later
// lookups go by m_key, since positions can shift.
TabPill::TabPill(UiInstance& instance, const DesktopTabController& controller, int index,
                 const TabLabelGetter& labelGetter, double maxLabelWidth, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(controller)
    , m_index(index)
    , m_labelGetter(labelGetter)
{
    const TabInfo& tab = controller.state().tabs[std::size_t(index)];
    m_key = tab.key;
    m_selectedIcon = tab.selectedIcon;
    m_unselectedIcon = tab.unselectedIcon;
    m_selected = controller.state().selected == index;
    setObjectName(qs("tab_" + tab.key));
    setAttribute(Qt::WA_Hover);
    const QColor color = foreground();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(0);
    // An icon is shown only when both variants are present. setSelected() relies on this: a
    // non-null m_icon means that both optional glyphs can be dereferenced.
    if (tab.selectedIcon && tab.unselectedIcon) {
        m_icon = IconGlyph::plainLabel(m_selected ? *tab.selectedIcon : *tab.unselectedIcon, kTabIconSize, this);
        m_icon->setObjectName("tabIcon");
        setTextColor(*m_icon, color);
        row->addWidget(m_icon);
        if (tab.showLabel) {
            row->addSpacing(6);
        }
    }
    if (tab.showLabel) {
        m_label = new QLabel(this);
        m_label->setObjectName("tabLabel");
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setMaximumWidth(int(maxLabelWidth));
        QFont font = m_label->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
        m_label->setFont(font);
        setTextColor(*m_label, color);
        row->addWidget(m_label);
    }
    if (tab.closable) {
        row->addSpacing(6);
        // Built with isClose false, so a tab's close button gets the faint hover fill instead of
        // the red one. onCloseTab is looked up at click time because the strip assigns it after
        // construction.
        m_close = new ActionIcon(
            instance, icons::kClose,
            [this] {
                if (onCloseTab) {
                    onCloseTab();
                }
            },
            kTabIconSize, kTabIconSize, {}, false, this);
        m_close->setObjectName("tabClose");
        row->addWidget(m_close);
    } else {
        // Together with the right margin of 6, this makes 10, the same as the left margin, so a
        // tab without a close button looks balanced.
        row->addSpacing(4);
    }
    retranslate();
    updateClose();
}

QColor TabPill::foreground() const
{
    const auto scheme = tabScheme(m_instance);
    return m_selected ? scheme.onSecondaryContainer : scheme.onSurfaceVariant;
}

// Updates the pill in place, so switching tabs does not recreate widgets. The early return spares
// unchanged pills a repaint when the strip goes through the whole row.
void TabPill::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    const QColor color = foreground();
    if (m_icon) {
        const char32_t glyph = m_selected ? *m_selectedIcon : *m_unselectedIcon;
        // An icon label that has no text stays without it, but the codePoint property is updated
        // in both cases, so it names the current glyph either way.
        if (!m_icon->text().isEmpty()) {
            m_icon->setText(IconGlyph::text(glyph));
        }
        m_icon->setProperty("codePoint", quint32(glyph));
        setTextColor(*m_icon, color);
    }
    if (m_label) {
        setTextColor(*m_label, color);
    }
    updateClose();
    update();
}

// Looks the tab up by key in the controller's current list. If the tab is already gone, the pill
// keeps the text it has until the strip replaces it.
void TabPill::retranslate()
{
    const TabInfo* tab = nullptr;
    for (const auto& t : m_controller.state().tabs) {
        if (t.key == m_key) {
            tab = &t;
        }
    }
    if (!tab) {
        return;
    }
    const bool main = m_controller.tabType() == DesktopTabType::main;
    // Labels in the main window are translation keys. Elsewhere they are data, passed through the
    // label getter if there is one and shown as they are otherwise.
    const std::string shown =
        main ? translate(m_instance, tab->label) : (m_labelGetter ? m_labelGetter(tab->label) : tab->label);
    if (m_label) {
        const QFontMetrics metrics(m_label->font());
        // The text is cut to the label's maximum width with an ellipsis. Outside the main window
        // the tooltip therefore carries the full text, and a pill without a label has its name in
        // the tooltip for every window type.
        m_label->setText(metrics.elidedText(qs(shown), Qt::ElideRight, m_label->maximumWidth()));
        setToolTip(main ? QString() : qs(shown));
    } else {
        setToolTip(qs(shown));
    }
}

// Tests isHidden(), not isVisible(), so the answer reflects the pill's own choice even while the
// window or the strip around it is not on screen.
bool TabPill::closeVisible() const
{
    return m_close && !m_close->isHidden();
}

void TabPill::updateClose()
{
    if (m_close) {
        // Kept in the layout while hidden, so a pill does not change width under the pointer.
        auto policy = m_close->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_close->setSizePolicy(policy);
        m_close->setVisible(m_hover || m_selected);
    }
}

void TabPill::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    updateClose();
    update();
    QWidget::enterEvent(event);
}

void TabPill::leaveEvent(QEvent* event)
{
    m_hover = false;
    updateClose();
    update();
    QWidget::leaveEvent(event);
}

// Acts on the press, not on the release. The callback may make the strip drop this very pill; its
// deletion is deferred, so the event can still be accepted afterwards.
void TabPill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onSecondaryPress) {
            onSecondaryPress(event->globalPosition().toPoint());
        }
    } else if (event->button() == Qt::LeftButton && onTap) {
        onTap();
    }
    // Swallowed: a press on a tab never starts moving the window.
    event->accept();
}

// Accepted for the same reason as the press: a drag begun on a tab must not reach the bar beneath
// it.
void TabPill::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void TabPill::paintEvent(QPaintEvent*)
{
    const auto scheme = tabScheme(m_instance);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    if (m_selected) {
        fill = scheme.secondaryContainer;
    } else if (m_hover) {
        fill = scheme.onSurface;
        fill.setAlphaF(0.05);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 8, 8);
    const QVariant border = property("selectedBorderColor");
    if (m_selected && border.isValid()) {
        p.setPen(QPen(border.value<QColor>(), 1));
        p.setBrush(Qt::NoBrush);
        // The border sits half a pixel inside the fill's edge. A pen of width 1 centred at 1.5
        // covers 1 to 2, so the line stays within the filled shape, which starts at 1.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5), 8, 8);
    }
}

// The spacing is inserted at the same index after the widget, which pushes the widget one place to
// the right. With icon, gap and label at 0, 1 and 2, the index is 3: the gap ends up at 3 and the
// widget at 4, before the close button. Without a label both go to the end of the row.
void TabPill::addAfterLabel(QWidget* widget, int spacing)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    const int at = m_label ? row->indexOf(m_label) + 1 : row->count();
    row->insertWidget(at, widget, 0, Qt::AlignVCenter);
    row->insertSpacing(at, spacing);
}

TabStrip::TabStrip(UiInstance& instance, DesktopTabController& controller, TabLabelGetter labelGetter,
                   TabMenuBuilder tabMenuBuilder, double maxLabelWidth, QWidget* parent)
    : QScrollArea(parent)
    , m_instance(instance)
    , m_controller(controller)
    , m_labelGetter(std::move(labelGetter))
    , m_tabMenuBuilder(std::move(tabMenuBuilder))
    , m_maxLabelWidth(maxLabelWidth)
{
    setObjectName("tabStrip");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The bar shows through the viewport and the row.
    viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    // The trailing stretch keeps the pills packed to the left. It stays the last item, and
    // rebuild() inserts before it.
    m_rowLayout->addStretch(1);
    setWidget(m_row);
    // After setWidget, which turns it on.
    m_row->setAutoFillBackground(false);
    // Pills get their places only when the row is laid out: visibility is measured then.
    m_row->installEventFilter(this);
    // Must exist before the first rebuild(), which writes the tab count into it.
    m_scroll = std::make_shared<StripScroll>(this, [this](double to, std::int64_t ms) { scrollAnimated(to, ms); });
    controller.setScrollController(m_scroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { trackVisibility(); });
    connect(&controller.changes, &RxBase::changed, this, [this] { follow(); });
    rebuild();
}

TabStrip::~TabStrip() = default;

// The main window shows no tabs while it has just one, and the install window never does. Going
// from one main tab to two changes the pill count, so follow() rebuilds and the row appears.
bool TabStrip::hiddenStrip() const
{
    const auto type = m_controller.tabType();
    return (type == DesktopTabType::main && m_controller.length() == 1) || type == DesktopTabType::install;
}

// Returned in layout order, which is the tab order. The stretch has no widget and is skipped by
// the cast.
std::vector<TabPill*> TabStrip::pills() const
{
    std::vector<TabPill*> result;
    for (int i = 0; i < m_rowLayout->count(); ++i) {
        if (auto* pill = qobject_cast<TabPill*>(m_rowLayout->itemAt(i)->widget())) {
            result.push_back(pill);
        }
    }
    return result;
}

// Tells a selection change from a change of the tab list. Keys are compared position by position,
// so a, b turning into b, a counts as different and rebuilds the row. An empty row also takes the
// rebuild path.
void TabStrip::follow()
{
    // Tabs never change in place, and their keys are unique: the same keys are the same tabs.
    const auto current = pills();
    const auto& tabs = m_controller.state().tabs;
    const bool same = !current.empty() && current.size() == tabs.size() &&
                      std::equal(current.begin(), current.end(), tabs.begin(),
                                 [](const TabPill* pill, const TabInfo& tab) { return pill->key() == tab.key; });
    if (!same) {
        rebuild();
        return;
    }
    for (std::size_t i = 0; i < current.size(); ++i) {
        current[i]->setSelected(m_controller.state().selected == int(i));
    }
}

void TabStrip::rebuild()
{
    for (auto* pill : pills()) {
        // A pill may be mid-press (its tap changed the tabs): it leaves the row now, goes later.
        m_rowLayout->removeWidget(pill);
        pill->hide();
        pill->setParent(nullptr);
        pill->deleteLater();
    }
    if (!hiddenStrip()) {
        const auto& tabs = m_controller.state().tabs;
        for (int i = 0; i < int(tabs.size()); ++i) {
            auto* pill = new TabPill(m_instance, m_controller, i, m_labelGetter, m_maxLabelWidth, m_row);
            const std::string key = tabs[std::size_t(i)].key;
            // The captured index stays right for as long as the pill is in the row, since any
            // reordering replaces the pills. The tab's own onTap is looked up by key after the
            // jump, because jumping notifies listeners that may change the list.
            pill->onTap = [this, i, key] {
                m_controller.jumpTo(i, true);
                for (const auto& tab : m_controller.state().tabs) {
                    if (tab.key == key && tab.onTap) {
                        tab.onTap();
                        return;
                    }
                }
            };
            pill->onCloseTab = [this, key] {
                const auto& list = m_controller.state().tabs;
                for (int j = 0; j < int(list.size()); ++j) {
                    if (list[std::size_t(j)].key == key) {
                        if (list[std::size_t(j)].onClose) {
                            // Copied before the call: the handler may remove the tab, which would
                            // destroy the function stored in it while it is still running.
                            auto close = list[std::size_t(j)].onClose;
                            close();
                        } else {
                            m_controller.remove(j);
                        }
                        return;
                    }
                }
            };
            // The builder is tested when the press comes. The widget it returns is handed over to
            // the popup, which deletes it on closing.
            pill->onSecondaryPress = [this, key](QPoint at) {
                if (m_tabMenuBuilder) {
                    showRightMenu(m_instance, m_tabMenuBuilder(key, nullptr), at);
                }
            };
            // Copied before the decorator runs, so a decorator can override it for a single pill.
            // A value set on the strip later reaches the pills at the next rebuild.
            pill->setProperty("selectedBorderColor", property("selectedBorderColor"));
            if (m_tabDecorator) {
                m_tabDecorator(*pill);
            }
            m_rowLayout->insertWidget(m_rowLayout->count() - 1, pill);
            // Shown now, not on the layout's queued show: a rebuild paints at once.
            pill->show();
        }
    }
    m_scroll->setItemCount(m_controller.length());
    m_row->adjustSize();
    trackVisibility();
}

// Rebuilds at once, because the decorator is applied only while pills are created and those
// already in the row would miss it.
void TabStrip::setTabDecorator(TabDecorator decorator)
{
    m_tabDecorator = std::move(decorator);
    rebuild();
}

void TabStrip::retranslate()
{
    for (auto* pill : pills()) {
        pill->retranslate();
    }
}

// Keeps m_hiddenKeys in step with the scroll position. A pill 100 wide at x 300 in a view that
// ends at 340 shows 40 of its pixels, a fraction of 0.4, which is compared with
// kTabVisibleFraction. A pill not yet laid out, with width 0, counts as hidden.
void TabStrip::trackVisibility()
{
    const auto before = m_hiddenKeys;
    const QRect view(QPoint(horizontalScrollBar()->value(), 0), viewport()->size());
    for (auto* pill : pills()) {
        const QRect g = pill->geometry();
        const double visible = g.width() > 0 ? double(g.intersected(view).width()) / g.width() : 0;
        auto it = std::find(m_hiddenKeys.begin(), m_hiddenKeys.end(), pill->key());
        if (visible >= kTabVisibleFraction) {
            if (it != m_hiddenKeys.end()) {
                m_hiddenKeys.erase(it);
            }
        } else if (it == m_hiddenKeys.end()) {
            m_hiddenKeys.push_back(pill->key());
        }
    }
    const auto& tabs = m_controller.state().tabs;
    // Drops keys of tabs that were closed while hidden; they no longer have a pill, so the loop
    // above cannot reach them.
    std::erase_if(m_hiddenKeys, [&](const std::string& key) {
        return std::none_of(tabs.begin(), tabs.end(), [&](const TabInfo& t) { return t.key == key; });
    });
    // Listeners are told only of a real change, as this method runs at every step of a scroll
    // animation.
    if (m_hiddenKeys != before && onHiddenChanged) {
        onHiddenChanged();
    }
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // The filter sees the event before the row does, so the pills still have their old places.
        // Posting puts the measurement after the layout has run, and the guard covers a strip
        // destroyed in the meantime.
        m_instance.scheduler().post([guard = QPointer<TabStrip>(this)] {
            if (guard) {
                guard->trackVisibility();
            }
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

void TabStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    trackVisibility();
}

void TabStrip::wheelEvent(QWheelEvent* event)
{
    // Qt gives the angle in eighths of a degree, so a usual notch of 120 becomes 15.
    scrollByWheel(event->angleDelta().y() / 8.0);
    event->accept();
}

void TabStrip::scrollByWheel(double deltaY)
{
    if (horizontalScrollBar()->maximum() <= 0) {
        return;
    }
    // The timer uses the delta of its own event; deltas are not added up. The scroll position is
    // read when it fires: from 100, a delta of 15 gives 100 + 2.5 * 15 = 137.5.
    m_wheelDebounce = m_instance.scheduler().singleShot(kWheelDebounceMs, [this, deltaY] {
        scrollAnimated(horizontalScrollBar()->value() + 2.5 * deltaY, kWheelScrollMs);
    });
}

// Serves both the wheel and the controller's animateTo(). The target is clamped to the scroll
// range, so callers may overshoot. The start is read once and every step is computed from it, so
// rounding does not build up: from 100 to 137.5, halfway gives 118.75, set as 118.
void TabStrip::scrollAnimated(double to, std::int64_t durationMs)
{
    auto* bar = horizontalScrollBar();
    const double from = bar->value();
    const double target = std::clamp(to, 0.0, double(bar->maximum()));
    m_scrollAnimation =
        std::make_unique<ScheduledAnimation>(m_instance.scheduler(), durationMs, QEasingCurve::InOutQuad);
    m_scrollAnimation->onValue([bar, from, target](double t) { bar->setValue(int(from + (target - from) * t)); });
    m_scrollAnimation->forward();
}

WindowActionPanel::WindowActionPanel(UiInstance& instance, DesktopTabController& controller, const TabStrip* strip,
                                     TabLabelGetter labelGetter, QWidget* tail, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(controller)
    , m_strip(strip)
    , m_labelGetter(std::move(labelGetter))
{
    setObjectName("windowActionPanel");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_dropDown = new ActionIcon(
        instance, icons::kArrowDropDown, [this] { openDropDown(); }, 12, 27, {}, false, this);
    m_dropDown->setObjectName("tabDropDown");
    // Remembers where the press landed; openDropDown() opens the menu at that point.
    m_dropDown->onTapDown = [this](QPoint at) { m_lastTapDown = at; };
    row->addWidget(m_dropDown);
    if (tail) {
        tail->setParent(this);
        row->addWidget(tail);
    }
    // The strip connected to the same signal in its constructor, before this panel existed. Qt
    // calls slots in connection order, so the strip has updated its hidden keys by the time
    // refresh() reads them.
    connect(&controller.changes, &RxBase::changed, this, [this] { refresh(); });
    refresh();
}

// Goes through the tabs in their own order, not in the order they became hidden, and numbers them
// by their place in the full list: with three tabs and only the second hidden, the single entry
// starts with "2. ". Without a strip nothing counts as hidden and the list is empty.
std::vector<WindowActionPanel::Item> WindowActionPanel::dropDownItems() const
{
    std::vector<Item> items;
    const auto& hidden = m_strip ? m_strip->hiddenKeys() : std::vector<std::string>{};
    const auto& tabs = m_controller.state().tabs;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (std::find(hidden.begin(), hidden.end(), tabs[i].key) == hidden.end()) {
            continue;
        }
        const std::string label = m_labelGetter ? m_labelGetter(tabs[i].key) : tabs[i].label;
        items.push_back({tabs[i].key, std::to_string(i + 1) + ". " + label, bool(tabs[i].onClose)});
    }
    return items;
}

// The button needs a window type from the list, more than one tab and at least one hidden tab. It
// is run here on controller changes; when only the hidden set changes, as on scrolling, it needs a
// call of its own, for which the strip has onHiddenChanged.
void WindowActionPanel::refresh()
{
    static const DesktopTabType kWithDropDown[] = {DesktopTabType::remoteScreen, DesktopTabType::fileTransfer,
                                                   DesktopTabType::viewCamera, DesktopTabType::portForward,
                                                   DesktopTabType::cm};
    const bool kindHasIt = std::find(std::begin(kWithDropDown), std::end(kWithDropDown), m_controller.tabType()) !=
                           std::end(kWithDropDown);
    m_dropDown->setVisible(m_controller.length() > 1 && kindHasIt && !dropDownItems().empty());
}

// The menu is built afresh each time and deletes itself on close. Its entries hold keys, not
// indexes, so they still find the right tab if the list changes while the menu is open.
void WindowActionPanel::openDropDown()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("tabDropDownMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& item : dropDownItems()) {
        auto* action = new QWidgetAction(menu);
        auto* row = new QWidget(menu);
        row->setFixedHeight(32);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 6, 0);
        auto* text = new QLabel(qs(item.text), row);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text, 1);
        const std::string key = item.key;
        if (item.closable) {
            auto* close = new ActionIcon(
                m_instance, icons::kClose,
                [this, key, menu] {
                    for (const auto& tab : m_controller.state().tabs) {
                        if (tab.key == key && tab.onClose) {
                            // Copied for the same reason as in the strip's close handler. The menu
                            // closes first, so the handler does not run beneath an open popup; its
                            // deletion is deferred, so this button and its lambda last until the
                            // handler returns.
                            auto onClose = tab.onClose;
                            menu->close();
                            onClose();
                            return;
                        }
                    }
                },
                14, 20, {}, true, row);
            close->setObjectName("dropDownClose");
            layout->addWidget(close);
        }
        action->setDefaultWidget(row);
        connect(action, &QAction::triggered, this, [this, key] { m_controller.jumpToByKey(key); });
        menu->addAction(action);
    }
    menu->popup(m_lastTapDown);
}

// Takes ownership of content, which must not be null: it becomes a child of the popup and is
// deleted with it. The returned pointer is valid only until the popup closes, so a caller that
// keeps it should use a QPointer.
QWidget* showRightMenu(UiInstance& instance, QWidget* content, QPoint globalPos)
{
    auto& state = instance.registry().permanent<RightMenuState>();
    if (state.menu) {
        state.menu->close();
    }
    auto* popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName("rightMenu");
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(popup);
    layout->addWidget(content);
    // Sizes the popup before the move, which needs its height: with the pointer at 500, 400 and a
    // height of 120, the top left corner goes to 500, 280.
    popup->adjustSize();
    // Opens to the right and upwards of the pointer.
    popup->move(globalPos - QPoint(0, popup->height()));
    popup->show();
    state.menu = popup;
    QPointer<QWidget> guard(popup);
    // Closes a menu left open for 300 seconds. The guard refers to this popup, not to state.menu,
    // so the timer cannot close a newer one.
    state.timer = instance.scheduler().singleShot(300'000, [guard] {
        if (guard) {
            guard->close();
        }
    });
    return popup;
}

} // namespace ui
