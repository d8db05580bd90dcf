#pragma once

// One suggestion row of the remote-ID field: the avatar box with the platform icon, the online
// dot, the alias and "(id)" or the formatted id, the user line, the tag dots and a tooltip with
// the tags. Painted in one pass (`paintAutocompletePeerTile`) rather than built of labels; a tap
// anywhere runs `onSelect`, to which the owner binds the peer.

#include <peer.h>
#include <ui_instance.h>

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace ui {

struct AutocompleteTileContent
{
    // The alias, else the id through formatID.
    QString title;
    // "(" + id + ")" when there is an alias, else empty.
    QString idSuffix;
    // User "@" host, "@" only with both; "hide-username-on-card" does not apply here.
    QString userLine;
    QColor avatarColor;
    QString platform;
    bool online = false;
    // The first 25 tags' colours in the current book.
    std::vector<QColor> tagColors;
    // "Tags: a, b" (translated "Tags") with every tag, or empty.
    QString tooltip;
};

AutocompleteTileContent autocompleteTileContent(UiInstance& instance, const Peer& peer);

// The row within `rect`: 42 high, 5 below and 5 on either side.
void paintAutocompletePeerTile(QPainter& painter, const QRect& rect, const AutocompleteTileContent& content,
                               UiInstance& instance, bool hovered);

class AutocompletePeerTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 5;
    static constexpr int kRowHeight = 42;
    static constexpr int kHeight = kRowHeight + kMargin;

    AutocompletePeerTile(UiInstance& instance, std::function<void()> onSelect, Peer peer, QWidget* parent = nullptr);

    const Peer& peer() const { return m_peer; }
    const AutocompleteTileContent& content() const { return m_content; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    std::function<void()> m_onSelect;
    Peer m_peer;
    AutocompleteTileContent m_content;
    bool m_hovered = false;
};

} // namespace ui
