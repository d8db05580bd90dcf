/*
 * Draws the toolbar's fixed-size icon buttons and runs what a click on them starts. A shared base
 * makes the pixmap once at construction, translates the tooltip again on a language change and
 * paints a rounded background whose colour depends on hover. One kind passes a click to a handler.
 * The other pops up a menu whose entries are fetched from the owner each time it is about to show,
 * and again, through the scheduler, when the owner asks.
 */
#include "icon_menu_button.h"

#include "toolbar_theme.h"

#include <translate_options.h>

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace ui {

namespace {

constexpr QSize kIconSize{32, 32};

} // namespace

QPixmap toolbarIconPixmap(const ToolbarIcon& icon)
{
    if (!icon.icon.isNull()) {
        // A picture of its own size (a wide miniature, say) keeps it; a scalable icon is drawn at 32 x 32.
        const auto sizes = icon.icon.availableSizes();
        return icon.icon.pixmap(sizes.isEmpty() ? kIconSize : sizes.constLast());
    }
    // With neither source the pixmap is null, and paintEvent then draws the background alone.
    return icon.svg.isEmpty() ? QPixmap() : toolbarSvgIcon(icon.svg);
}

ToolbarIconButtonBase::ToolbarIconButtonBase(UiInstance& instance, const ToolbarIcon& icon, const std::string& tooltip,
                                             int width, int horizontalMargin, int verticalMargin, QWidget* parent)
    : QAbstractButton(parent)
    , m_instance(instance)
    , m_tooltip(tooltip)
    , m_icon(toolbarIconPixmap(icon))
    , m_width(width)
    , m_horizontalMargin(horizontalMargin)
    , m_verticalMargin(verticalMargin)
{
    translateTooltip();
    setStyleSheet(ToolbarTheme::defaultMenuButtonStyle());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A 32 wide button with margins 2 and 6 becomes 36 x 44. During construction the virtual call
    // reaches this class's sizeHint, so a subclass's override would not count here.
    setFixedSize(sizeHint());
}

// m_tooltip stays the untranslated key, so the lookup can be repeated after each language change.
// The button sets no text, so the tooltip also serves as its accessible name.
void ToolbarIconButtonBase::translateTooltip()
{
    const QString shown = QString::fromStdString(translate(m_instance, m_tooltip));
    setToolTip(shown);
    setAccessibleName(shown);
}

void ToolbarIconButtonBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        translateTooltip();
    }
    QAbstractButton::changeEvent(event);
}

QSize ToolbarIconButtonBase::sizeHint() const
{
    return {m_width + 2 * m_horizontalMargin, kHeight + 2 * m_verticalMargin};
}

void ToolbarIconButtonBase::setColors(QColor color, QColor hoverColor)
{
    m_color = std::move(color);
    m_hoverColor = std::move(hoverColor);
    update();
}

void ToolbarIconButtonBase::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarIconButtonBase::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToolbarIconButtonBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins belong to the widget and so take hover and clicks, but nothing is painted in
    // them.
    const QRectF box(m_horizontalMargin, m_verticalMargin, m_width, kHeight);
    QPainterPath background;
    background.addRoundedRect(box, ToolbarTheme::kButtonRadius, ToolbarTheme::kButtonRadius);
    painter.fillPath(background, m_hover ? m_hoverColor : m_color);
    if (!m_icon.isNull()) {
        // boundedTo shrinks but never enlarges, so a 16 x 16 picture stays that size, centred. The
        // target is in logical units and the source rectangle in device pixels: a 64 px pixmap at
        // ratio 2 is drawn 32 wide.
        const QSizeF size = QSizeF(m_icon.deviceIndependentSize()).boundedTo(box.size());
        painter.drawPixmap(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_icon,
                           QRectF(m_icon.rect()));
    }
}

IconMenuButton::IconMenuButton(UiInstance& instance, Options options, QWidget* parent)
    : ToolbarIconButtonBase(instance, options.icon, options.tooltip, options.width, options.horizontalMargin,
                            options.verticalMargin, parent)
{
    setObjectName("iconMenuButton");
    setColors(options.color, options.hoverColor);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(options.onPressed)] {
        // Without a handler the button stays enabled and a click does nothing.
        if (onPressed) {
            onPressed();
        }
    });
}

IconSubmenuButton::IconSubmenuButton(UiInstance& instance, FFI& ffi, ChildrenGetter menuChildrenGetter, Options options,
                                     QWidget* parent)
    : ToolbarIconButtonBase(instance, options.icon, options.tooltip, options.width, 2, 6, parent)
    , m_ffi(ffi)
    , m_menuChildrenGetter(std::move(menuChildrenGetter))
    , m_menu(new QMenu(this))
{
    setObjectName("iconSubmenuButton");
    setColors(ToolbarTheme::blue(), ToolbarTheme::blue());
    m_menu->setObjectName("toolbarMenu");
    m_menu->setStyleSheet(options.menuStyle.isEmpty() ? ToolbarTheme::defaultMenuStyle(instance) : options.menuStyle);
    // The signal comes before the menu appears, so the entries are in place when it is shown.
    connect(m_menu, &QMenu::aboutToShow, this, &IconSubmenuButton::rebuild);
    connect(this, &QAbstractButton::clicked, this, &IconSubmenuButton::openMenu);
}

void IconSubmenuButton::openMenu()
{
    // height() includes the lower margin, so the menu opens 6 px below the painted background.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void IconSubmenuButton::rebuild()
{
    // The owner's ask comes from inside an entry's own handler: the rebuild waits for it to end.
    // It may come after the button is gone (an answer the owner awaited): it reads nothing of the button then.
    auto ask = [&instance = m_instance, guard = QPointer<IconSubmenuButton>(this)] {
        instance.scheduler().post([guard] {
            // Tested when the task runs, not when it is posted, as the button may be deleted in
            // between. Two asks post two rebuilds.
            if (guard) {
                guard->rebuild();
            }
        });
    };
    // Openings and asks both end here, so the getter must be callable many times and gets a fresh
    // ask each time.
    fillToolbarMenu(*m_menu, m_ffi, m_menuChildrenGetter(ask));
}

} // namespace ui
