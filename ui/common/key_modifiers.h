#pragma once

// "Control held" and "Cmd held" from Qt's modifiers, per platform. On macOS Qt reports the
// physical Control key as Qt::MetaModifier and Cmd as Qt::ControlModifier; on Linux Control is
// Qt::ControlModifier and the logical Cmd is the Super key (Qt::MetaModifier). Key rules go
// through these, so no widget tests Qt::ControlModifier directly.

#include <Qt>

namespace ui {

enum class KeyPlatform
{
    macOS,
    linuxDesktop,
};

#ifdef Q_OS_MACOS
inline constexpr KeyPlatform kHostKeyPlatform = KeyPlatform::macOS;
#else
inline constexpr KeyPlatform kHostKeyPlatform = KeyPlatform::linuxDesktop;
#endif

// The physical Control key.
inline bool isControlHeld(Qt::KeyboardModifiers modifiers, KeyPlatform platform = kHostKeyPlatform)
{
    return modifiers.testFlag(platform == KeyPlatform::macOS ? Qt::MetaModifier : Qt::ControlModifier);
}

// The logical Cmd key.
inline bool isCmdHeld(Qt::KeyboardModifiers modifiers, KeyPlatform platform = kHostKeyPlatform)
{
    return modifiers.testFlag(platform == KeyPlatform::macOS ? Qt::ControlModifier : Qt::MetaModifier);
}

} // namespace ui
