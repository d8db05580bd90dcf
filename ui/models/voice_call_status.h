#pragma once

// The session's voice call. The session toolbar selects by position (1 waiting, 2 connected), so
// the order is fixed and new values are appended.

namespace ui {

enum class VoiceCallStatus
{
    notStarted,
    waitingForResponse,
    connected,
    incoming,
};

} // namespace ui
