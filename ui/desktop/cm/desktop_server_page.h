#pragma once

// The connection-manager window's root view: it puts the window-wide root's models to work for
// the window (the event fallback, the tab controller in the registry, the tab callbacks) and
// decides the window's close: closing ends every connection as the operator's close and the
// root together, then the host. The window's own close button asks first in tab mode.

#include "connection_manager.h"

#include <host_services.h>
#include <task.h>
#include <ui_instance.h>

#include <QWidget>

#include <memory>
#include <string>

namespace ui::cm {

class DesktopServerPage : public QWidget
{
public:
    DesktopServerPage(UiInstance& instance, QWidget* parent = nullptr);
    ~DesktopServerPage() override;

    // Null when the instance has no window-wide root.
    ConnectionManager* manager() const { return m_manager; }
    bool closing() const { return m_closing; }

    // The tab controller's removal callback: no tab left closes the window.
    void onRemoveId(int index, const std::string& key);
    // The window's close event.
    void onWindowClose();
    // Ends every connection and the root, then the host; once.
    void closeWindow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Task<void> endSessions();
    // Card mode draws nothing around the card; the other faces sit in a 1 px border.
    void followFace();

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_root;
    ConnectionManager* m_manager = nullptr;
    bool m_closing = false;
    // The border of the face shown, -1 before the first.
    int m_border = -1;
    host::ListenerHandle m_listener;
    TaskSet m_tasks;
};

} // namespace ui::cm
