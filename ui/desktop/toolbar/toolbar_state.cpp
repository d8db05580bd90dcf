/*
 * Keeps a tab's toolbar flags in memory and in step with the core. The constructor reads and
 * decodes the stored pin, while collapse and hide wait for init, which needs a session id. The
 * switches change the flag in memory, start the call to the core and leave its answer to a spawned
 * task that logs a failure; the flag is not turned back then.
 */
#include "toolbar_state.h"

#include <platform_ffi.h>
#include <ui_instance.h>
#include <ui_log.h>
#include <when_all.h>

#include <nlohmann/json.hpp>

#include <QPointer>

#include <optional>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::toolbar_state";
constexpr std::string_view kPinKey = "remoteMenubarState";

// One toggle read; a null answer counts as false.
Task<void> readToggle(UiInstance& instance, bridge::SessionId id, std::string option,
                      std::optional<CoreResult<bool>>& out)
{
    // `option` is taken by value, so it lives in the coroutine frame while the answer is awaited.
    auto answer = co_await callCore(instance, [&](auto& core) { return core.sessionGetToggleOption(id, option); });
    if (answer) {
        out = answer->value_or(false);
    } else {
        out = answer.error();
    }
}

} // namespace

DecodedToolbarPin decodeToolbarPin(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // With exceptions turned off, bad text gives a discarded value, which has to be tested before
    // the type checks.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return {false, "not a JSON text"};
    }
    // A stored JSON null counts as nothing stored, not as an error.
    if (json.is_null()) {
        return {};
    }
    if (!json.is_object()) {
        return {false, std::string("a ") + json.type_name() + " is not a map"};
    }
    auto it = json.find("pin");
    if (it == json.end() || it->is_null()) {
        return {};
    }
    if (!it->is_boolean()) {
        return {false, std::string("\"pin\" is a ") + it->type_name() + ", not a boolean"};
    }
    return {it->get<bool>(), {}};
}

std::string encodeToolbarPin(bool pin)
{
    return nlohmann::json{{"pin", pin}}.dump();
}

ToolbarState::ToolbarState(UiInstance& instance)
    : m_instance(instance)
{
    // A failed read becomes an empty text, which decodes to unpinned without an error, so the log
    // line below is about malformed text alone.
    const auto stored = callCore(instance, [](auto& core) { return core.getLocalUiOption(std::string(kPinKey)); });
    const auto decoded = decodeToolbarPin(stored ? *stored : std::string());
    if (!decoded.error.empty()) {
        log::debug(kLogTarget, "Failed to decode toolbar state " + decoded.error);
    }
    m_pin.set(decoded.pin);
}

Task<CoreResult<void>> ToolbarState::init(bridge::SessionId sessionId)
{
    // m_initializing covers the time between the first call and its answers. A second caller in
    // that time gets success although the flags are not loaded yet.
    if (initialized.get() || m_initializing) {
        co_return CoreResult<void>{};
    }
    m_initializing = true;
    // The tab may close during the reads and destroy this object. The QPointer is null then, so no
    // member may be touched after the wait until it is checked.
    QPointer<ToolbarState> self(this);
    UiInstance& instance = m_instance;
    std::optional<CoreResult<bool>> collapsed;
    std::optional<CoreResult<bool>> hidden;
    co_await whenAll(readToggle(instance, sessionId, "collapse_toolbar", collapsed),
                     readToggle(instance, sessionId, "hide-toolbar", hidden));
    if (!self) {
        co_return CoreError{"GONE", "the toolbar state is gone"};
    }
    m_initializing = false;
    initialized.set(true);
    // Both results are checked before either flag is set: if one read fails, neither flag takes a
    // value. If both fail, the error of collapse is returned.
    for (const auto* read : {&*collapsed, &*hidden}) {
        if (!*read) {
            co_return read->error();
        }
    }
    collapse.set(**collapsed);
    hide.set(**hidden);
    co_return CoreResult<void>{};
}

void ToolbarState::switchPin()
{
    m_pin.set(!m_pin.get());
    const auto text = encodeToolbarPin(m_pin.get());
    auto call = callCore(m_instance, [&](auto& core) { return core.setLocalUiOption(std::string(kPinKey), text); });
    // The call is passed as a parameter because the coroutine frame keeps parameters, while
    // captures would go with the temporary lambda. The task uses no member, so it may outlive this
    // state.
    m_instance.spawn(
        [](Task<CoreResult<void>> call) -> Task<void> {
            const auto stored = co_await std::move(call);
            if (!stored) {
                log::warn(kLogTarget, "storing the toolbar pin failed: " + stored.error().message);
            }
        }(std::move(call)),
        "toolbar pin");
}

// The core is asked to toggle and is not given a value, so the flag matches the core's option only
// where both were equal before.
void ToolbarState::toggleInCore(bridge::SessionId sessionId, std::string option, Rx<bool>& flag)
{
    auto call = callCore(m_instance, [&](auto& core) { return core.sessionToggleOption(sessionId, option); });
    m_instance.spawn(
        [](Task<CoreResult<void>> call, std::string option) -> Task<void> {
            const auto toggled = co_await std::move(call);
            if (!toggled) {
                log::warn(kLogTarget, "toggling " + option + " failed: " + toggled.error().message);
            }
        }(std::move(call), option),
        "toolbar toggle");
    flag.set(!flag.get());
}

void ToolbarState::switchHide(bridge::SessionId sessionId)
{
    toggleInCore(sessionId, "hide-toolbar", hide);
}

void ToolbarState::switchCollapse(bridge::SessionId sessionId)
{
    toggleInCore(sessionId, "collapse_toolbar", collapse);
}

} // namespace ui
