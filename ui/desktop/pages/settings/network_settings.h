#pragma once

// The Network section: on an installed copy it starts locked (the lock card, the rows inert)
// until the user unlocks, which lasts while the section lives. Its card holds the server, proxy
// and WebSocket rows, each unless a built-in option hides it, and, off the public server, the
// insecure TLS fallback and (unless outgoing-only) the UDP switch.

#include "section_body.h"
#include "setting_controls.h"

#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class NetworkSection : public SectionBody
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit NetworkSection(UiInstance& instance, QWidget* parent = nullptr);

    bool locked() const { return m_lock.locked; }

protected:
    void fill(QVBoxLayout& column) override;

private:
    struct Tile
    {
        char32_t icon;
        std::string title;
        std::function<void()> onTap{};
        bool showTooltip = false;
        QString tooltipMessage{};
        QWidget* trailing = nullptr;
    };
    QWidget* listTile(Tile tile);
    QWidget* switchWidget(char32_t icon, const std::string& title, QString tooltip, const std::string& key);
    QWidget* network();
    QWidget* publicServerBody(bool usingPublicServer);
    void unlock();

    SectionLock m_lock;
};

} // namespace ui
