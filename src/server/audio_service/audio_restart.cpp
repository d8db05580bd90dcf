/*
 * Holds a restart flag and the chosen input device; storing a changed device raises the flag,
 * which reading leaves up.
 */
#include "audio_restart.h"

#include "log.h"
#include "process_state.h"

#include <atomic>
#include <mutex>

namespace libtarnwick::server::audio_service {
namespace {

constexpr std::string_view kTarget = "libtarnwick::server::audio_service";

std::atomic<bool> restart_flag{false};
std::mutex device_mutex;
std::optional<std::string> device;

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    restart_flag = false;
    std::lock_guard lock(device_mutex);
    device.reset();
});

} // namespace

void request_audio_restart()
{
    qel_common::log::info(kTarget, "restart the audio service, freezing now...");
    restart_flag.store(true);
}

bool audio_restart_requested()
{
    return restart_flag.load();
}

void set_voice_call_input_device(std::string new_device)
{
    {
        // One lock covers compare and store, and ends before the restart is requested, so no
        // logging happens under the mutex.
        std::lock_guard lock(device_mutex);
        // An unset optional never equals a string, so the first device counts as a change even
        // when it is empty.
        if (device == new_device) {
            return;
        }
        device = std::move(new_device);
    }
    request_audio_restart();
}

std::optional<std::string> voice_call_input_device()
{
    std::lock_guard lock(device_mutex);
    return device;
}

} // namespace libtarnwick::server::audio_service
