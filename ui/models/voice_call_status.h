#pragma once

// The session's voice call. The session toolbar selects by position (1 waiting, 2 connected), so
// the order is fixed and new values are appended.

#include <string>

namespace ui {

enum class VoiceCallStatus
{
    notStarted,
    waitingForResponse,
    connected,
    incoming,
};

// "VoiceCallStatus." + the member's name.
inline std::string toString(VoiceCallStatus status)
{
    switch (status) {
    case VoiceCallStatus::notStarted:
        break;
    case VoiceCallStatus::waitingForResponse:
        return "VoiceCallStatus.waitingForResponse";
    case VoiceCallStatus::connected:
        return "VoiceCallStatus.connected";
    case VoiceCallStatus::incoming:
        return "VoiceCallStatus.incoming";
    }
    return "VoiceCallStatus.notStarted";
}

} // namespace ui
