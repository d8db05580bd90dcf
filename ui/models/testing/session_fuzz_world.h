#pragma once

// A fuzz target's session: a root of the peer "987654321" with its shared states, the window-wide
// root and an in-memory clipboard (no GUI application), and the dispatcher of its events.

#include "ffi.h"
#include "shared_states.h"

#include <clipboard.h>
#include <fuzz_instance.h>

#include <memory>

namespace ui::testing {

class MemoryClipboard final : public Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

struct SessionFuzzWorld : FuzzInstance
{
    std::shared_ptr<FFI> root;
    FfiModel::Dispatcher dispatch;

    SessionFuzzWorld()
    {
        instance->registry().put<Clipboard>("", std::make_shared<MemoryClipboard>(), true);
        instance->registry().put<FFI>("", FFI::create(*instance), true);
        initSharedStates(instance->registry(), "987654321");
        ConnectionTypeState::init(instance->registry(), "987654321");
        root = FFI::create(*instance);
        root->id = "987654321";
        dispatch = root->ffiModel.startEventListener(root->sessionId, root->id);
    }
};

} // namespace ui::testing
