#include "server_model.h"

#include <input_formatters.h>
#include <platform_ffi.h>

#include <ui_log.h>

namespace ui {

Task<void> ServerModel::fetchID(UiInstance& instance)
{
    auto id = co_await callCore(instance, [](auto& core) { return core.mainGetMyId(); });
    if (!id) {
        log::debug("ui::models", "mainGetMyId failed: " + id.error().message);
        co_return;
    }
    serverId.set(formatID(QString::fromStdString(*id)).toStdString());
}

} // namespace ui
