/*
 * Shows widgets as a popup menu beside an anchor and lets a coroutine wait for its close. showMenu
 * makes a PopupMenuWindow, which wraps the items in a scrolling PopupMenu card, places it on the
 * screen and paints its shadow. Item clicks, Escape and loss of activation lead through dismiss()
 * to finish(), which does its work once, emits closed() and schedules the deletion. closed() marks
 * the shared MenuClose and posts the resumption, so the waiting task is not resumed inside the
 * closing event.
 */
#include "popup_menu.h"

#include "popup_placement.h"

#include <theme.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <coroutine>

namespace ui {

namespace {

// The theme's popup-menu elevation, taken when the caller names none.
constexpr int kThemeElevation = 3;

const ColorScheme& schemeOf(UiInstance& instance)
{
    return MyTheme::current(instance).scheme;
}

} // namespace

QFont popupMenuFont()
{
    QFont font = TextTheme::product().labelLarge;
    font.setWeight(QFont::Medium);
    return font;
}

// Returns true when a visible menu was told to close, so callers can skip their callbacks
// otherwise. Null, a widget in another kind of window and a menu already hidden give false. The
// window's deletion is only scheduled, so `from` is still valid on return.
bool closeEnclosingMenu(QWidget* from)
{
    auto* menu = from ? qobject_cast<PopupMenuWindow*>(from->window()) : nullptr;
    if (!menu || !menu->isVisible()) {
        return false;
    }
    menu->dismiss();
    return true;
}

PopupMenuItem::PopupMenuItem(UiInstance& instance, QWidget* child, Options options)
    : m_onTap(std::move(options.onTap))
{
    setObjectName("popupMenuItem");
    setFont(popupMenuFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, schemeOf(instance).onSurface);
    setPalette(palette);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(options.padding.value_or(kDefaultPadding));
    box->setSpacing(0);
    box->addWidget(child, 0, Qt::AlignLeading | Qt::AlignVCenter);
    box->addStretch(1);
    // Repainted as the pointer comes and goes, for the hover tint.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(options.height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Taken once: the child must have its name by now, and later changes are not followed.
    setAccessibleName(child->accessibleName());
    // onTap runs while the menu is still open, unlike the action of a dismissing entry, which runs
    // after the close.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
        closeEnclosingMenu(this);
    });
}

void PopupMenuItem::paintEvent(QPaintEvent*)
{
    // Only the hover tint is drawn here, as the child paints the content. ButtonText holds the
    // scheme's onSurface, set in the constructor.
    if (underMouse() && isEnabled()) {
        QPainter painter(this);
        QColor hover = palette().color(QPalette::ButtonText);
        hover.setAlphaF(0.08f);
        painter.fillRect(rect(), hover);
    }
}

PopupMenuDivider::PopupMenuDivider(UiInstance& instance, int height)
    : m_color(MyTheme::color(instance).divider)
{
    setObjectName("popupMenuDivider");
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PopupMenuDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // For a height of 3, 3 / 2 puts the line on row 1, the middle of rows 0 to 2.
    painter.fillRect(QRect(0, height() / 2, width(), 1), m_color);
}

PopupMenu::PopupMenu(UiInstance& instance, PopupMenuItems items, QWidget* parent)
    : QFrame(parent)
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_background(schemeOf(instance).surfaceContainer)
    , m_outline(schemeOf(instance).outlineVariant)
{
    setObjectName("popupMenuCard");
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    list->setSpacing(0);
    // Ties the list's minimum size to its layout, so a viewport that is too low scrolls the list
    // instead of squeezing the items.
    list->setSizeConstraint(QLayout::SetMinAndMaxSize);
    for (auto& item : items) {
        // Noted before release() empties the unique_ptr; after that the list widget owns the item.
        m_items.emplace_back(item.get());
        list->addWidget(item.release());
    }
    m_scroll->setObjectName("popupMenuScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_list);
    // The card paints the background; setWidget turned the list's own filling on.
    m_list->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet("QScrollArea { background: transparent; }");
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_scroll);
    // The natural size for now; PopupMenuWindow::open fits the card again once it knows the
    // screen.
    fitWithin(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

std::vector<QSize> PopupMenu::itemSizes() const
{
    std::vector<QSize> sizes;
    for (const auto& item : m_items) {
        sizes.push_back(item ? item->size() : QSize());
    }
    return sizes;
}

QSize PopupMenu::contentSize() const
{
    return m_list->layout()->sizeHint();
}

void PopupMenu::fitWithin(const QSize& limit)
{
    // Measured with the fonts and margins the window's style sheet gives the items.
    ensurePolished();
    m_list->layout()->activate();
    QSize size = contentSize();
    if (size.height() > limit.height()) {
        // The scroll bar takes its width beside the items instead of over them.
        size.rwidth() += m_scroll->verticalScrollBar()->sizeHint().width();
    }
    // Content of 200 x 500 under a limit of 300 x 400, with a scroll bar 15 wide, grows to 215 x
    // 500 and is then cut to 215 x 400.
    setFixedSize(size.boundedTo(limit));
}

void PopupMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the whole 1 px outline inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(card, m_background);
    painter.setPen(QPen(m_outline, 1));
    painter.drawPath(card);
}

PopupMenuWindow::PopupMenuWindow(UiInstance& instance, QWidget& context, PopupMenuItems items,
                                 std::optional<int> elevation)
    : QWidget(context.window(), Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_menu(new PopupMenu(instance, std::move(items), this))
    , m_context(context.window())
    , m_shadow(elevation.value_or(kThemeElevation))
{
    setObjectName("popupMenu");
    // A window takes no palette or font from its parent: the menu shows the window's theme.
    setPalette(m_context->palette());
    setFont(m_context->font());
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(context.layoutDirection());
    m_context->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            dismiss();
        }
    });
}

void PopupMenuWindow::open(const QRect& anchor)
{
    QScreen* screen = m_context ? m_context->screen() : QGuiApplication::primaryScreen();
    const QRect overlay = screen->geometry();
    const QRect available = screen->availableGeometry();
    // The strips of the screen that are not available to windows. For 1920 x 1080 at the origin
    // with the available area starting at y = 30 and reaching the bottom, the top is 30 and the
    // rest 0.
    const QMargins padding(available.left() - overlay.left(), available.top() - overlay.top(),
                           overlay.right() - available.right(), overlay.bottom() - available.bottom());
    m_menu->fitWithin(popupMaxSize(overlay.size(), padding.toMarginsF()).toSize());
    // The anchor is in global coordinates but popupPosition works relative to the screen, so the
    // screen's origin is taken off here and added back in the move below. The card must be fitted
    // first, as its size goes in too.
    const QPointF at =
        popupPosition(QRectF(anchor.translated(-overlay.topLeft())), QSizeF(m_menu->size()), QSizeF(overlay.size()),
                      padding.toMarginsF(), {}, layoutDirection() == Qt::RightToLeft);
    // The window reaches past the card by the shadow's width; the card itself sits at `at`.
    const QMargins shadow(m_shadow, m_shadow, m_shadow, m_shadow);
    m_menu->move(shadow.left(), shadow.top());
    setFixedSize(m_menu->size().grownBy(shadow));
    // With a shadow of 3 and the card due at (120, 114) on a screen at the origin, the window goes
    // to (117, 111) and the card, at (3, 3) inside it, lands in place.
    move(overlay.topLeft() + at.toPoint() - QPoint(shadow.left(), shadow.top()));
    show();
    setFocus(Qt::PopupFocusReason);
}

void PopupMenuWindow::dismiss()
{
    if (!m_finished) {
        close();
    }
}

void PopupMenuWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// close() sends this event and then hides the window, so finish() is called again from hideEvent
// and returns at its guard. hideEvent covers a hide that did not come through close().
void PopupMenuWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    finish();
}

void PopupMenuWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    finish();
}

bool PopupMenuWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_context && event->type() == QEvent::WindowDeactivate) {
        dismiss();
    }
    return QWidget::eventFilter(watched, event);
}

void PopupMenuWindow::paintEvent(QPaintEvent*)
{
    // A soft shadow in rings that fade outwards, a little lower than the card.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_menu->geometry()).translated(0, m_shadow / 4.0);
    for (int ring = m_shadow; ring > 0; --ring) {
        const double spread = ring;
        // The rings overlap, so the shadow darkens towards the card. For a shadow of 3 the alphas
        // are 3, 6 and 10 from the outermost ring inwards. A shadow of 0 draws no ring, so the
        // division is not reached.
        painter.setBrush(QColor(0, 0, 0, int(40.0 / (m_shadow + 1) * (m_shadow - ring + 1) / m_shadow)));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), PopupMenu::kCornerRadius + spread,
                                PopupMenu::kCornerRadius + spread);
    }
}

void PopupMenuWindow::finish()
{
    if (m_finished) {
        return;
    }
    // Set before closed() goes out, so a slot that calls dismiss() does not start closing again.
    m_finished = true;
    if (m_context) {
        m_context->removeEventFilter(this);
    }
    Q_EMIT closed();
    // finish() runs inside the window's own event handlers, so the object must outlast this call.
    deleteLater();
}

namespace {

// Shared by the menu window's closed() and the task that waits for it; the frame may go first.
struct MenuClose
{
    bool closed = false;
    std::coroutine_handle<> waiter;
};

class MenuCloseAwaiter
{
public:
    explicit MenuCloseAwaiter(std::shared_ptr<MenuClose> state)
        : m_state(std::move(state))
    {}
    // A copy's destructor would clear the handle of a task that is still waiting.
    MenuCloseAwaiter(const MenuCloseAwaiter&) = delete;
    MenuCloseAwaiter& operator=(const MenuCloseAwaiter&) = delete;
    // If the frame is destroyed while suspended, the function posted at the close finds no handle
    // and does not resume a dead frame.
    ~MenuCloseAwaiter() { m_state->waiter = {}; }

    bool await_ready() const noexcept { return m_state->closed; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_state->waiter = h; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<MenuClose> m_state;
};

// Yields std::nullopt whichever way the menu closed; a choice reaches the owner through the items'
// callbacks.
Task<std::optional<std::string>> waitForClose(std::shared_ptr<MenuClose> state)
{
    co_await MenuCloseAwaiter(std::move(state));
    co_return std::nullopt;
}

} // namespace

// A plain function, not a coroutine: the menu opens during the call, before the returned task is
// awaited, and dropping that task does not close it.
Task<std::optional<std::string>> showMenu(UiInstance& instance, QWidget& context, PopupMenuItems items,
                                          const QRect& anchor, std::optional<int> elevation)
{
    auto state = std::make_shared<MenuClose>();
    auto* window = new PopupMenuWindow(instance, context, std::move(items), elevation);
    // The waiting frame resumes in a task of its own, after the closing event is done with the menu.
    QObject::connect(window, &PopupMenuWindow::closed, [state, scheduler = &instance.scheduler()] {
        // Set at once rather than in the posted function, so a task that starts waiting in between
        // goes straight on instead of suspending.
        state->closed = true;
        scheduler->post([state] {
            // Emptied before resuming, so the handle is used at most once. The lambda's own share
            // of the state keeps it alive while the resumed frame and its awaiter end.
            if (auto waiter = std::exchange(state->waiter, {})) {
                waiter.resume();
            }
        });
    });
    window->open(anchor);
    return waitForClose(std::move(state));
}

} // namespace ui
