#include "ffi.h"

#include <dialog_manager.h>

namespace ui {

FFI::FFI(UiInstance& instance)
    : instance(instance)
    , serverModel(instance)
    , chatModel(instance)
    , cmFileModel(instance)
{}
FFI::~FFI() = default;

OverlayDialogManager& FFI::dialogManager()
{
    if (!m_dialogManager) {
        m_dialogManager = std::make_unique<OverlayDialogManager>(instance);
    }
    return *m_dialogManager;
}

void FFI::registerTerminalModel(std::int64_t terminalId, TerminalResponseHandler& model)
{
    m_terminalModels[terminalId] = &model;
}

void FFI::unregisterTerminalModel(std::int64_t terminalId)
{
    m_terminalModels.erase(terminalId);
}

void FFI::routeTerminalResponse(const nlohmann::ordered_json& event)
{
    auto it = m_terminalModels.find(getTerminalIdFromEvt(event));
    if (it != m_terminalModels.end()) {
        it->second->handleTerminalResponse(event);
    }
}

FFI* globalFFI(UiInstance& instance)
{
    return instance.registry().find<FFI>("").get();
}

} // namespace ui
