// Any text as the body of a legacy book's GET: no crash; a book changes only by a document read
// whole, and an accepted document re-serialises to one that reads back to the same book.

#include <legacy_ab.h>

#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct World : ui::testing::FuzzInstance
{
    std::shared_ptr<ui::LegacyAb> book = std::make_shared<ui::LegacyAb>(*instance, std::weak_ptr<ui::AbModel*>());
    std::shared_ptr<ui::LegacyAb> copy = std::make_shared<ui::LegacyAb>(*instance, std::weak_ptr<ui::AbModel*>());
};

std::string text(const ui::AbJson& json)
{
    return json.dump(-1, ' ', false, ui::AbJson::error_handler_t::replace);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    using Kind = ui::LegacyAb::PullAnswer::Kind;
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto read = ui::LegacyAb::readPullAnswer(body, 200);
    if (read.kind == Kind::document) {
        if (!read.error.empty() || read.unreadable) {
            std::abort();
        }
    } else if (read.unreadable && read.error.empty()) {
        std::abort();
    }
    // The same text as the inner document of an answer.
    auto inner = ui::LegacyAb::readPullAnswer(text(ui::AbJson{{"data", body}}), 200);
    for (auto* answer : {&read, &inner}) {
        if (answer->kind != Kind::document) {
            continue;
        }
        world.book->apply(std::move(answer->content));
        const std::string first = text(world.book->_serialize());
        auto again = ui::LegacyAb::readPullAnswer(text(ui::AbJson{{"data", first}}), 200);
        if (again.kind != Kind::document) {
            std::abort();
        }
        world.copy->apply(std::move(again.content));
        if (text(world.copy->_serialize()) != first) {
            std::abort();
        }
    }
    world.scheduler->runUntilIdle();
    return 0;
}
