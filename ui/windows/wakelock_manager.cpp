/*
 * Keeps at most one keep-awake hold for its window while any key is enabled. The first enabled key
 * acquires it, disabling the last one releases it, and the destructor releases a hold still taken.
 * m_wakelockOn records whether the hold is taken, which keeps acquire and release in pairs.
 */
#include "wakelock_manager.h"

#include <translate_options.h>

namespace ui {

WakelockManager::~WakelockManager()
{
    // The facility counts every window's hold; a window that goes releases its own.
    if (m_wakelockOn) {
        m_instance.host().keepAwake().release();
    }
}

void WakelockManager::enable(const std::string& key)
{
    // Read only here: disable does not look at the option, so a hold taken while it was on is
    // still released after it is turned off.
    if (!mainGetLocalBoolOptionSync(m_instance, "keep-awake-during-outgoing-sessions")) {
        return;
    }
    m_enabledKeys.insert(key);
    if (!m_wakelockOn) {
        m_instance.host().keepAwake().acquire();
        m_wakelockOn = true;
    }
}

void WakelockManager::disable(const std::string& key)
{
    // The keys are a set and not a count: a key enabled twice is gone after one disable, and an
    // unknown key changes nothing.
    m_enabledKeys.erase(key);
    if (m_enabledKeys.empty() && m_wakelockOn) {
        m_instance.host().keepAwake().release();
        m_wakelockOn = false;
    }
}

WakelockManager& wakelockManager(UiInstance& instance)
{
    return instance.registry().permanent<WakelockManager>(
        "", [&instance] { return std::make_shared<WakelockManager>(instance); });
}

} // namespace ui
