#pragma once

// The label of a session tab (remote-desktop and camera windows): while the peer's connection
// type is not known the pill's icon and label; once it is, the icon, the connection badge (18 x
// 18, 5 px after it, its tooltip the connection text and the fingerprint), the label and the
// peer's unread-chat badge 4 px after the label. It follows the peer's connection type,
// fingerprint and unread count, and the row opens the tab's menu on a right click.

#include <session_tab_menu.h>
#include <tab_strip.h>
#include <ui_instance.h>

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ConnectionType;
template <class T>
class Rx;

struct ConnectionTabOptions
{
    // Whether the tab `key`'s page has its peer information: the menu opens only then.
    std::function<bool(const std::string& key)> canOpenMenu;
    // The entries of the tab `key`'s menu, built at each opening; unset: the tab has no menu.
    std::function<std::vector<TabMenuEntry>(const std::string& key)> menuItems;
};

// The frame's decorator for a window whose tab keys are peer ids.
TabDecorator connectionTabDecorator(UiInstance& instance, ConnectionTabOptions options);

class ConnectionTabLabel : public QWidget
{
    Q_OBJECT

public:
    // Takes the pill's icon and label into its row, in their place.
    ConnectionTabLabel(UiInstance& instance, TabPill& pill, const ConnectionTabOptions& options);

    QWidget* badge() const { return m_badge; }
    QWidget* unreadBadge() const { return m_unread; }
    // None when the tab has no menu.
    SessionTabMenu* menu() const { return m_menu; }

private:
    void refresh();

    UiInstance& m_instance;
    std::string m_key;
    std::shared_ptr<ConnectionType> m_type;
    std::shared_ptr<Rx<std::string>> m_fingerprint;
    std::shared_ptr<Rx<int>> m_unreadCount;
    // The badge with the 5 px after it, and the unread badge with the 4 px before it.
    QWidget* m_badgeBox = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_unreadBox = nullptr;
    QWidget* m_unread = nullptr;
    SessionTabMenu* m_menu = nullptr;
};

} // namespace ui
