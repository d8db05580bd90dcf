// Any JSON object as a cm_file_transfer_log event, to a root holding connection 1 whose log is
// shown: every handler keeps its failure to itself, no crash. The first byte moves the clock.

#include "ffi.h"

#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct World : ui::testing::FuzzInstance
{
    World()
    {
        const auto client = ui::Client::Json::parse(R"({"id":1,"authorized":true,"is_file_transfer":false,
            "is_view_camera":false,"port_forward":"","name":"n","peer_id":"p","keyboard":true,"clipboard":true,
            "audio":true,"file":true,"restart":true,"recording":true,"block_input":true,"disconnected":false,
            "from_switch":false,"in_voice_call":false,"incoming_voice_call":false})");
        root->serverModel.clients.push_back(ui::Client::fromJson(client));
        root->cmFileModel.updateCurrentClientId(1);
        scheduler->runUntilIdle();
    }
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    if (size < 1) {
        return 0;
    }
    const auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data + 1),
                                                     reinterpret_cast<const char*>(data + size), nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    world.scheduler->advance(std::int64_t(data[0]) * 10);
    world.root->cmFileModel.onFileTransferLog(event);
    return 0;
}
