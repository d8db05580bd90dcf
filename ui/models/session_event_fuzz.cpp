// Session events from the core: any JSON object, of any name and with fields of any kind, through
// the session's dispatcher and its "msgbox" handling must end without a crash or an escaped
// exception; a failing handler only logs.

#include "ffi.h"
#include "shared_states.h"

#include <clipboard.h>
#include <fuzz_instance.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// No system clipboard without a GUI application.
class MemoryClipboard final : public ui::Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

struct World : ui::testing::FuzzInstance
{
    std::shared_ptr<ui::FFI> root;
    ui::FfiModel::Dispatcher dispatch;

    World()
    {
        instance->registry().put<ui::Clipboard>("", std::make_shared<MemoryClipboard>(), true);
        instance->registry().put<ui::FFI>("", ui::FFI::create(*instance), true);
        ui::initSharedStates(instance->registry(), "987654321");
        ui::ConnectionTypeState::init(instance->registry(), "987654321");
        root = ui::FFI::create(*instance);
        root->id = "987654321";
        dispatch = root->ffiModel.startEventListener(root->sessionId, root->id);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data),
                                               reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    world.instance->spawn(world.dispatch(event));
    world.instance->spawn(world.root->ffiModel.handleMsgBox(event, world.root->sessionId));
    world.scheduler->runUntilIdle();
    return 0;
}
