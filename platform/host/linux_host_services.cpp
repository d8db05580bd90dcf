/*
 * Hands the App its windows, controls and channels, all built on Qt. The terminate callback given
 * at construction goes into each host channel, and the shown callback into each main window
 * control.
 */
#include "linux_host_services.h"

#include "qt_host_channel.h"
#include "qt_main_window_control.h"

namespace host {

LinuxHostServices::LinuxHostServices(AppEntry entry, std::function<void()> terminate)
    : m_multiWindow(std::move(entry))
    , m_terminate(std::move(terminate))
{}

std::unique_ptr<MainWindowControl> LinuxHostServices::makeMainWindowControl(QWidget* window)
{
    return std::make_unique<QtMainWindowControl>(window, m_onShown);
}

void LinuxHostServices::setOnWindowShown(std::function<void(QWidget*)> onShown)
{
    // Copied before the move below, since later main window controls need it too.
    m_onShown = onShown;
    m_multiWindow.setOnShown(std::move(onShown));
}

std::unique_ptr<MethodChannel> LinuxHostServices::makeHostChannel(QWidget* window)
{
    return std::make_unique<QtHostChannel>(window, m_terminate);
}

std::unique_ptr<MethodChannel> LinuxHostServices::makeToolbarPanelChannel(QWidget* window)
{
    return std::make_unique<QtToolbarPanelChannel>(window);
}

} // namespace host
