#pragma once

// A key event of the remote view as the session's input model takes it, and the lock keys' state
// read at the moment a key is sent.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class KeyEventKind
{
    down,
    repeat,
    up,
};

// The modifier keys the model tracks, in the order their held keys are released.
enum class ModifierKey
{
    shiftLeft,
    shiftRight,
    controlLeft,
    controlRight,
    altLeft,
    altRight,
    metaLeft,
    metaRight,
    super,
};
inline constexpr std::size_t kModifierKeyCount = 9;

struct KeyEvent
{
    KeyEventKind kind = KeyEventKind::down;
    // The physical key's USB HID usage, page in the high 16 bits (the keyboard page is 7); 0 unknown.
    std::uint32_t usbHid = 0;
    // The logical key as Qt names it (Qt::Key), and its modifier identity when it is one.
    int logicalKey = 0;
    std::optional<ModifierKey> modifier;
    std::string character;
    std::int64_t timeStampMs = 0;
};

// One key-up per modifier key that is held, by ModifierKey.
using ToReleaseKeys = std::array<std::optional<KeyEvent>, kModifierKeyCount>;

struct LockKeys
{
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// The local keyboard's lock keys.
class LockState
{
public:
    virtual ~LockState() = default;
    virtual LockKeys current() const = 0;
};

// The X server's indicators on the xcb platform; all off elsewhere.
std::shared_ptr<LockState> systemLockState();

} // namespace ui
