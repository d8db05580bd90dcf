#pragma once

// A remote-desktop window (id 3) on the recording host and the stand-in core (demo profile), in
// virtual time: its tab controller, registered, and the tab frame over it, shown offscreen.

#include <app_harness.h>
#include <control.h>
#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <fake_host.h>
#include <shared_states.h>
#include <window_kind.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class RemoteTabFixture
{
public:
    static constexpr int kWindowId = 3;

    RemoteTabFixture()
    {
        fx.init("remote");
        instance().windowId = kWindowId;
        instance().windowType = WindowType::RemoteDesktop;
        instance().attachWindow(kWindowId);
        fx.host.multiWindow().show(kWindowId);
        instance().registry().put<DesktopTabController>("", controller);
    }

    // The frame with these options (the controller set here), in the window.
    DesktopTab& frame(DesktopTabOptions options = {})
    {
        options.controller = controller.get();
        auto* window = instance().window();
        auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs = new DesktopTab(instance(), std::move(options), window);
        layout->addWidget(tabs);
        window->resize(900, 500);
        window->show();
        settle();
        return *tabs;
    }

    // A tab of the peer `key` over `page`, with the peer's registered values.
    void addTab(const std::string& key, QWidget* page = nullptr, std::function<void()> onClose = {})
    {
        initSharedStates(instance().registry(), key);
        ConnectionTypeState::init(instance().registry(), key);
        TabInfo tab;
        tab.key = key;
        tab.label = key;
        tab.page = page;
        tab.onClose = std::move(onClose);
        controller->add(std::move(tab));
        settle();
    }

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            standin_core::drain();
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    void advance(std::int64_t ms)
    {
        fx.scheduler->advance(ms);
        settle();
    }

    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const auto& tab : controller->state().tabs) {
            out.push_back(tab.key);
        }
        return out;
    }

    UiInstance& instance() { return *fx.instance; }

    InstanceFixture fx;
    std::shared_ptr<DesktopTabController> controller =
        std::make_shared<DesktopTabController>(*fx.instance, DesktopTabType::remoteScreen);
    DesktopTab* tabs = nullptr;
};

} // namespace ui::testing
