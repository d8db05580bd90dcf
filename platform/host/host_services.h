#pragma once

// The host's interface table. The host executable exports `varno_host_services`; the App finds it
// with dlsym in the running process, as it finds the core's functions.

#include "deep_links.h"
#include "host_channel.h"
#include "keep_awake.h"
#include "main_window_control.h"
#include "multi_window.h"
#include "screen_provider.h"
#include "texture_registry.h"

#include <memory>

class QWidget;

namespace host {

class HostServices
{
public:
    virtual ~HostServices() = default;

    virtual MultiWindow& multiWindow() = 0;
    virtual std::unique_ptr<MainWindowControl> makeMainWindowControl(QWidget* window) = 0;
    virtual std::unique_ptr<MethodChannel> makeHostChannel(QWidget* window) = 0;
    virtual std::unique_ptr<MethodChannel> makeToolbarPanelChannel(QWidget* window) = 0;
    virtual TextureRegistry& pixelBufferTextures() = 0;
    virtual TextureRegistry& gpuTextures() = 0;
    virtual ScreenProvider& screens() = 0;
    virtual KeepAwake& keepAwake() = 0;
    virtual DeepLinks& deepLinks() = 0;
};

} // namespace host

extern "C" host::HostServices* varno_host_services(void);
