#pragma once

// The first page of the Home tab until the three-column home view exists: it owns the home
// page's state and shows the own ID, the service status and the core's last error in a panel.

#include "desktop_home_state.h"

#include <ui_instance.h>

#include <QWidget>

#include <memory>

namespace ui {

class CopyableCode;
class ServiceStatusTask;
class VarnoStatusRow;

class HomePage : public QWidget
{
public:
    explicit HomePage(UiInstance& instance, QWidget* parent = nullptr);
    ~HomePage() override;

    DesktopHomeState& state() { return *m_state; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    UiInstance& m_instance;
    CopyableCode* m_id;
    VarnoStatusRow* m_status;
    VarnoStatusRow* m_error;
    std::unique_ptr<ServiceStatusTask> m_statusTask;
    // Last: the state goes first, so no hook reaches a half-destroyed page.
    std::unique_ptr<DesktopHomeState> m_state;
};

} // namespace ui
