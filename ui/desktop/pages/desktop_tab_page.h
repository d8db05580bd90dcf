#pragma once

// The main window's root view: the tab frame over the window's `main` tab model with its one
// "Home" tab, which cannot be closed; remote-desktop tabs open beside it. The Home tab's page is
// the Home page stack, whose first page is the home page: the frame keeps the stack, so the home
// page's state lives through tab switches. The strip's tail holds the title actions while the
// title bar is unified.

#include "page_stack.h"

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <settings_tabs.h>
#include <ui_instance.h>

#include <QWidget>

#include <memory>

namespace ui {

class DesktopTabPage : public QWidget
{
public:
    static constexpr int kTailRightMargin = 12;

    explicit DesktopTabPage(UiInstance& instance, QWidget* parent = nullptr);

    // Selects the Home tab and pushes the settings route onto its page stack unless it is open
    // already; in an incoming-only build the window grows and turns resizable while it shows.
    // A failure is logged, nothing shows.
    static void onAddSetting(UiInstance& instance, SettingsTabKey initialPage = SettingsTabKey::general);
    // Whether the settings route is on the Home stack.
    static bool settingsOpen(UiInstance& instance);
    // The Home tab's page stack, none before the main window's page exists.
    static PageStack* homeNavigator(UiInstance& instance);

    DesktopTab* frame() const { return m_frame; }
    QWidget* tail() const { return m_tail; }

private:
    // The Home tab's pill keeps its own object name across rebuilds of the strip.
    void nameHomePill();
    void syncTail();

    UiInstance& m_instance;
    DesktopTab* m_frame;
    QWidget* m_tail;
};

} // namespace ui
