#include "toolbar_panel.h"

#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

bool isToolbarPanelArgument(std::string_view text)
{
    auto map = nlohmann::ordered_json::parse(text, nullptr, false);
    if (map.is_discarded() || !map.is_object()) {
        return false;
    }
    auto it = map.find("toolbarPanel");
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

void runToolbarPanel(UiInstance& instance)
{
    auto* window = instance.window();
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("Toolbar panel"), window);
    label->setObjectName("toolbarPanelPlaceholder");
    layout->addWidget(label);
    if (instance.windowId) {
        instance.attachWindow(*instance.windowId);
        instance.host().multiWindow().invoke(0, "toolbar_panel_ready", nlohmann::ordered_json(*instance.windowId),
                                             *instance.windowId, nullptr);
    }
}

} // namespace ui
