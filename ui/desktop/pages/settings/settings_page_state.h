#pragma once

// The state of an open settings page: the selected tab, the controller of the sections' page
// view and the block flag of its remote-input block. While the page is open the tab and the
// controller are registered in the window's registry under "settingPageTabKey" and
// "settingPageController", which is how `switch2page` finds an open page.

#include "settings_tabs.h"

#include <rx.h>
#include <ui_instance.h>

#include <memory>
#include <vector>

namespace ui {

inline constexpr const char* kSettingPageTabKeyTag = "settingPageTabKey";
inline constexpr const char* kSettingPageControllerTag = "settingPageController";

// The sections' page view moves only by jumps; its position is in pages (1.5 is half-way from
// the second page to the third), reported by the view while it lays a page out.
class SettingsPageController : public RxBase
{
    Q_OBJECT

public:
    explicit SettingsPageController(int initialPage);

    int initialPage() const { return m_initialPage; }
    // The page the view shows now.
    int page() const { return int(m_position); }
    double position() const { return m_position; }
    void jumpToPage(int page);
    // What the view reports; announced as changed() like a jump.
    void setPosition(double position);
    // Released with the page: no view follows it any more.
    void dispose();
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void released();

private:
    int m_initialPage;
    double m_position;
    bool m_disposed = false;
};

class SettingsPageState
{
public:
    // `selectedTab` starts at `initialPage` when it is offered, else at the first offered key.
    SettingsPageState(UiInstance& instance, SettingsTabKey initialPage);
    SettingsPageState(const SettingsPageState&) = delete;
    SettingsPageState& operator=(const SettingsPageState&) = delete;
    // Removes "settingPageController", then "settingPageTabKey", then releases the controller.
    ~SettingsPageState();

    const std::vector<SettingsTabKey>& keys() const { return m_keys; }
    // The index of `key` among the offered ones; none when it is not offered.
    std::optional<int> indexOf(SettingsTabKey key) const;

    std::shared_ptr<Rx<SettingsTabKey>> selectedTab;
    std::shared_ptr<SettingsPageController> controller;
    Rx<bool> block{false};

private:
    void followController();

    UiInstance& m_instance;
    // A copy: the window's list may go before the page at the window's end.
    const std::vector<SettingsTabKey> m_keys;
};

} // namespace ui
