#pragma once

// A main-window instance on the stand-in core's demo profile with its tab page (Home tab and
// page stack), root overlay, window-wide session root and a fake clipboard, shown at 1280 x 820:
// the base of the settings page's tests. Script the core first, then `start()`; `tabKeys` is
// asked at the first opening.

#include <desktop_setting_page.h>
#include <desktop_tab_page.h>
#include <settings_route.h>

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <fake_clipboard.h>
#include <ffi.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class SettingsFixture
{
public:
    SettingsFixture() { f.init("main"); }

    void start()
    {
        f.instance->desktopType = DesktopType::main;
        f.instance->registry().put<FFI>("", root, true);
        f.instance->registry().put<Clipboard>({}, clipboardFake, true);
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        (void)f.instance->mainWindowControl();
        auto* layout = new QVBoxLayout(window());
        layout->setContentsMargins(0, 0, 0, 0);
        tabPage = new DesktopTabPage(*f.instance, window());
        layout->addWidget(tabPage);
        window()->resize(1280, 820);
        window()->show();
        QApplication::setActiveWindow(window());
        installRootOverlay(*f.instance);
        settle();
    }

    UiInstance& instance() { return *f.instance; }
    QWidget* window() { return f.instance->window(); }
    ScriptedCore& core() { return f.core; }
    FakeMainWindowControl& control() { return *f.host.controls.back(); }

    void settle()
    {
        for (int i = 0; i < 12; ++i) {
            f.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Runs the clock on, so that transitions end.
    void advance(std::int64_t ms = 400)
    {
        f.scheduler->advance(ms);
        settle();
    }

    // Opens the settings on a section and lets the transition end.
    DesktopSettingPage* open(SettingsTabKey key = SettingsTabKey::general)
    {
        DesktopTabPage::onAddSetting(instance(), key);
        advance();
        return page();
    }
    PageStack* stack() { return DesktopTabPage::homeNavigator(instance()); }
    SettingsRoute* route() { return stack() ? dynamic_cast<SettingsRoute*>(stack()->top()) : nullptr; }
    DesktopSettingPage* page() { return route() ? &route()->page() : nullptr; }
    template <class W = QWidget>
    W* find(const QString& name)
    {
        return window()->findChild<W*>(name);
    }

    CustomAlertDialog* dialog() { return window()->findChild<CustomAlertDialog*>(); }
    QPushButton* dialogButton(const QString& label)
    {
        return dialog() ? dialog()->findChild<QPushButton*>("dialogButton:" + label) : nullptr;
    }
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (auto* label : window()->findChildren<QLabel*>("toast")) {
            texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    // The core's calls of one method, as "method(arg, …)".
    std::vector<std::string> calls(std::string_view method)
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            if (call.starts_with(std::string(method) + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }

    InstanceFixture f;
    std::shared_ptr<FFI> root = FFI::create(*f.instance);
    std::shared_ptr<FakeClipboard> clipboardFake = std::make_shared<FakeClipboard>();
    DesktopTabPage* tabPage = nullptr;
};

} // namespace ui::testing
