/*
 * Draws the coloured head of a client's card: avatar, name, id, kind lines, status with elapsed
 * time, and a button for chat or files. The constructor builds the fixed widgets and starts the
 * timer, and refresh() then fills them from the client's current data, making or removing only the
 * avatar and the kind lines. tick() and refresh() share the second counter, so a refresh shows the
 * time reached and doesn't restart it. Client data is looked up again at each use, because the
 * client may be gone by then.
 */
#include "cm_header.h"

#include "card_rules.h"

#include <after_next_frame.h>
#include <avatar_view.h>
#include <ffi.h>
#include <text_helpers.h>
#include <translate_options.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ui::cm {

// One line that shrinks its font to fit the width, down to the smallest size, and is then cut
// with an ellipsis. Drawn with QPainter: never rich text.
class HeaderLine : public QWidget
{
public:
    HeaderLine(int largestPx, int smallestPx, bool bold, double opacity, QWidget* parent)
        : QWidget(parent)
        , m_largest(largestPx)
        , m_smallest(smallestPx)
        , m_bold(bold)
        , m_opacity(opacity)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The height is that of the largest font and stays so, which keeps the rows in place when
        // a long text is drawn smaller.
        setFixedHeight(QFontMetrics(fontAt(m_largest)).height());
    }

    // As wide as the text at its largest, and as narrow as the row needs.
    QSize sizeHint() const override
    {
        // One pixel more than the measured text, so a line given its hinted width is drawn at full
        // size.
        return {QFontMetrics(fontAt(m_largest)).horizontalAdvance(m_text) + 1, height()};
    }
    // A minimum width of zero lets the row squeeze the line below its text; paintEvent then
    // shrinks or cuts it.
    QSize minimumSizeHint() const override { return {0, height()}; }

    void setText(const QString& text)
    {
        // refresh() sets every line each time, so an unchanged text must not cause a new layout.
        if (text != m_text) {
            m_text = text;
            // The size hint depends on the text, so the layout has to be told; update() is needed
            // as well, since the size may stay the same.
            updateGeometry();
            update();
        }
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QFont font = fontAt(m_largest);
        // Goes down one pixel at a time and stops at the first size that fits. With 18 and 10 the
        // last step is px = 11, which sets the font to 10; that may still be too wide, and the
        // ellipsis below deals with it.
        for (int px = m_largest; px > m_smallest && QFontMetrics(font).horizontalAdvance(m_text) > width(); --px) {
            font = fontAt(px - 1);
        }
        QPainter painter(this);
        painter.setFont(font);
        QColor color(Qt::white);
        color.setAlphaF(float(m_opacity));
        painter.setPen(color);
        const QString shown = QFontMetrics(font).elidedText(m_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    // Starts from the widget's own font, so the family is inherited and only size and weight
    // differ. Measuring and drawing both go through here and so agree.
    QFont fontAt(int px) const
    {
        QFont f = font();
        f.setPixelSize(px);
        f.setBold(m_bold);
        return f;
    }

    int m_largest;
    int m_smallest;
    bool m_bold;
    double m_opacity;
    QString m_text;
};

CmHeader::CmHeader(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : ClientView(instance, server, connId, parent)
    , m_name(new HeaderLine(18, 10, true, 1.0, this))
    , m_id(new HeaderLine(14, 9, false, 1.0, this))
    , m_kindLines(new QVBoxLayout)
    , m_status(new HeaderLine(14, 9, false, 1.0, this))
    , m_elapsed(new QLabel(this))
    , m_sideButton(new QToolButton(this))
{
    setObjectName("cmHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_name);
    column->addWidget(m_id);
    m_kindLines->setSpacing(2);
    // Gives the kind lines a fixed place between id and status; refresh() adds to this layout
    // later without touching the rest of the column.
    column->addLayout(m_kindLines);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(m_status);
    m_elapsed->setObjectName("cmElapsed");
    m_elapsed->setTextFormat(Qt::PlainText);
    m_elapsed->setStyleSheet("color: white;");
    statusRow->addWidget(m_elapsed);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    row->addLayout(column, 1);

    m_sideButton->setObjectName("cmSideButton");
    m_sideButton->setAutoRaise(true);
    m_sideButton->setIconSize({22, 22});
    m_sideButton->setStyleSheet("QToolButton { background: rgba(255, 255, 255, 40); border: none; border-radius: 6px;"
                                " padding: 6px; }");
    connect(m_sideButton, &QToolButton::clicked, this, [this] { pressSideButton(); });
    row->addWidget(m_sideButton, 0, Qt::AlignTop);

    m_timer = instance.scheduler().periodic(kTickMs, [this] { tick(); });
    // Showing a card selects its conversation, title and file log.
    afterNextPaint(*this, instance.scheduler(), [this] {
        // Runs after the first paint and not in the constructor, so the server is checked again
        // and the handler may be unset. The handler takes the connection id as text.
        if (m_server && m_server->tabController.onSelected) {
            m_server->tabController.onSelected(std::to_string(m_connId));
        }
    });
    // Comes last because it writes to the widgets and the layout built above.
    refresh();
}

CmHeader::~CmHeader()
{
    // The timer's callback holds a bare pointer to this header, so it has to stop before the
    // header is gone.
    m_timer.cancel();
}

QStringList CmHeader::lines() const
{
    QStringList texts = {m_name->text(), m_id->text()};
    for (const auto* line : m_kinds) {
        texts.push_back(line->text());
    }
    // isHidden() reports whether the label was hidden explicitly. isVisible() would also be false
    // while the window is not yet shown, and the time would be missing from the text.
    texts.push_back(m_elapsed->isHidden() ? m_status->text() : m_status->text() + " " + m_elapsed->text());
    return texts;
}

QString CmHeader::elapsedText() const
{
    return m_elapsed->text();
}

QWidget* CmHeader::buildInitialAvatar(const QString& name)
{
    auto* label = new QLabel(nameInitial(name));
    label->setObjectName("cmInitialAvatar");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(kAvatarSize, kAvatarSize);
    // The background is derived from the name, so a client keeps its colour when the avatar is
    // rebuilt. HexArgb keeps the alpha part, which the plain name() would drop.
    label->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 26px;"
                                        " border-radius: 8px;")
                             .arg(str2color(name).name(QColor::HexArgb)));
    return label;
}

QWidget* CmHeader::buildClientAvatar(const Client& client)
{
    const QString name = QString::fromStdString(client.name);
    // An avatar that is not inline is not loaded; the client gets the initial instead.
    if (!isInlineAvatar(client.avatar)) {
        return buildInitialAvatar(name);
    }
    auto* view =
        buildAvatarWidget(m_instance, QString::fromStdString(client.avatar), buildInitialAvatar(name), kAvatarSize, 8);
    view->setObjectName("cmClientAvatar");
    return view;
}

void CmHeader::refresh()
{
    const Client* c = client();
    // With the client gone, the header keeps what it showed last.
    if (!c) {
        return;
    }
    // The avatar is rebuilt only when picture or name changes. The newline keeps the parts apart:
    // "a" with "bc" and "ab" with "c" would otherwise give the same key.
    if (std::string key = c->avatar + '\n' + c->name; key != m_avatarFor || !m_avatar) {
        m_avatarFor = key;
        // The cast holds because the constructor installs a QHBoxLayout and nothing here replaces
        // it.
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        QWidget* next = buildClientAvatar(*c);
        next->setParent(this);
        if (m_avatar) {
            layout->replaceWidget(m_avatar, next);
            // Replacing takes the old avatar out of the layout but doesn't destroy the widget;
            // deleteLater() does so once control is back in the event loop.
            m_avatar->deleteLater();
        } else {
            layout->insertWidget(0, next, 0, Qt::AlignTop);
        }
        m_avatar = next;
    }
    m_name->setText(QString::fromStdString(c->name));
    m_id->setText(QStringLiteral("(%1)").arg(QString::fromStdString(c->peerId)));

    const auto kinds = headerKindLines(*c);
    // The two loops bring the number of lines to that of the kinds and reuse those already there.
    // Going from 2 to 1 deletes the last; deleting a widget also takes it out of its layout.
    while (m_kinds.size() > kinds.size()) {
        delete m_kinds.back();
        m_kinds.pop_back();
    }
    while (m_kinds.size() < kinds.size()) {
        auto* line = new HeaderLine(13, 9, false, 0.7, this);
        m_kindLines->addWidget(line);
        m_kinds.push_back(line);
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& [text, translated] = kinds[i];
        // Only texts marked as translatable are looked up; the others are shown as they are.
        m_kinds[i]->setText(QString::fromStdString(translated ? translate(m_instance, text) : text));
    }

    if (c->authorized) {
        m_status->setText(
            QString::fromStdString(translate(m_instance, c->disconnected ? "Disconnected" : "Connected")));
    } else {
        // The dots are added after the translation, so the lookup uses the plain phrase.
        m_status->setText(QString::fromStdString(translate(m_instance, "Request access to your device") + "..."));
    }
    m_elapsed->setVisible(c->authorized);
    m_elapsed->setText(formatDurationToTime(std::chrono::seconds(m_seconds)));

    const bool side = showsSideButton(*c);
    m_sideButton->setVisible(side);
    if (side) {
        const bool file = c->type() == ClientType::file;
        m_sideButton->setIcon(QIcon(file ? ":/cm/file_transfer.svg" : ":/cm/chat2.svg"));
        m_sideButton->setToolTip(QString::fromStdString(translate(m_instance, file ? "Transfer file" : "Chat")));
    }
}

void CmHeader::tick()
{
    const Client* c = client();
    // Waiting for approval doesn't count, and after a disconnect the time stands still at its last
    // value.
    if (c && c->authorized && !c->disconnected) {
        ++m_seconds;
        m_elapsed->setText(formatDurationToTime(std::chrono::seconds(m_seconds)));
    }
}

void CmHeader::pressSideButton()
{
    // Captures the server and the id by value and not the header, since the gated action may run
    // after the header is gone. For the same reason the client is looked up again inside.
    gated([server = m_server, id = m_connId] {
        if (!server) {
            return;
        }
        const Client* c = server->findClient(id);
        // The lock keeps the root alive while the chat model is used.
        auto root = server->parent.lock();
        if (!c || !root) {
            return;
        }
        auto& chat = root->chatModel;
        if (c->type() == ClientType::file) {
            root->instance.spawn(chat.toggleCMFilePage(), "toggleCMFilePage");
        } else {
            // A chat page belongs to one peer and connection, so it needs a key; the file page
            // takes none.
            root->instance.spawn(chat.toggleCMChatPage(MessageKey(c->peerId, c->id)), "toggleCMChatPage");
        }
    });
}

void CmHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the radius of 10 stay unpainted and show what lies behind the header.
    path.addRoundedRect(rect(), 10, 10);
    painter.fillPath(path, QColor::fromRgba(kAccent));
}

} // namespace ui::cm
