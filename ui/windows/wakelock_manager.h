#pragma once

// Keeps the machine awake while a session page of this window wants it (when the local option
// "keep-awake-during-outgoing-sessions" is on at the page's enable). One per instance, over the
// host's KeepAwake.

#include <ui_instance.h>

#include <set>
#include <string>

namespace ui {

class WakelockManager
{
public:
    explicit WakelockManager(UiInstance& instance)
        : m_instance(instance)
    {}
    ~WakelockManager();

    void enable(const std::string& key);
    void disable(const std::string& key);
    bool isOn() const { return m_wakelockOn; }

private:
    UiInstance& m_instance;
    std::set<std::string> m_enabledKeys;
    bool m_wakelockOn = false;
};

WakelockManager& wakelockManager(UiInstance& instance);

} // namespace ui
