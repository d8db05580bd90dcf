#pragma once

// The host's interface table on Linux: Qt windows, channels and the texture registries.

#include "host_services.h"
#include "linux_keep_awake.h"
#include "local_deep_links.h"
#include "qt_multi_window.h"
#include "qt_screen_provider.h"

namespace host {

class LinuxHostServices final : public HostServices
{
public:
    LinuxHostServices(AppEntry entry, std::function<void()> terminate);

    MultiWindow& multiWindow() override { return m_multiWindow; }
    std::unique_ptr<MainWindowControl> makeMainWindowControl(QWidget* window) override;
    std::unique_ptr<MethodChannel> makeHostChannel(QWidget* window) override;
    std::unique_ptr<MethodChannel> makeToolbarPanelChannel(QWidget* window) override;
    TextureRegistry& pixelBufferTextures() override { return m_pixelBuffers; }
    TextureRegistry& gpuTextures() override { return m_gpuTextures; }
    ScreenProvider& screens() override { return m_screens; }
    KeepAwake& keepAwake() override { return m_keepAwake; }
    DeepLinks& deepLinks() override { return m_deepLinks; }
    LocalDeepLinks& localDeepLinks() { return m_deepLinks; }

    // Called each time a window of the process is shown (smoke runs and screenshots use it).
    void setOnWindowShown(std::function<void(QWidget*)> onShown);

private:
    QtMultiWindow m_multiWindow;
    std::function<void()> m_terminate;
    std::function<void(QWidget*)> m_onShown;
    SinkTextureRegistry m_pixelBuffers;
    // No GPU here: its output handles are pixel-buffer sinks as well.
    SinkTextureRegistry m_gpuTextures;
    QtScreenProvider m_screens;
    LinuxKeepAwake m_keepAwake;
    LocalDeepLinks m_deepLinks;
};

} // namespace host
