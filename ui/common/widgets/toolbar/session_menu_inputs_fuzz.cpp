// Peer information and codec availability come from the peer: whatever their additions hold,
// every list builder must end without a crash, select at most one radio entry per list and
// label every entry.

#include "display_menus.h"
#include "privacy_mode_menu.h"
#include "toolbar_controls.h"
#include "virtual_display_menu.h"

#include <clipboard.h>
#include <ffi.h>
#include <fuzz_instance.h>
#include <shared_states.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Reads as empty and drops writes, so the builders find a clipboard in the registry without
// touching the system's.
class MemoryClipboard final : public ui::Clipboard
{
public:
    QString text() const override { return {}; }
    void setText(const QString&) override {}
};

constexpr const char* kPeer = "987654321";

// The session the builders run against. The clipboard and the peer's shared states are registered
// before the FFI is created, and the FFI takes the same id the states were made for, so lookups by
// kPeer find them.
struct World : ui::testing::FuzzInstance
{
    std::shared_ptr<ui::FFI> root;

    World()
    {
        instance->registry().put<ui::Clipboard>("", std::make_shared<MemoryClipboard>(), true);
        ui::initSharedStates(instance->registry(), kPeer);
        root = ui::FFI::create(*instance);
        root->id = kPeer;
    }

    // Runs a coroutine to its end from plain code: the wrapper stores the result in `out`, and the
    // scheduler is drained before `out` is read. Without a result the caller gets an empty T,
    // which for a list passes the checks.
    template <class T>
    T run(ui::Task<T> task)
    {
        std::optional<T> out;
        // The lambda captures nothing and takes its data as parameters, which live in the
        // coroutine frame; captures would die with the temporary closure at the end of this
        // statement.
        instance->spawn([](ui::Task<T> task, std::optional<T>& out) -> ui::Task<void> {
            out = co_await std::move(task);
        }(std::move(task), out));
        scheduler->runUntilIdle();
        return out.value_or(T());
    }
};

// Aborting is how a broken rule reaches the fuzzer. No selected entry is accepted, since a peer's
// or stored value may match none of the choices; two are not.
template <class Entries>
void checkRadios(const Entries& entries)
{
    int selected = 0;
    for (const auto& entry : entries) {
        selected += entry.selected() ? 1 : 0;
        if (entry.label.empty()) {
            std::abort();
        }
    }
    if (selected > 1) {
        std::abort();
    }
}

template <class Entries>
void checkLabels(const Entries& entries)
{
    for (const auto& entry : entries) {
        // Decided at compile time, so one template serves records with a divider flag and those
        // without, such as TToggleMenu. Dividers may have no label.
        if constexpr (requires { entry.divider; }) {
            if (entry.divider) {
                continue;
            }
        }
        if (entry.label.empty()) {
            std::abort();
        }
    }
}

} // namespace

// The input: a JSON object {"additions": {...}, "codecs": text or any, "platform", "version",
// "display", "preference"}; anything else is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once and reused by later inputs, so the peer fields below are overwritten on each run.
    static World world;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and ends the run below.
    auto input = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data),
                                               reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!input.is_object()) {
        return 0;
    }
    auto& pi = world.root->ffiModel.pi();
    pi.platformAdditions = input.value("additions", nlohmann::ordered_json::object());
    // The additions can be any JSON value, such as a number or a list; they are replaced by an
    // empty object, so the builders always look up keys in an object.
    if (!pi.platformAdditions.is_object()) {
        pi.platformAdditions = nlohmann::ordered_json::object();
    }
    auto text = [&](const char* key) {
        auto it = input.find(key);
        return it != input.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    pi.platform = text("platform");
    pi.version = text("version");
    if (auto it = input.find("display"); it != input.end() && it->is_number_integer()) {
        // The remainder keeps the sign, so the index lies between -3 and 3: 7 gives 3 and -5 gives
        // -1. Negative displays are thus tried too.
        pi.currentDisplay = int(it->get<std::int64_t>() % 4);
    }
    // Text goes to the core's answer as it is, so malformed codec lists are tried; other values
    // are serialized, so {"a":true} arrives as that JSON text.
    const auto codecs = input.contains("codecs") ? (input["codecs"].is_string() ? input["codecs"].get<std::string>()
                                                                                : input["codecs"].dump())
                                                 : std::string();
    standin_core::setAnswer("wire_session_alternative_codecs",
                            standin_core::Answer::value(standin_core::CoreValue::text(codecs)));
    standin_core::setAnswer("wire_session_get_option",
                            standin_core::Answer::value(standin_core::CoreValue::text(text("preference"))));

    // The core's answers are set before this point because the builders may ask for them while
    // running. Builders that return a task go through run(); the others are called directly.
    checkLabels(ui::toolbarControls(kPeer, world.root));
    checkRadios(world.run(ui::toolbarViewStyle(world.root)));
    checkRadios(world.run(ui::toolbarImageQuality(kPeer, world.root)));
    checkRadios(world.run(ui::toolbarCodec(world.root)));
    checkLabels(world.run(ui::toolbarCursor(kPeer, world.root)));
    checkLabels(world.run(ui::toolbarDisplayToggle(kPeer, world.root)));
    checkLabels(ui::toolbarKeyboardToggles(world.root));
    auto privacy = ui::PrivacyModeState::find(world.instance->registry(), kPeer);
    checkLabels(ui::toolbarPrivacyMode(*privacy, world.root));
    // Held by name: the range of a for loop would outlive a temporary menu.
    const auto menu = ui::getVirtualDisplayMenuChildren(world.root, kPeer);
    for (const auto& item : menu->items()) {
        if (item.kind != ui::VirtualDisplayItem::Kind::divider && item.label.empty()) {
            std::abort();
        }
    }
    return 0;
}
