/*
 * Turns one tag name into a clickable chip that works out its colours and size from the name, the
 * theme and a chosen list owned elsewhere. The chip keeps no selected state of its own: each paint
 * asks the list again, so a change in the list needs only a repaint. A press records where the
 * menu would open and may start the long-press timer; the timer marks the press as used up, and
 * the click that follows the release is then dropped. The size hint and the painting share the
 * same margin, padding and dot constants and must change together.
 */
#include "address_book_tag.h"

#include "text_helpers.h"
#include "theme.h"
#include "translate_options.h"

#include <ffi.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace ui {

AddressBookTag::AddressBookTag(UiInstance& instance, std::string name, RxList<std::string>& chosen,
                               std::function<void()> onTap, QWidget* parent)
    : QPushButton(parent)
    , m_instance(instance)
    , m_name(std::move(name))
    , m_chosen(&chosen)
{
    setObjectName(QString::fromStdString("addressBookTag:" + m_name));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    // Only the shown label is translated. m_name stays raw, because the chosen list and the colour
    // lookup are keyed by it.
    m_label = isUntagged() ? QString::fromStdString(translate(instance, m_name)) : QString::fromStdString(m_name);
    // Tag names come from the server: escaped, a tooltip never renders them as markup.
    setToolTip(m_label.toHtmlEscaped());
    FFI* root = globalFFI(instance);
    // Read once, at construction: a chip keeps this colour for life, so a recoloured tag needs a
    // new chip. Without the FFI root the colour is derived from the name alone.
    m_colour = root ? QColor::fromRgba(root->abModel.getCurrentAbTagColor(m_name))
                    : str2color2(QString::fromStdString(m_name));
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Set before the menu opens, so that a click delivered while the menu handler is still
        // running is dropped too.
        m_longPressed = true;
        openMenu();
    });
    connect(this, &QPushButton::clicked, this, [this, onTap = std::move(onTap)] {
        if (onTap && !m_longPressed) {
            onTap();
        }
    });
    // A repaint is enough: being chosen changes the colours but not the size.
    connect(&chosen, &RxBase::changed, this, qOverload<>(&QWidget::update));
}

bool AddressBookTag::isChosen() const
{
    // The pointer clears itself when the list is destroyed; the chip then counts as not chosen.
    if (!m_chosen) {
        return false;
    }
    const auto& names = m_chosen->get();
    return std::find(names.begin(), names.end(), m_name) != names.end();
}

bool AddressBookTag::isUntagged() const
{
    return m_name == kUntaggedTag;
}

void AddressBookTag::setMenuHandler(std::function<void(QPoint)> onMenu)
{
    // Dropping the handler here is enough to keep menus off this chip, since both the long press
    // and openMenu() test m_onMenu.
    m_onMenu = isUntagged() ? nullptr : std::move(onMenu);
}

QColor AddressBookTag::boxColour() const
{
    return isChosen() ? m_colour : MyTheme::current(m_instance).scheme.surface;
}

QColor AddressBookTag::dotColour() const
{
    // An invalid colour; paintEvent skips the dot for this chip and never uses it.
    if (isUntagged()) {
        return {};
    }
    return isChosen() ? QColor(Qt::white) : m_colour;
}

QColor AddressBookTag::labelColour() const
{
    return isChosen() ? QColor(Qt::white) : MyTheme::current(m_instance).scheme.onSurface;
}

QSize AddressBookTag::sizeHint() const
{
    // Applies a pending style sheet font first, otherwise the label would be measured in the wrong
    // one.
    ensurePolished();
    const QFontMetricsF metrics(font(), this);
    // Rounded up: a label one fraction of a pixel wider than its room would be elided.
    int width = 2 * (kMargin + kPaddingX) + int(std::ceil(metrics.horizontalAdvance(m_label))) + 1;
    // With a label 40.3 pixels wide the width is 20 + 41 + 1 = 62, and the dot with its gap makes
    // it 74.
    if (!isUntagged()) {
        width += kDot + kDotGap;
    }
    return {width, 2 * (kMargin + kPaddingY) + std::max(int(std::ceil(metrics.height())), kDot)};
}

QSize AddressBookTag::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Room for the margins, padding and dot is 20 + 12 = 32 pixels; the label may be elided away.
    // The min() keeps a very short chip from asking for more than its own size hint.
    return {std::min(hint.width(), 2 * (kMargin + kPaddingX) + kDot + kDotGap), hint.height()};
}

void AddressBookTag::changeEvent(QEvent* event)
{
    // The window's style sheet may set another font once the chip is in it: the size follows.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    }
    QPushButton::changeEvent(event);
}

void AddressBookTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxColour());
    painter.drawRoundedRect(box, kRadius, kRadius);
    QRect content = box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    if (!isUntagged()) {
        painter.setBrush(dotColour());
        // center() rounds down, which the + 1 makes up for: in a content box 16 high starting at 0
        // it gives 7, so the dot covers rows 4 to 11 with four free rows on either side.
        painter.drawEllipse(QRect(content.left(), content.center().y() - kDot / 2 + 1, kDot, kDot));
        content.setLeft(content.left() + kDot + kDotGap);
    }
    painter.setPen(labelColour());
    painter.setFont(font());
    const QString shown = painter.fontMetrics().elidedText(m_label, Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void AddressBookTag::mousePressEvent(QMouseEvent* event)
{
    m_anchor = event->globalPosition().toPoint();
    // Each press starts afresh, so a long press cancels only its own click.
    m_longPressed = false;
    if (m_onMenu && event->button() == Qt::LeftButton) {
        m_longPress.start();
    }
    QPushButton::mousePressEvent(event);
}

void AddressBookTag::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the base class emits clicked, so the timer cannot fire while the tap handler
    // runs.
    m_longPress.stop();
    QPushButton::mouseReleaseEvent(event);
}

void AddressBookTag::contextMenuEvent(QContextMenuEvent* event)
{
    m_anchor = event->globalPos();
    openMenu();
}

void AddressBookTag::openMenu()
{
    if (m_onMenu) {
        m_onMenu(m_anchor);
    }
}

} // namespace ui
