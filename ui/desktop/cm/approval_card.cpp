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

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace ui::cm {
namespace {

constexpr int kColumnWidth = 320;

// The wrapped title's height for a width: a layout pass asks it for the same width several times,
// and each answer lays the whole sentence out again. Kept while the text, font, margins and width
// stay.
class WrappedTitle final : public QLabel
{
public:
    using QLabel::QLabel;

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

void refuse(UiInstance& instance, std::int32_t id)
{
    instance.spawn(fireCore(instance, "cmCloseConnection", [id](auto& core) { return core.cmCloseConnection(id); }),
                   "cmCloseConnection");
}

} // namespace

CountdownOutlinedButton::CountdownOutlinedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setObjectName("denyButton");
    setFlat(true);
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
}

void CountdownOutlinedButton::setFill(double fill)
{
    if (fill != m_fill) {
        m_fill = fill;
        update();
    }
}

void CountdownOutlinedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath stadium;
    stadium.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.setClipPath(stadium);
    // The secondary container of the scheme: the accent, faded.
    QColor bar = QColor::fromRgba(0xAA2F628C);
    bar.setAlphaF(0.25f);
    painter.fillRect(QRectF(0, 0, m_fill * width(), height()), bar);
    painter.setClipping(false);
    painter.setPen(QPen(roles::outline(*this), 1));
    painter.drawPath(stadium);
    painter.setPen(roles::primary(*this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

ApprovalCard::ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : CmCard(instance, kRadius, new CardSurface(kRadius), parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
    , m_deny(new CountdownOutlinedButton(QString::fromStdString(translate(instance, "Deny control")), child()))
    , m_allow(new QPushButton(QString::fromStdString(translate(instance, "Allow control")), child()))
    , m_countdown(instance.scheduler(), kCountdownMs)
{
    setObjectName("approvalCard");
    const Client* client = server.findClient(connId);
    const std::string name = client ? client->name : std::string();
    const std::string peerId = client ? client->peerId : std::string();

    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    if (auto* icon = IconGlyph::label(icons::kCmWantsControl, 40, QColor::fromRgba(kAccent), child())) {
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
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

    auto* id = new QLabel("ID " + formatID(QString::fromStdString(peerId)), child());
    id->setObjectName("approvalId");
    id->setTextFormat(Qt::PlainText);
    id->setAlignment(Qt::AlignCenter);
    roles::setTextColor(*id, roles::onSurfaceVariant(*child()));
    column->addWidget(id, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_allow->setObjectName("allowButton");
    m_allow->setMinimumHeight(40);
    m_allow->setCursor(Qt::PointingHandCursor);
    m_allow->setStyleSheet("QPushButton { background: #2F628C; color: white; border: none; border-radius: 20px;"
                           " padding: 0 20px; }");
    m_deny->setMinimumWidth(140);
    m_allow->setMinimumWidth(140);
    row->addWidget(m_deny);
    row->addWidget(m_allow);
    column->addLayout(row);

    connect(m_deny, &QPushButton::clicked, this, [this] { press(false); });
    connect(m_allow, &QPushButton::clicked, this, [this] { press(true); });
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
