/*
 * Builds the home page's cards, rows and buttons as plain widgets that paint their own backgrounds
 * and leave texts and spacing to Qt layouts. Rounded backgrounds go through one fill helper, with
 * corner radii chosen by a row's place in its list. Callers pass actions as functions, which the
 * widgets keep and run on a click. One-line texts use a label that keeps the full string and shows
 * as much as fits, so rows can narrow without losing it.
 */
#include "home_panels.h"

#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {
namespace {

void setPixelFont(QWidget& widget, int pixels, bool bold = false)
{
    QFont font = widget.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget.setFont(font);
}

void setTextColor(QLabel& label, const QColor& color)
{
    // The palette is copied and changed, so the label's other colour roles stay as they were.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// A flat round icon button drawing its glyph, used for the row's close button.
class GlyphButton : public QAbstractButton
{
public:
    GlyphButton(UiInstance& instance, char32_t icon, int size, QWidget* parent)
        : QAbstractButton(parent)
        , m_instance(instance)
        , m_icon(icon)
        , m_size(size)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
        // With this attribute Qt repaints the button when the pointer enters or leaves, which
        // keeps the underMouse() test in paintEvent current.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& scheme = homeScheme(m_instance);
        if (underMouse()) {
            QColor hover = scheme.onSurface;
            // The alpha is set on a copy, since the scheme is shared and const; at 8% the disc
            // only tints what lies behind it.
            hover.setAlphaF(0.08);
            painter.setBrush(hover);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(rect());
        }
        if (auto font = IconGlyph::font(m_size)) {
            painter.setFont(*font);
            painter.setPen(scheme.onSurfaceVariant);
            painter.drawText(rect(), Qt::AlignCenter, IconGlyph::text(m_icon));
        }
    }

private:
    UiInstance& m_instance;
    char32_t m_icon;
    int m_size;
};

} // namespace

QLabel* plainTextLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a text containing tags could otherwise be rendered
    // as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QColor varnoItemColor(const ColorScheme& scheme)
{
    const QColor& preferred =
        scheme.brightness == Brightness::dark ? scheme.surfaceContainerHigh : scheme.surfaceContainerLowest;
    return orElse(preferred, scheme.surface);
}

SegmentRadius varnoSegmentRadius(int index, int count)
{
    // For three items the top and bottom radii are 12/4, 4/4 and 4/12. A single item is both first
    // and last, so it gets 12 on all corners.
    const double top = index == 0 ? 12 : 4;
    const double bottom = index == count - 1 ? 12 : 4;
    return {top, top, bottom, bottom};
}

const ColorScheme& homeScheme(UiInstance& instance)
{
    return MyTheme::current(instance).scheme;
}

void fillRounded(QPainter& painter, const QRectF& r, const SegmentRadius& radius, const QColor& color)
{
    // The outline runs clockwise from the top edge. Each corner is a quadratic curve whose control
    // point is the rectangle's own corner, so a radius of 0 gives a square corner. Radii are not
    // clamped: two that share a side must together fit its length.
    QPainterPath path;
    path.moveTo(r.left() + radius.topLeft, r.top());
    path.lineTo(r.right() - radius.topRight, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius.topRight);
    path.lineTo(r.right(), r.bottom() - radius.bottomRight);
    path.quadTo(r.right(), r.bottom(), r.right() - radius.bottomRight, r.bottom());
    path.lineTo(r.left() + radius.bottomLeft, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - radius.bottomLeft);
    path.lineTo(r.left(), r.top() + radius.topLeft);
    path.quadTo(r.left(), r.top(), r.left() + radius.topLeft, r.top());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
}

VarnoPanelAction::VarnoPanelAction(UiInstance& instance, char32_t icon, const QString& tooltip,
                                   std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_instance(instance)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    // A virtual call in a constructor resolves to this class's own sizeHint(), so the button is
    // fixed at 40 x 40 whatever a subclass overrides.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        // An empty std::function throws when called, so a button without an action ignores the
        // click.
        if (onPressed) {
            onPressed();
        }
    });
}

void VarnoPanelAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = homeScheme(m_instance);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.secondaryContainer);
    painter.drawEllipse(rect());
    if (auto font = IconGlyph::font(20)) {
        painter.setFont(*font);
        painter.setPen(scheme.onSecondaryContainer);
        painter.drawText(rect(), Qt::AlignCenter, IconGlyph::text(m_icon));
    }
}

VarnoPanel::VarnoPanel(UiInstance& instance, const QString& title, std::optional<QString> subtitle,
                       VarnoPanelAction* action, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("varnoPanel");
    const auto& scheme = homeScheme(instance);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(8);
    auto* header = new QWidget(this);
    header->setMinimumHeight(kHeaderMinHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new ElidedLabel(title, header);
    titleLabel->setObjectName("panelTitle");
    setPixelFont(*titleLabel, 16, true);
    setTextColor(*titleLabel, scheme.onSurface);
    texts->addWidget(titleLabel);
    if (subtitle) {
        auto* sub = new ElidedLabel(*subtitle, header);
        sub->setObjectName("panelSubtitle");
        setPixelFont(*sub, 13);
        setTextColor(*sub, scheme.onSurfaceVariant);
        texts->addWidget(sub);
    }
    // With a subtitle the header centres its texts; a bare title sits at the top.
    row->addLayout(texts, 1);
    // The alignment can be set only after the layout has been added to the row, because Qt looks
    // it up among the row's items.
    row->setAlignment(texts, subtitle ? Qt::AlignVCenter : Qt::AlignTop);
    if (action) {
        // The panel takes over the action: as the header's child it is destroyed with it. A null
        // action leaves the texts the full width.
        action->setParent(header);
        row->addWidget(action, 0, subtitle ? Qt::AlignVCenter : Qt::AlignTop);
    }
    layout->addWidget(header);
    if (child) {
        child->setParent(this);
        // The stretch of 1 gives the child the height left under the header.
        layout->addWidget(child, 1);
    }
}

void VarnoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRounded(painter, rect(), {16, 16, 16, 16}, homeScheme(m_instance).surfaceContainerLow);
}

Leading::Leading(QColor background, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_background(std::move(background))
{
    setFixedSize(40, 40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        // Adding the child to an installed layout also makes it this widget's child, so a glyph
        // created without a parent is owned from here on.
        layout->addWidget(child, 0, Qt::AlignCenter);
    }
}

void Leading::setBackground(QColor background)
{
    m_background = std::move(background);
    update();
}

void Leading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(rect());
}

VarnoStatusRow::VarnoStatusRow(UiInstance& instance, char32_t icon, const QString& text, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_onTap(std::move(onTap))
{
    setObjectName("varnoStatusRow");
    // The badge needs 40 plus margins of 8 + 8, which is 56, so this minimum sets the height when
    // the text is short.
    setMinimumHeight(64);
    // Without a tap handler the row keeps the normal cursor and does not look clickable.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    }
    const auto& scheme = homeScheme(instance);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    auto* glyph = IconGlyph::label(icon, 20, scheme.onSecondaryContainer);
    layout->addWidget(new Leading(scheme.secondaryContainer, glyph, this));
    m_text = new ElidedLabel(text, this);
    m_text->setObjectName("statusText");
    setPixelFont(*m_text, 14);
    setTextColor(*m_text, scheme.onSurface);
    layout->addWidget(m_text, 1);
}

void VarnoStatusRow::setText(const QString& text)
{
    // The cast relies on the constructor, which stores an ElidedLabel in m_text. Going through
    // setFullText keeps the stored string and the shown one in step; a plain setText would be
    // undone at the next resize.
    static_cast<ElidedLabel*>(m_text)->setFullText(text);
}

QString VarnoStatusRow::text() const
{
    // Returns the whole text, even when the label shows a shortened one.
    return static_cast<ElidedLabel*>(m_text)->fullText();
}

void VarnoStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRounded(painter, rect(), kAllRound12, varnoItemColor(homeScheme(m_instance)));
}

void VarnoStatusRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The tap counts on release, so sliding off the row before letting go cancels it, as with a
    // normal button.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
    }
}

VarnoAccountRow::VarnoAccountRow(UiInstance& instance, const QString& text, SegmentRadius radius,
                                 const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_radius(radius)
{
    setObjectName("varnoAccountRow");
    // The close button with its margins takes 36 + 4 + 4 = 44, less than this minimum.
    setMinimumHeight(56);
    const auto& scheme = homeScheme(instance);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 4, 4);
    layout->setSpacing(12);
    layout->addWidget(IconGlyph::label(icons::kPerson, 32, scheme.onSurfaceVariant, this));
    auto* label = new ElidedLabel(text, this);
    setPixelFont(*label, 14);
    setTextColor(*label, scheme.onSurface);
    layout->addWidget(label, 1);
    m_close = new GlyphButton(instance, icons::kClose, 20, this);
    m_close->setObjectName("accountRowClose");
    m_close->setToolTip(tooltip);
    // The row is the connection's context object, so the handler is dropped when the row is
    // destroyed.
    connect(m_close, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        }
    });
    layout->addWidget(m_close);
}

void VarnoAccountRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRounded(painter, rect(), m_radius, varnoItemColor(homeScheme(m_instance)));
}

VarnoSegmentedList::VarnoSegmentedList(int count, const ItemBuilder& builder, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < count; ++i) {
        // The radius follows from the index and the full count, not from the rows added so far. A
        // null from the builder adds no row and does not change its neighbours' corners.
        if (auto* item = builder(i, varnoSegmentRadius(i, count))) {
            layout->addWidget(item);
        }
    }
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
    , m_full(text)
{
    // Peer names and server texts are shown as they are, never as rich text.
    setTextFormat(Qt::PlainText);
    setToolTip({});
    elide();
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    // A new text may come without any resize, so it has to be shortened here as well.
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the label below its text. With QLabel's own minimum the
    // row could not get narrower than the text shown, and there would be nothing to shorten.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The widget already has its new width when the event arrives, so the text is cut to the new
    // size.
    elide();
}

void ElidedLabel::elide()
{
    // A width of 0 counts as no limit, which keeps the text whole until the label has a real size.
    const int width = this->width() > 0 ? this->width() : QWIDGETSIZE_MAX;
    // Cutting starts from m_full and not from the text on display, so characters dropped at a
    // narrow width return when the label widens.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width));
}

} // namespace ui
