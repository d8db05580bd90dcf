#pragma once

// The audio service's restart request and the voice-call input device, set by settings changes.

#include <optional>
#include <string>

namespace libtarnwick::server::audio_service {

// Logs "restart the audio service, freezing now..." and raises the restart flag.
void request_audio_restart();
bool audio_restart_requested();

// Stores a device that differs from the stored one, then requests an audio restart; the same
// device again changes nothing.
void set_voice_call_input_device(std::string device);
std::optional<std::string> voice_call_input_device();

} // namespace libtarnwick::server::audio_service
