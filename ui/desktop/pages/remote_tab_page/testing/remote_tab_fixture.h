#pragma once

// A remote-desktop window (id 3) on the recording host and the stand-in core (demo profile), in
// virtual time: its tab controller, registered, and the tab frame over it, shown offscreen.

#include <app_harness.h>
#include <control.h>
#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <fake_host.h>
#include <ffi.h>
#include <overlay_host.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <window_kind.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

// A tab page with a session root of its own and nothing else.
class RootPage : public QWidget, public SessionRootPage
{
public:
    explicit RootPage(std::shared_ptr<FFI> root)
        : m_root(std::move(root))
    {}
    std::shared_ptr<FFI> sessionRoot() const override { return m_root; }

private:
    std::shared_ptr<FFI> m_root;
};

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
        instance().registry().put<FFI>("", FFI::create(instance()), true);
        installRootOverlay(instance());
        instance().window()->resize(900, 500);
        instance().window()->show();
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
        settle();
        return *tabs;
    }

    // A tab of the peer `key` over `page`, with the peer's registered values.
    void addTab(const std::string& key, QWidget* page = nullptr, std::function<void()> onClose = {})
    {
        if (page && !page->parentWidget()) {
            // Without a frame no page view owns the page: the window does, so it ends with the test.
            page->setParent(instance().window());
            page->hide();
        }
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

    // "mw 3: close" lines: the window asked to close.
    std::size_t closes() const
    {
        return std::size_t(
            std::count(fx.host.log.begin(), fx.host.log.end(), "mw " + std::to_string(kWindowId) + ": close"));
    }

    UiInstance& instance() { return *fx.instance; }

    InstanceFixture fx;
    std::shared_ptr<DesktopTabController> controller =
        std::make_shared<DesktopTabController>(*fx.instance, DesktopTabType::remoteScreen);
    DesktopTab* tabs = nullptr;
};

} // namespace ui::testing
