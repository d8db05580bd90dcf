#pragma once

// The settings page: a 200-wide column with the header ("Settings" and, when the page can be
// popped, a back button) and one 48-high row per offered section; beside it the sections' bodies,
// one page each in `tabKeys` order, changed only by jumps. Both sit in the remote-input block,
// which this platform never raises.

#include "settings_page_state.h"

#include <ui_instance.h>

#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class DesktopSettingPage : public QWidget
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    static constexpr int kColumnWidth = 200;
    static constexpr int kHeaderHeight = 64;
    static constexpr int kTabRowHeight = 48;

    // `onBack` pops the page; without one there is no back button.
    DesktopSettingPage(UiInstance& instance, SettingsTabKey initialPage, std::function<void()> onBack = {},
                       QWidget* parent = nullptr);
    ~DesktopSettingPage() override;

    SettingsPageState& state() { return *m_state; }
    QStackedWidget& bodies() { return *m_bodies; }
    // A tap on the row of `key`: jumps to its body and selects it; a key not offered changes nothing.
    void tapTab(SettingsTabKey key);

private:
    QWidget* header(bool titleRow);
    QWidget* tabList();
    void syncTabs();

    UiInstance& m_instance;
    std::function<void()> m_onBack;
    std::unique_ptr<SettingsPageState> m_state;
    QStackedWidget* m_bodies = nullptr;
    std::vector<QWidget*> m_tabRows;
};

} // namespace ui
