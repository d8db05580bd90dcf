/*
 * Reads and stores the voice-call input device through the core. An empty stored name stands for
 * the default: getValue turns it into the translated "System Sound" label where loopback is
 * supported, and setDevice turns that label back into an empty name. Failed core calls are logged
 * and give empty results instead of an error.
 */
#include "audio_input.h"

#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

namespace ui::AudioInput {
namespace {

constexpr const char* kLogTarget = "audio_input";

} // namespace

std::string getDefault(UiInstance& instance)
{
    // The result wraps a bool: testing it tells whether the call worked, and *loopback is the
    // answer.
    auto loopback = callCore(instance, [](auto& core) { return core.mainAudioSupportLoopback(); });
    if (!loopback) {
        log::warn(kLogTarget, "mainAudioSupportLoopback failed: " + loopback.error().message);
        return {};
    }
    return *loopback ? translate(instance, "System Sound") : std::string();
}

Task<std::string> getAudioInput(UiInstance& instance, bool isCm)
{
    auto stored = co_await callCore(instance, [isCm](auto& core) { return core.getVoiceCallInputDevice(isCm); });
    if (!stored) {
        log::warn(kLogTarget, "getVoiceCallInputDevice failed: " + stored.error().message);
        co_return std::string();
    }
    co_return *stored;
}

Task<std::string> getValue(UiInstance& instance, bool isCm)
{
    std::string stored = co_await getAudioInput(instance, isCm);
    if (!stored.empty()) {
        co_return stored;
    }
    // Reached both when nothing is stored and when the read failed.
    co_return getDefault(instance);
}

Task<AudioDevicesInfo> getDevicesInfo(UiInstance& instance, bool isCm)
{
    auto inputs = co_await callCore(instance, [](auto& core) { return core.mainGetSoundInputs(); });
    if (!inputs) {
        log::warn(kLogTarget, "mainGetSoundInputs failed: " + inputs.error().message);
        // Leaves the current device empty too, without asking for it.
        co_return AudioDevicesInfo();
    }
    AudioDevicesInfo info;
    const std::string systemSound = getDefault(instance);
    if (!systemSound.empty()) {
        info.devices.push_back(systemSound);
    }
    info.devices.insert(info.devices.end(), inputs->begin(), inputs->end());
    info.current = co_await getValue(instance, isCm);
    co_return info;
}

Task<void> setDevice(UiInstance& instance, std::string device, bool isCm)
{
    // Storing the label itself would tie the setting to the current language. Without loopback the
    // default is empty, so a named device is stored as it is.
    const std::string stored = device == getDefault(instance) ? std::string() : device;
    auto set = co_await callCore(instance, [&](auto& core) { return core.setVoiceCallInputDevice(isCm, stored); });
    if (!set) {
        log::warn(kLogTarget, "setVoiceCallInputDevice failed: " + set.error().message);
    }
}

} // namespace ui::AudioInput
