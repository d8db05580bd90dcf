#pragma once

// A peer's row on the home page: its platform avatar, a title and an optional subtitle, and a
// menu of two entries (connect, edit) that a tap opens where the pointer was lifted and a second
// tap closes. The tile is tinted while its menu is open.

#include "home_panels.h"

#include <ui_instance.h>

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class VarnoPlatformAvatar;

struct PeerTileOptions
{
    QString title;
    // Empty for none.
    QString subtitle;
    QString platform;
    bool online = false;
    SegmentRadius radius = kAllRound12;
    QString primaryLabel;
    QString secondaryLabel;
    std::function<void()> primaryAction;
    std::function<void()> secondaryAction;
};

// Where the tile's layout puts its parts at one size, and how its texts look: what a list row
// painted without a widget needs to look like the tile.
struct PeerTileLayout
{
    QSize size;
    QRect avatar, title, subtitle;
    QFont titleFont, subtitleFont;
    QColor titleColor, subtitleColor;
};

// The layout of a tile of `size`, with a subtitle line or without.
PeerTileLayout peerTileLayout(UiInstance& instance, QSize size, bool withSubtitle);
// Paints the tile of `options` with its menu closed into `rect`, of the layout's size.
void paintPeerTile(QPainter& painter, const QRect& rect, UiInstance& instance, const PeerTileOptions& options,
                   const PeerTileLayout& layout);

class VarnoPeerTile : public QWidget
{
public:
    static constexpr int kMenuMinWidth = 200;

    VarnoPeerTile(UiInstance& instance, PeerTileOptions options, QWidget* parent = nullptr);
    ~VarnoPeerTile() override;

    // What a tap does: opens the menu at the stored position (the tile's centre when none), or
    // closes it when open; the stored position is cleared.
    void tap();
    // A pointer lifted over the tile at `position` (the tile's coordinates).
    void storeTapPosition(QPointF position);

    bool menuOpen() const;
    QMenu* menu() const { return m_menu; }
    std::optional<QPointF> tapPosition() const { return m_tapPosition; }
    // The background drawn now: the item colour, blended with 10 % primary while the menu is open.
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UiInstance& m_instance;
    PeerTileOptions m_options;
    QPointer<QMenu> m_menu;
    VarnoPlatformAvatar* m_avatar;
    std::optional<QPointF> m_tapPosition;
};

} // namespace ui
