/*
 * Carries message data and no behaviour beyond comparison: each struct is the content of one
 * variant, and the aliases gather the structs into the types the reading engine fills. There
 * read_enum turns a tag name into an index, read_alternative emplaces that alternative with no
 * arguments, and the content is then read into its members in place. So every alternative must be
 * default-constructible, and moving one within an alias without moving its name in the matching
 * table makes a tag open the wrong struct. A struct without members takes null or no content, so
 * giving it a member changes what the reader accepts.
 */
#pragma once

// The nested payload types of the IPC message: keyboard, mouse, control, privacy mode, portable
// service, whiteboard and file-system requests. Each nested enum is a std::variant of one struct
// per variant, in declaration order: the variant index is the index the readers dispatch on.

#include "byte_block.h"

#include "key.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {

using input::Key;
using input::MouseButton;

// --- keyboard ---
namespace keyboard {
struct Sequence
{
    std::string text;
    bool operator==(const Sequence&) const = default;
};
struct KeyDown
{
    // Key needs a default constructor of its own, because the alternative is emplaced before
    // read_key assigns the key that was read.
    Key key;
    bool operator==(const KeyDown&) const = default;
};
// Same member as KeyDown but a distinct type: the variant compares its index first, so a KeyUp
// does not equal a KeyDown of the same key.
struct KeyUp
{
    Key key;
    bool operator==(const KeyUp&) const = default;
};
struct KeyClick
{
    Key key;
    bool operator==(const KeyClick&) const = default;
};
struct GetKeyState
{
    Key key;
    bool operator==(const GetKeyState&) const = default;
};
} // namespace keyboard
using DataKeyboard =
    std::variant<keyboard::Sequence, keyboard::KeyDown, keyboard::KeyUp, keyboard::KeyClick, keyboard::GetKeyState>;

namespace keyboard_response {
// Shares its name with the request in `keyboard` but holds the answer, so the namespace must be
// spelled out wherever both are in view.
struct GetKeyState
{
    bool state = false;
    bool operator==(const GetKeyState&) const = default;
};
} // namespace keyboard_response
using DataKeyboardResponse = std::variant<keyboard_response::GetKeyState>;

// --- mouse and control ---
namespace mouse {
struct MoveTo
{
    // Bounded by the type when read: 2147483647 is taken, while 2147483648 fails the range test in
    // read_integer and refuses the message instead of wrapping.
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const MoveTo&) const = default;
};
struct MoveRelative
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const MoveRelative&) const = default;
};
struct Down
{
    // read_mouse_button casts the position of the name in kMouseButtonTable to this type, so the
    // table and the enumerators must keep the same order.
    MouseButton button = MouseButton::Left;
    bool operator==(const Down&) const = default;
};
struct Up
{
    MouseButton button = MouseButton::Left;
    bool operator==(const Up&) const = default;
};
struct Click
{
    MouseButton button = MouseButton::Left;
    bool operator==(const Click&) const = default;
};
struct ScrollX
{
    std::int32_t amount = 0;
    bool operator==(const ScrollX&) const = default;
};
struct ScrollY
{
    std::int32_t amount = 0;
    bool operator==(const ScrollY&) const = default;
};
// Being empty sends it down the unit path: a missing "c" and a null one both read, while an empty
// map is refused.
struct Refresh
{
    bool operator==(const Refresh&) const = default;
};
} // namespace mouse
using DataMouse = std::variant<mouse::MoveTo, mouse::MoveRelative, mouse::Down, mouse::Up, mouse::Click, mouse::ScrollX,
                               mouse::ScrollY, mouse::Refresh>;

namespace control {
struct Resolution
{
    std::int32_t minx = 0;
    std::int32_t maxx = 0;
    std::int32_t miny = 0;
    std::int32_t maxy = 0;
    bool operator==(const Resolution&) const = default;
};
} // namespace control
using DataControl = std::variant<control::Resolution>;

namespace privacy {
// The three states hold no data, so the active alternative is the whole value. A
// default-constructed PrivacyModeState holds this one, as it comes first.
struct OffSucceeded
{
    bool operator==(const OffSucceeded&) const = default;
};
struct OffByPeer
{
    bool operator==(const OffByPeer&) const = default;
};
struct OffUnknown
{
    bool operator==(const OffUnknown&) const = default;
};
} // namespace privacy
using PrivacyModeState = std::variant<privacy::OffSucceeded, privacy::OffByPeer, privacy::OffUnknown>;

// The values are positions in the name table of read_switch_uuid_action: "Consume" matches at
// index 1 and is cast to 1. Reordering one side alone swaps the two actions.
enum class SwitchUuidAction : std::uint8_t
{
    Check,
    Consume,
};

// --- portable service ---
namespace portable {
struct Ping
{
    bool operator==(const Ping&) const = default;
};
struct Pong
{
    bool operator==(const Pong&) const = default;
};
struct AuthToken
{
    std::string token;
    bool operator==(const AuthToken&) const = default;
};
struct AuthResult
{
    // Starts false, so a result that was not filled in does not pass for a success.
    bool ok = false;
    bool operator==(const AuthResult&) const = default;
};
struct ConnCount
{
    // Empty and 0 are different values: null reads as empty, the number 0 as a held 0.
    std::optional<std::uint64_t> count;
    bool operator==(const ConnCount&) const = default;
};
struct Mouse
{
    // Read as an array of numbers from 0 to 255; a JSON string is refused for this type.
    Bytes bytes;
    std::int32_t a = 0;
    std::string text;
    std::uint32_t b = 0;
    bool c = false;
    bool d = false;
    bool operator==(const Mouse&) const = default;
};
struct Pointer
{
    Bytes bytes;
    std::int32_t a = 0;
    bool operator==(const Pointer&) const = default;
};
// Hides input::Key inside this namespace: an unqualified Key after this point is this struct, not
// the key type used by `keyboard`.
struct Key
{
    Bytes bytes;
    bool operator==(const Key&) const = default;
};
struct RequestStart
{
    bool operator==(const RequestStart&) const = default;
};
struct WillClose
{
    bool operator==(const WillClose&) const = default;
};
struct CmShowElevation
{
    bool show = false;
    bool operator==(const CmShowElevation&) const = default;
};
} // namespace portable
using DataPortableService = std::variant<portable::Ping, portable::Pong, portable::AuthToken, portable::AuthResult,
                                         portable::ConnCount, portable::Mouse, portable::Pointer, portable::Key,
                                         portable::RequestStart, portable::WillClose, portable::CmShowElevation>;

// --- whiteboard ---
struct Cursor
{
    // Null reads as a quiet NaN, and a number too large for a float reads as an infinity of its
    // sign, so code using x or y can meet both.
    float x = 0;
    float y = 0;
    std::uint32_t argb = 0;
    std::int32_t btns = 0;
    std::string text;

    // By bits, so that a NaN equals itself and -0.0 differs from 0.0: a round trip keeps both.
    friend bool operator==(const Cursor& a, const Cursor& b)
    {
        // Written out by hand, so a new member must be added here or two differing cursors compare
        // equal. 0.0 has the bits 0x00000000 and -0.0 has 0x80000000, hence unequal; two NaNs are
        // equal only if all their bits agree.
        return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) && a.argb == b.argb &&
               a.btns == b.btns && a.text == b.text;
    }
};
namespace whiteboard {
struct Clear
{
    bool operator==(const Clear&) const = default;
};
struct Exit
{
    bool operator==(const Exit&) const = default;
};
} // namespace whiteboard
using CustomEvent = std::variant<Cursor, whiteboard::Clear, whiteboard::Exit>;

// --- file transfer ---
// Ok with its bytes, or Err with its text.
struct TransferResult
{
    // The alternative alone tells success from failure: index 0 is Ok, index 1 is Err. A default
    // value is therefore Ok with no bytes.
    std::variant<Bytes, std::string> value;
    bool operator==(const TransferResult&) const = default;
};

struct FileEntry
{
    std::string name;
    // 64 bits wide, because a file of 5 GiB is 5368709120 bytes and does not fit in 32.
    std::uint64_t size = 0;
    bool operator==(const FileEntry&) const = default;
};

namespace fs {
struct ReadEmptyDirs
{
    std::string dir;
    bool include_hidden = false;
    bool operator==(const ReadEmptyDirs&) const = default;
};
struct ReadDir
{
    std::string dir;
    bool include_hidden = false;
    bool operator==(const ReadDir&) const = default;
};
struct RemoveDir
{
    std::string path;
    std::int32_t id = 0;
    bool recursive = false;
    bool operator==(const RemoveDir&) const = default;
};
struct RemoveFile
{
    std::string path;
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    bool operator==(const RemoveFile&) const = default;
};
struct CreateDir
{
    std::string path;
    std::int32_t id = 0;
    bool operator==(const CreateDir&) const = default;
};
struct NewWrite
{
    std::string path;
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // Filled in the order sent, with duplicates kept, and that order counts in the comparison.
    std::vector<FileEntry> files;
    bool overwrite_detection = false;
    // Carried on its own: the reader does not add it up from the sizes in `files`, so whoever
    // fills the struct sets both.
    std::uint64_t total_size = 0;
    std::int32_t conn_id = 0;
    bool operator==(const NewWrite&) const = default;
};
struct CancelWrite
{
    std::int32_t id = 0;
    bool operator==(const CancelWrite&) const = default;
};
struct WriteBlock
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // A ByteBlock rather than Bytes, so the reader takes either a JSON string, whose bytes are
    // used as they are, or an array of numbers. `compressed` does not alter how it is read.
    ByteBlock data;
    bool compressed = false;
    bool operator==(const WriteBlock&) const = default;
};
struct WriteDone
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    bool operator==(const WriteDone&) const = default;
};
struct WriteError
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    std::string err;
    bool operator==(const WriteError&) const = default;
};
struct WriteOffset
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // Unsigned, so a negative number is refused as an invalid value.
    std::uint32_t offset_blk = 0;
    bool operator==(const WriteOffset&) const = default;
};
struct CheckDigest
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    std::uint64_t file_size = 0;
    std::uint64_t last_modified = 0;
    bool is_upload = false;
    bool is_resume = false;
    bool operator==(const CheckDigest&) const = default;
};
struct SendConfirm
{
    Bytes bytes;
    bool operator==(const SendConfirm&) const = default;
};
struct Rename
{
    std::int32_t id = 0;
    std::string path;
    std::string new_name;
    bool operator==(const Rename&) const = default;
};
struct ReadFile
{
    std::string path;
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    bool include_hidden = false;
    std::int32_t conn_id = 0;
    bool overwrite_detection = false;
    bool operator==(const ReadFile&) const = default;
};
struct CancelRead
{
    std::int32_t id = 0;
    std::int32_t conn_id = 0;
    bool operator==(const CancelRead&) const = default;
};
struct SendConfirmForRead
{
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // Not a choice between alternatives: offset_blk has a value whichever way this is set.
    bool skip = false;
    std::uint32_t offset_blk = 0;
    std::int32_t conn_id = 0;
    bool operator==(const SendConfirmForRead&) const = default;
};
// The last alternative of FS, at index 17. A request added after it leaves indexes 0 to 17 as they
// are.
struct ReadAllFiles
{
    std::string path;
    std::int32_t id = 0;
    bool include_hidden = false;
    std::int32_t conn_id = 0;
    bool operator==(const ReadAllFiles&) const = default;
};
} // namespace fs
using FS =
    std::variant<fs::ReadEmptyDirs, fs::ReadDir, fs::RemoveDir, fs::RemoveFile, fs::CreateDir, fs::NewWrite,
                 fs::CancelWrite, fs::WriteBlock, fs::WriteDone, fs::WriteError, fs::WriteOffset, fs::CheckDigest,
                 fs::SendConfirm, fs::Rename, fs::ReadFile, fs::CancelRead, fs::SendConfirmForRead, fs::ReadAllFiles>;

} // namespace libtarnwick::ipc
