#pragma once

// One suggestion row: the platform avatar with the online dot, the ID and, below it, the alias
// or the user and host names. A click chooses the peer. Stands in for the peer list views' tile
// (which adds the tags) until they land.

#include <peer.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>

namespace ui {

class AutocompletePeerTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 50;

    AutocompletePeerTile(UiInstance& instance, std::function<void(const Peer&)> onSelect, Peer peer,
                         QWidget* parent = nullptr);

    const Peer& peer() const { return m_peer; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const Peer&)> m_onSelect;
    Peer m_peer;
    QColor m_hover;
    bool m_hovered = false;
};

} // namespace ui
