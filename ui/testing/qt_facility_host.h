#pragma once

// The recording host with the Qt multi-window facility in place of its fake: calls between
// windows go through the facility the App runs on, which writes their call lines itself.

#include "fake_host.h"

#include <qt_multi_window.h>

namespace ui::testing {

class QtFacilityHost final : public host::HostServices
{
public:
    explicit QtFacilityHost(FakeHost& fake)
        : m_fake(fake)
    {}
    host::MultiWindow& multiWindow() override { return multi; }
    std::unique_ptr<host::MainWindowControl> makeMainWindowControl(QWidget* w) override
    {
        return m_fake.makeMainWindowControl(w);
    }
    std::unique_ptr<host::MethodChannel> makeHostChannel(QWidget* w) override { return m_fake.makeHostChannel(w); }
    std::unique_ptr<host::MethodChannel> makeToolbarPanelChannel(QWidget* w) override
    {
        return m_fake.makeToolbarPanelChannel(w);
    }
    host::TextureRegistry& pixelBufferTextures() override { return m_fake.pixelBufferTextures(); }
    host::TextureRegistry& gpuTextures() override { return m_fake.gpuTextures(); }
    host::ScreenProvider& screens() override { return m_fake.screens(); }
    host::KeepAwake& keepAwake() override { return m_fake.keepAwake(); }
    host::DeepLinks& deepLinks() override { return m_fake.deepLinks(); }

    host::QtMultiWindow multi{[](int, char**) { return 0; }};

private:
    FakeHost& m_fake;
};

} // namespace ui::testing
