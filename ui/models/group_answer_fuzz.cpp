// Any text as a group page or as the group cache: no crash, no unbounded paging, and an accepted
// cache re-serialises to a text that reads back to the same lists.

#include <ab_answers.h>
#include <ffi.h>

#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Built once and reused for later inputs, as creating an instance per input would be slow;
// _deserializeCache() empties the lists first, so records of one input do not reach the next.
struct World : ui::testing::FuzzInstance
{
    World() { standin_core::setProfileOption("local", "access_token", "fuzz-token"); }
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
};

void readPage(const ui::GroupJson& page)
{
    ui::AbPaging paging;
    auto entries = paging.read(page);
    if (!entries || !*entries) {
        return;
    }
    ui::KeyedRecords<ui::DeviceGroupPayload> groups;
    ui::KeyedRecords<ui::UserPayload> users;
    ui::KeyedRecords<std::shared_ptr<ui::Peer>> peers;
    (void)ui::mergeDeviceGroups(**entries, groups);
    (void)ui::mergeUsers(**entries, users);
    (void)ui::mergePeers(**entries, peers);
    // An entry adds at most one record, so a page of three entries can give three users at most,
    // fewer when keys repeat.
    if (groups.records().size() > (*entries)->size() || users.records().size() > (*entries)->size() ||
        peers.records().size() > (*entries)->size()) {
        std::abort();
    }
    (void)paging.next();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::int64_t status : {200, 500}) {
        auto page = ui::_jsonDecodeRespMap(text, status);
        if (page) {
            readPage(*page);
        } else if (page.error().empty()) {
            // A refused page must say why, since the pull shows this text to the user.
            std::abort();
        }
    }
    auto& model = world.root->groupModel;
    const auto cache = ui::GroupJson::parse(text, nullptr, false);
    if (!cache.is_object() || model._deserializeCache(cache)) {
        return 0;
    }
    const std::string first = model._serializeCache();
    // The model's own text must load without a fault and serialise to the same bytes; a field lost
    // or altered on the way shows up as a difference.
    if (model._deserializeCache(ui::GroupJson::parse(first)) || model._serializeCache() != first) {
        std::abort();
    }
    world.scheduler->runUntilIdle();
    return 0;
}
