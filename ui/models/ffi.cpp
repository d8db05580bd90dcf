#include "ffi.h"

#include <dialog_manager.h>

namespace ui {

FFI::FFI(UiInstance& instance)
    : instance(instance)
{}
FFI::~FFI() = default;

OverlayDialogManager& FFI::dialogManager()
{
    if (!m_dialogManager) {
        m_dialogManager = std::make_unique<OverlayDialogManager>(instance);
    }
    return *m_dialogManager;
}

FFI* globalFFI(UiInstance& instance)
{
    return instance.registry().find<FFI>("").get();
}

} // namespace ui
