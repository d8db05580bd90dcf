// Any text as the address-book cache the core hands back: no crash, and an accepted cache
// re-serialises to a text that reads back to the same books.

#include <ffi.h>

#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct World : ui::testing::FuzzInstance
{
    World() { standin_core::setProfileOption("local", "access_token", "fuzz-token"); }
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    auto& model = world.root->abModel;
    const auto cache = ui::AbJson::parse(reinterpret_cast<const char*>(data),
                                         reinterpret_cast<const char*>(data + size), nullptr, false);
    if (!cache.is_object() || model._deserializeCache(cache)) {
        return 0;
    }
    // The current book is whichever the entries name last, so both texts write the same books.
    const auto names = model.addressBookNames();
    model.currentName.set(names.empty() ? std::string() : names.back());
    const std::string first = model._serializeCache();
    if (model._deserializeCache(ui::AbJson::parse(first))) {
        std::abort();
    }
    model.currentName.set(names.empty() ? std::string() : names.back());
    if (model._serializeCache() != first) {
        std::abort();
    }
    world.scheduler->runUntilIdle();
    return 0;
}
