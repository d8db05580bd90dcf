/*
 * Draws the card that asks the operator to allow or deny a connection and turns the answer, or its
 * absence, into a core call. The face paints icon, title and id itself, while PaintedPart items
 * reserve their places in the layout that holds the buttons. The countdown's values fill the deny
 * button. A press pauses the countdown while decide awaits the click-time check; then either the
 * action runs and sets m_done, or the countdown resumes once no press is deciding. Running out
 * refuses the connection unless m_done is set.
 */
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
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ui::cm {
namespace {

// The title wraps at this width, and its part reports it even for a short name, so the name's
// length changes the card's height and not this width.
constexpr int kColumnWidth = 320;
// Each side of a pill button's label.
constexpr int kPillPadding = 20;

// A part the face paints, laid out as a widget of its size would be: centred across its cell.
class PaintedPart final : public QLayoutItem
{
public:
    explicit PaintedPart(std::function<QSize()> measure)
        : QLayoutItem(Qt::AlignHCenter)
        , m_measure(std::move(measure))
    {}

    QSize sizeHint() const override { return m_measure(); }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    QRect geometry() const override { return m_rect; }
    void setGeometry(const QRect& cell) override
    {
        // The leftover space is halved on both axes: the 40 px icon in a 320 px cell starts 140 px
        // in.
        const QSize size = sizeHint();
        m_rect = QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                       size.width(), size.height());
    }

private:
    std::function<QSize()> m_measure;
    QRect m_rect;
};

} // namespace

// The card's surface with its icon, title and id; the buttons lie on it in the same column.
class ApprovalFace final : public CardSurface
{
public:
    static constexpr int kIconSize = 40;
    static constexpr int kTitlePixelSize = 18;

    ApprovalFace(QString title, QString id)
        : CardSurface(ApprovalCard::kRadius)
        , m_iconFont(IconGlyph::font(kIconSize))
        , m_glyph(IconGlyph::text(icons::kCmWantsControl))
        , m_titleText(std::move(title))
        , m_idText(std::move(id))
        , m_icon(new PaintedPart([] { return QSize(kIconSize, kIconSize); }))
        , m_title(new PaintedPart(
              [this] { return QSize(kColumnWidth, m_titleLines.height(m_titleText, titleFont(), kColumnWidth)); }))
        , m_id(new PaintedPart([this] {
            // Rounded up, because a layout works in whole pixels and rounding down would make the
            // part narrower than its text.
            const QSizeF size = m_idLine.of(m_idText, font()).size();
            return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        }))
    {}

    const QString& title() const { return m_titleText; }
    const QString& id() const { return m_idText; }
    // Added to the card's column in order, with the spacing between them.
    void addParts(QVBoxLayout& column)
    {
        // The column owns the parts from here on; the face keeps plain pointers only to read their
        // geometry when it paints.
        column.addItem(m_icon);
        column.addItem(m_title);
        column.addItem(m_id);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // The window's sheet sets the text family at the polish: the parts measure again.
        if (event->type() == QEvent::FontChange && layout()) {
            layout()->invalidate();
        }
        CardSurface::changeEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        CardSurface::paintEvent(event);
        QPainter painter(this);
        // Without an icon font the glyph is skipped, but its 40 px place in the column stays.
        if (m_iconFont) {
            m_iconLine.drawCentred(painter, m_icon->geometry(), m_glyph, *m_iconFont, QColor::fromRgba(kAccent));
        }
        m_titleLines.draw(painter, m_title->geometry(), m_titleText, titleFont(), roles::onSurface(*this));
        m_idLine.drawCentred(painter, m_id->geometry(), m_idText, font(), roles::onSurfaceVariant(*this));
    }

private:
    QFont titleFont() const
    {
        // Changed on a copy, so the id, drawn in font(), keeps the widget's own size and weight.
        QFont title = font();
        title.setPixelSize(kTitlePixelSize);
        title.setBold(true);
        return title;
    }

    std::optional<QFont> m_iconFont;
    QString m_glyph;
    QString m_titleText;
    QString m_idText;
    PaintedPart* m_icon;
    PaintedPart* m_title;
    PaintedPart* m_id;
    LaidText m_iconLine;
    // The measuring lambdas made in the constructor use this member and m_idLine, which are
    // constructed after them. That holds because nothing is measured until a layout asks for a
    // size.
    WrappedText m_titleLines;
    LaidText m_idLine;
};

namespace {

// Spawned on the instance and capturing only the id, so the call refers to nothing of the card.
void refuse(UiInstance& instance, std::int32_t id)
{
    instance.spawn(fireCore(instance, "cmCloseConnection", [id](auto& core) { return core.cmCloseConnection(id); }),
                   "cmCloseConnection");
}

ApprovalFace* makeFace(UiInstance& instance, ServerModel& server, std::int32_t connId)
{
    // A client that is not in the model gives an empty name and id rather than a failure.
    const Client* client = server.findClient(connId);
    const std::string name = client ? client->name : std::string();
    const std::string peerId = client ? client->peerId : std::string();
    // The name is the peer's: inside the translated sentence it stays plain text.
    return new ApprovalFace(QString::fromStdString(translateWith(instance, "varno-wants-control", {{"name", name}})),
                            "ID " + formatID(QString::fromStdString(peerId)));
}

} // namespace

PillButton::PillButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    // As a push button lies in a row: it grows, never below its label.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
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

QSize PillButton::sizeHint() const
{
    const QSizeF text = m_label.of(this->text(), labelFont()).size();
    // A label 83.2 px wide gives 84 + 2 * 20 = 124 px; the height does not go below the minimum of
    // 40 px set in the constructor.
    return {int(std::ceil(text.width())) + 2 * kPillPadding, std::max(int(std::ceil(text.height())), minimumHeight())};
}

QFont PillButton::labelFont() const
{
    // Derived when drawn rather than set: setting a font on the widget resolves and announces it.
    QFont label = font();
    label.setWeight(QFont::DemiBold);
    return label;
}

double PillButton::stadiumRadius() const
{
    // The one pixel less leaves half a pixel on each side for the outline: a height of 40 gives
    // 19.5.
    return (height() - 1) / 2.0;
}

QRect PillButton::labelBounds() const
{
    const QSizeF size = m_label.of(text(), labelFont()).size();
    const QRectF laid((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    // A glyph's edge pixels may lie just beyond its advance.
    return laid.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void PillButton::drawLabel(QPainter& painter, const QColor& color)
{
    m_label.drawCentred(painter, rect(), text(), labelFont(), color);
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
    // One spare column on each side covers a partly filled edge. On a 200 px button going from
    // 0.50 to 0.51 the edge moves from 100 to 102, so columns 99 to 102 are repainted.
    const int left = int(std::floor(low)) - 1;
    update(QRect(left, 0, int(std::ceil(high)) + 1 - left, height()).intersected(rect()));
}

void CountdownOutlinedButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // An opaque widget gets no background from Qt, so the corners outside the stadium must be
    // filled here too, or old pixels would stay in them.
    painter.fillRect(rect(), roles::surfaceContainerHigh(*this));
    if (m_fill > 0) {
        // The secondary container of the scheme: the accent, faded.
        QColor bar = QColor::fromRgba(0xAA2F628C);
        bar.setAlphaF(0.25f);
        // From the kept stadium pattern: a frame's few new columns cost no rasterised path.
        painter.setClipRect(QRectF(0, 0, m_fill * width(), height()));
        paintRoundedSurface(painter, rect(), stadiumRadius(), bar, Qt::transparent);
        painter.setClipping(false);
    }
    // Drawn after the bar and without its clip, so the outline is whole at any fill.
    paintRoundedSurface(painter, rect(), stadiumRadius(), Qt::transparent, roles::outline(*this));
    // Most countdown frames repaint columns beside the label.
    if (event->region().intersects(labelBounds())) {
        drawLabel(painter, roles::primary(*this));
    }
}

void FilledPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), roles::surfaceContainerHigh(*this));
    paintRoundedSurface(painter, rect(), stadiumRadius(), QColor::fromRgb(0x2F628C), Qt::transparent);
    drawLabel(painter, Qt::white);
}

// The face from makeFace becomes child(), which is what makes the static_cast valid. Both buttons
// are its children and lie in its layout, over the painted surface.
ApprovalCard::ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : CmCard(instance, kRadius, makeFace(instance, server, connId), parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
    , m_face(static_cast<ApprovalFace*>(child()))
    , m_deny(new CountdownOutlinedButton(QString::fromStdString(translate(instance, "Deny control")), child()))
    , m_allow(new FilledPillButton(QString::fromStdString(translate(instance, "Allow control")), child()))
    , m_countdown(instance.scheduler(), kCountdownMs)
{
    setObjectName("approvalCard");
    auto* column = new QVBoxLayout(child());
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    m_face->addParts(*column);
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
    // Started last, once both callbacks are set, so that neither a value nor the end can be
    // missed.
    m_countdown.forward();
}

const QString& ApprovalCard::title() const
{
    return m_face->title();
}

const QString& ApprovalCard::idText() const
{
    return m_face->id();
}

// Holds the countdown at once, before the check starts, so it cannot run out while the check is
// pending. After m_done there is nothing left to hold.
void ApprovalCard::press(bool accept)
{
    if (!m_done) {
        m_countdown.pause();
    }
    // Counted before the spawn, because decide takes the count down again when its check is over.
    ++m_pressesDeciding;
    m_presses.spawn(decide(accept), "approval press");
}

Task<void> ApprovalCard::decide(bool accept)
{
    // The action runs inside the check, only if the click is accepted, and the result tells
    // whether it ran. m_done is set first, so from then on neither timedOut nor a refused press
    // acts on the countdown.
    const bool ran = co_await checkClickTime(m_instance, m_connId, [this, accept] {
        m_done = true;
        m_countdown.stop();
        if (accept) {
            // The model or the client may have gone while the check was pending; then no response
            // is sent.
            if (const Client* client = m_server ? m_server->findClient(m_connId) : nullptr) {
                m_server->sendLoginResponse(*client, true);
            }
        } else {
            refuse(m_instance, m_connId);
        }
    });
    --m_pressesDeciding;
    // Only the last open press may resume. With two presses pending, the first refusal leaves the
    // count at 1 and the countdown held; the second brings it to 0 and lets it go on.
    if (!ran && !m_done && m_pressesDeciding == 0) {
        m_countdown.resume();
    }
}

void ApprovalCard::timedOut()
{
    if (m_done) {
        return;
    }
    // Set before refusing, so a press that is refused later does not resume a countdown that has
    // run out.
    m_done = true;
    refuse(m_instance, m_connId);
}

} // namespace ui::cm
