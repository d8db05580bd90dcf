/*
 * Keeps the selected tab in step with the position of the sections' page view. A jump or a
 * reported position goes through setPosition, whose changed() signal makes the page state select
 * the key at the whole part of the position. The page state publishes both objects in the window's
 * registry while it lives and withdraws them before the controller announces its release.
 */
#include "settings_page_state.h"

#include <algorithm>
#include <cmath>

namespace ui {

SettingsPageController::SettingsPageController(int initialPage)
    : m_initialPage(initialPage)
    , m_position(initialPage)
{}

void SettingsPageController::jumpToPage(int page)
{
    setPosition(page);
}

void SettingsPageController::setPosition(double position)
{
    // Non-finite values must stay out because page() casts the position to int.
    if (m_disposed || !std::isfinite(position) || position == m_position) {
        return;
    }
    m_position = position;
    Q_EMIT changed();
}

void SettingsPageController::dispose()
{
    if (!m_disposed) {
        m_disposed = true;
        Q_EMIT released();
    }
}

SettingsPageState::SettingsPageState(UiInstance& instance, SettingsTabKey initialPage)
    : m_instance(instance)
    , m_keys(tabKeys(instance))
{
    const int index = indexOf(initialPage).value_or(0);
    // Index 0 is read when the key is not offered, so the list must hold at least one key.
    selectedTab = std::make_shared<Rx<SettingsTabKey>>(m_keys[std::size_t(index)]);
    controller = std::make_shared<SettingsPageController>(index);
    instance.registry().put(kSettingPageTabKeyTag, selectedTab);
    instance.registry().put(kSettingPageControllerTag, controller);
    followController();
}

SettingsPageState::~SettingsPageState()
{
    auto& registry = m_instance.registry();
    // Only our own: a newer page's registrations stay.
    if (registry.find<SettingsPageController>(kSettingPageControllerTag) == controller) {
        registry.remove<SettingsPageController>(kSettingPageControllerTag);
    }
    if (registry.find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag) == selectedTab) {
        registry.remove<Rx<SettingsTabKey>>(kSettingPageTabKeyTag);
    }
    // Last, so that handlers of released() find both registrations gone.
    controller->dispose();
}

std::optional<int> SettingsPageState::indexOf(SettingsTabKey key) const
{
    const auto at = std::find(m_keys.begin(), m_keys.end(), key);
    if (at == m_keys.end()) {
        return std::nullopt;
    }
    return int(at - m_keys.begin());
}

void SettingsPageState::followController()
{
    QObject::connect(controller.get(), &RxBase::changed, selectedTab.get(),
                     [selected = selectedTab.get(), page = controller.get(), keys = m_keys] {
                         // Floor, not a cast: -0.5 becomes -1 and is ignored, where truncation
                         // would select the first tab.
                         const double whole = std::floor(page->position());
                         if (whole >= 0 && whole < double(keys.size())) {
                             selected->set(keys[std::size_t(whole)]);
                         }
                     });
}

} // namespace ui
