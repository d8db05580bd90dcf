#pragma once

// A port-forward window (PortForwardInstance) with its root view opened from a launch JSON:
// calls from other windows, its tabs and pages.

#include <desktop_port_forward_screen.h>
#include <port_forward_instance.h>
#include <port_forward_page.h>
#include <port_forward_tab_page.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ui::testing {

class PortForwardWindowFixture : public PortForwardInstance
{
public:
    ~PortForwardWindowFixture()
    {
        delete screen;
        settle();
    }

    void open(const std::string& launch)
    {
        screen = new DesktopPortForwardScreen(
            instance(), nlohmann::ordered_json::parse(launch), [this] { ++reloads; }, window());
        screen->resize(window()->size());
        screen->show();
        settle();
    }
    PortForwardTabPage& tabPage() { return screen->tabPage(); }
    DesktopTabController& tabs() { return tabPage().tabController(); }
    // A call of another window to this one: the answer's error, "" for a success with no value,
    // or the value's JSON.
    std::string call(const std::string& method, const host::Json& argument)
    {
        std::string out = "no answer";
        fixture.host.multi.windows[kWindowId].handler(method, argument, 0, [&out](host::Answer answer) {
            out = !answer ? answer.error().text : !*answer ? std::string() : answer->value().dump();
        });
        settle();
        return out;
    }
    std::vector<std::string> keys()
    {
        std::vector<std::string> out;
        for (const auto& tab : tabs().state().tabs) {
            out.push_back(tab.key);
        }
        return out;
    }
    PortForwardPage* page(int index)
    {
        return static_cast<PortForwardPage*>(tabs().state().tabs.at(std::size_t(index)).page.data());
    }
    std::size_t hostLog(const std::string& line) const
    {
        return std::size_t(std::count(fixture.host.log.begin(), fixture.host.log.end(), line));
    }
    std::size_t closes() const { return hostLog("mw " + std::to_string(kWindowId) + ": close"); }

    DesktopPortForwardScreen* screen = nullptr;
    int reloads = 0;
};

} // namespace ui::testing
