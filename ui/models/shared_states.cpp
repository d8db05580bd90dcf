/*
 * Registers and removes the per-peer observables of a session page as one set. Each call works on
 * the registry entries of the given peer id, so sessions with different peers do not touch each
 * other's values.
 */
#include "shared_states.h"

#include <peer_bool_option.h>

namespace ui {

// Running this again for a registered peer resets the PeerState values to their initial ones,
// except the privacy mode, which keeps what it holds.
void initSharedStates(Registry& registry, const std::string& peerId)
{
    PrivacyModeState::init(registry, peerId);
    BlockInputState::init(registry, peerId);
    CurrentDisplayState::init(registry, peerId);
    KeyboardEnabledState::init(registry, peerId);
    ShowRemoteCursorState::init(registry, peerId);
    ShowRemoteCursorLockState::init(registry, peerId);
    RemoteCursorMovedState::init(registry, peerId);
    FingerprintState::init(registry, peerId);
    PeerBoolOption::init(registry, peerId, [] { return false; });
    UnreadChatCountState::init(registry, peerId);
}

// Mirrors initSharedStates: a state added there needs its removal here, or its entry outlives the
// page and the next init finds the old value.
void removeSharedStates(Registry& registry, const std::string& peerId)
{
    PrivacyModeState::remove(registry, peerId);
    BlockInputState::remove(registry, peerId);
    CurrentDisplayState::remove(registry, peerId);
    ShowRemoteCursorState::remove(registry, peerId);
    ShowRemoteCursorLockState::remove(registry, peerId);
    KeyboardEnabledState::remove(registry, peerId);
    RemoteCursorMovedState::remove(registry, peerId);
    FingerprintState::remove(registry, peerId);
    PeerBoolOption::remove(registry, peerId);
    UnreadChatCountState::remove(registry, peerId);
}

} // namespace ui
