#include "approval_card.h"

#include "card_rules.h"
#include "card_surface.h"
#include "click_time.h"

#include <fire_core.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <palette_roles.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui::cm {
namespace {

constexpr int kColumnWidth = 320;
// Each side of a pill button's label.
constexpr int kPillPadding = 20;

// The wrapped title's height for a width: a layout pass asks it for the same width several times,
// and each answer lays the whole sentence out again. Kept while the text, font, margins and width
// stay. Its width is fixed, so both size hints are that width and its height there: QLabel would
// lay the sentence out three more times for them.
class WrappedTitle final : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return {maximumWidth(), heightForWidth(maximumWidth())}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    int heightForWidth(int width) const override
    {
        if (width != m_width || text() != m_text || font() != m_font || contentsMargins() != m_margins) {
            m_height = QLabel::heightForWidth(width);
            m_width = width;
            m_text = text();
            m_font = font();
            m_margins = contentsMargins();
        }
        return m_height;
    }

private:
    mutable int m_width = -1;
    mutable int m_height = 0;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
};

// A centred label of one line in a colour of its own, painted from a layout made once: it never
// wraps, so its minimum is its size hint (QLabel would measure it twice more), and its colour
// needs no sheet of its own (which the window's sheet would make it parse and polish per card).
class OneLineLabel final : public QLabel
{
public:
    OneLineLabel(const QString& text, QColor color, QWidget* parent)
        : QLabel(text, parent)
        , m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
    }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_laid.drawCentred(painter, contentsRect(), text(), font(), m_color);
    }

private:
    QColor m_color;
    LaidText m_laid;
};

// The card's icon: one glyph of the icon font in a fixed square, painted from a layout made once.
// A glyph label needs a sheet of its own (the window's names the text font for every widget),
// which is parsed and polished per card, and measures its glyph for each size hint.
class GlyphIcon final : public QWidget
{
public:
    GlyphIcon(char32_t codePoint, int size, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_font(IconGlyph::font(size))
        , m_glyph(IconGlyph::text(codePoint))
        , m_color(color)
    {
        setObjectName("iconGlyph");
        setFixedSize(size, size);
    }

    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_font) {
            QPainter painter(this);
            m_laid.drawCentred(painter, rect(), m_glyph, *m_font, m_color);
        }
    }

private:
    std::optional<QFont> m_font;
    QString m_glyph;
    QColor m_color;
    LaidText m_laid;
};

void refuse(UiInstance& instance, std::int32_t id)
{
    instance.spawn(fireCore(instance, "cmCloseConnection", [id](auto& core) { return core.cmCloseConnection(id); }),
                   "cmCloseConnection");
}

} // namespace

PillButton::PillButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    // As a push button lies in a row: it grows, never below its label.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    QFont label = font();
    label.setWeight(QFont::DemiBold);
    setFont(label);
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
}

bool PillButton::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    // The window's sheet marks the button see-through at each polish; it paints its whole rect,
    // so a countdown frame repaints it alone.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    return handled;
}

const QStaticText& LaidText::of(const QString& text, const QFont& font)
{
    if (!m_prepared || text != m_text || font != m_font) {
        m_prepared = true;
        m_text = text;
        m_font = font;
        m_laid.setTextFormat(Qt::PlainText);
        m_laid.setText(text);
        m_laid.prepare(QTransform(), font);
    }
    return m_laid;
}

void LaidText::drawCentred(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
                           const QColor& color)
{
    const QStaticText& laid = of(text, font);
    const QSizeF size = laid.size();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(
        QPointF(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), laid);
}

QSize PillButton::sizeHint() const
{
    const QSizeF text = m_label.of(this->text(), font()).size();
    return {int(std::ceil(text.width())) + 2 * kPillPadding, std::max(int(std::ceil(text.height())), minimumHeight())};
}

QPainterPath PillButton::stadium() const
{
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 2, area.height() / 2);
    return path;
}

void PillButton::drawLabel(QPainter& painter, const QColor& color)
{
    m_label.drawCentred(painter, rect(), text(), font(), color);
}

CountdownOutlinedButton::CountdownOutlinedButton(const QString& text, QWidget* parent)
    : PillButton(text, parent)
{
    setObjectName("denyButton");
}

void CountdownOutlinedButton::setFill(double fill)
{
    if (fill == m_fill) {
        return;
    }
    // Only the columns the bar's edge crossed change.
    const double low = std::min(fill, m_fill) * width(), high = std::max(fill, m_fill) * width();
    m_fill = fill;
    const int left = int(std::floor(low)) - 1;
    update(QRect(left, 0, int(std::ceil(high)) + 1 - left, height()).intersected(rect()));
}

void CountdownOutlinedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), roles::surfaceContainerHigh(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = stadium();
    if (m_fill > 0) {
        // The secondary container of the scheme: the accent, faded.
        QColor bar = QColor::fromRgba(0xAA2F628C);
        bar.setAlphaF(0.25f);
        painter.setClipRect(QRectF(0, 0, m_fill * width(), height()));
        painter.fillPath(path, bar);
        painter.setClipping(false);
    }
    painter.setPen(QPen(roles::outline(*this), 1));
    painter.drawPath(path);
    drawLabel(painter, roles::primary(*this));
}

void FilledPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), roles::surfaceContainerHigh(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(stadium(), QColor::fromRgb(0x2F628C));
    drawLabel(painter, Qt::white);
}

ApprovalCard::ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : CmCard(instance, kRadius, new CardSurface(kRadius), parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
    , m_deny(new CountdownOutlinedButton(QString::fromStdString(translate(instance, "Deny control")), child()))
    , m_allow(new FilledPillButton(QString::fromStdString(translate(instance, "Allow control")), child()))
    , m_countdown(instance.scheduler(), kCountdownMs)
{
    setObjectName("approvalCard");
    const Client* client = server.findClient(connId);
    const std::string name = client ? client->name : std::string();
    const std::string peerId = client ? client->peerId : std::string();

    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    column->addWidget(new GlyphIcon(icons::kCmWantsControl, 40, QColor::fromRgba(kAccent), child()), 0,
                      Qt::AlignHCenter);
    // The name is the peer's: inside the translated sentence it stays plain text.
    auto* title = new WrappedTitle(
        QString::fromStdString(translateWith(instance, "varno-wants-control", {{"name", name}})), child());
    title->setObjectName("approvalTitle");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedWidth(kColumnWidth);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* id =
        new OneLineLabel("ID " + formatID(QString::fromStdString(peerId)), roles::onSurfaceVariant(*child()), child());
    id->setObjectName("approvalId");
    column->addWidget(id, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_allow->setObjectName("allowButton");
    m_deny->setMinimumWidth(140);
    m_allow->setMinimumWidth(140);
    row->addWidget(m_deny);
    row->addWidget(m_allow);
    column->addLayout(row);

    connect(m_deny, &QAbstractButton::clicked, this, [this] { press(false); });
    connect(m_allow, &QAbstractButton::clicked, this, [this] { press(true); });
    m_countdown.onValue([this](double value) { m_deny->setFill(value); });
    m_countdown.onFinished([this] { timedOut(); });
    m_countdown.forward();
}

void ApprovalCard::press(bool accept)
{
    if (!m_done) {
        m_countdown.pause();
    }
    ++m_pressesDeciding;
    m_presses.spawn(decide(accept), "approval press");
}

Task<void> ApprovalCard::decide(bool accept)
{
    const bool ran = co_await checkClickTime(m_instance, m_connId, [this, accept] {
        m_done = true;
        m_countdown.stop();
        if (accept) {
            if (const Client* client = m_server ? m_server->findClient(m_connId) : nullptr) {
                m_server->sendLoginResponse(*client, true);
            }
        } else {
            refuse(m_instance, m_connId);
        }
    });
    --m_pressesDeciding;
    if (!ran && !m_done && m_pressesDeciding == 0) {
        m_countdown.resume();
    }
}

void ApprovalCard::timedOut()
{
    if (m_done) {
        return;
    }
    m_done = true;
    refuse(m_instance, m_connId);
}

} // namespace ui::cm
