#pragma once

// The permission toggles of a client card: one tile per permission in a 4-column grid, coloured
// by the client's flag and whether it may be changed here. A tap goes through the click-time
// gate, shows the new value at once and waits for the core; a refusal puts the old value back
// and says why in a toast, so a withdrawn permission never looks withdrawn while still granted.

#include "card_rules.h"
#include "client_view.h"

#include <QHash>
#include <QString>

#include <vector>

namespace ui::cm {

class PermissionTileView : public QWidget
{
public:
    static constexpr int kSize = 52;

    PermissionTileView(PermissionTile tile, QString label, QWidget* parent);

    const PermissionTile& tile() const { return m_tile; }
    void setState(bool granted, bool changeable);
    bool granted() const { return m_granted; }
    QColor color() const;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    PermissionTile m_tile;
    QString m_label;
    bool m_granted = false;
    bool m_changeable = false;
};

class PermissionBoard : public ClientView
{
public:
    static constexpr int kColumns = 4;
    static constexpr int kSpacing = 10;

    PermissionBoard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    bool changeable() const { return m_changeable; }
    const std::vector<PermissionTileView*>& tiles() const { return m_tiles; }
    PermissionTileView* tile(const std::string& key) const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap(const std::string& key);

    const bool m_changeable;
    std::vector<PermissionTileView*> m_tiles;
};

} // namespace ui::cm
