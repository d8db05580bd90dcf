/*
 * Defines the closed set of messages as a `std::variant` of small structs, each a type of its own
 * even where two carry the same payload, so code can pick one by type. Each struct holds its name
 * as a constant, its payload if it has one, and a defaulted equality. The names stand once more in
 * an array, at the index of their alternative, which turns a runtime index into a name without
 * visiting the variant. Compile-time checks tie variant, count and names together, so a new kind
 * needs its struct, its place in the variant, the higher count and its name at that same place.
 */
#pragma once

// The local IPC message: one struct per kind, in the fixed declaration order (the index is what the
// writer, the readers and the handler dispatch on; only the name travels). No printer or formatter
// exists for `Data`: SyncConfig carries key pair, password storage and salt. `kind_name()` is the
// one thing of a message that may reach a log line.

#include "byte_block.h"
#include "payloads.h"
#include "settings_records.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {

using StringMap = std::map<std::string, std::string>;

namespace kind {
// The payload of a kind is `value`; record kinds have their fields; unit kinds have nothing.
// SwitchSidesUuid is the 4-tuple (a, b, action, flag); PrivacyModeState the 3-tuple (code, state, text).
struct Login
{
    // As the first alternative, Login is what a default-constructed `Data` holds.
    // `decode_data_text` starts from such a value and returns it only after a successful read, so
    // these defaults are not mistaken for a received message.
    static constexpr std::string_view kind_name = "Login";
    // Without the initialisers a plain `Login login;` would leave the numbers and flags
    // indeterminate, and the defaulted equality would then read them. The strings need none, as
    // their constructor makes them empty.
    std::int32_t id = 0;
    bool is_file_transfer = false;
    bool is_view_camera = false;
    bool is_terminal = false;
    std::string peer_id;
    std::string name;
    std::string avatar;
    bool authorized = false;
    std::string port_forward;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool file_transfer_enabled = false;
    bool restart = false;
    bool recording = false;
    bool block_input = false;
    bool privacy_mode = false;
    bool from_switch = false;
    // Compares member by member in declaration order, so a member added to the struct takes part
    // by itself. The member's descriptor in descriptors.h does not follow by itself and has to be
    // added by hand.
    bool operator==(const Login&) const = default;
};
struct ChatMessage
{
    // `names_match` compares this text with entry 1 of `kKindNames` at compile time, so renaming
    // it here alone stops the build.
    static constexpr std::string_view kind_name = "ChatMessage";
    std::string text;
    bool operator==(const ChatMessage&) const = default;
};
struct SwitchPermission
{
    static constexpr std::string_view kind_name = "SwitchPermission";
    std::string name;
    bool enabled = false;
    bool operator==(const SwitchPermission&) const = default;
};
struct SystemInfo
{
    static constexpr std::string_view kind_name = "SystemInfo";
    // An empty optional and an optional holding an empty string are two different values and
    // compare unequal. Test for presence first, then look at the text.
    std::optional<std::string> value{};
    bool operator==(const SystemInfo&) const = default;
};
struct ClickTime
{
    static constexpr std::string_view kind_name = "ClickTime";
    // The braces set 0, so a 0 that was sent cannot be told from a value never set. Kinds that
    // need that difference hold an optional.
    std::int64_t value{};
    bool operator==(const ClickTime&) const = default;
};
// Same payload type as ClickTime, yet a type of its own. With two bare `std::int64_t` alternatives
// in the variant, `std::get<std::int64_t>` would not compile and only the index could tell them
// apart.
struct MouseMoveTime
{
    static constexpr std::string_view kind_name = "MouseMoveTime";
    std::int64_t value{};
    bool operator==(const MouseMoveTime&) const = default;
};
// A kind without payload: which alternative is held is the whole message. Equality is needed even
// here, since comparing two variants requires it of every alternative; for an empty struct it
// yields true.
struct Authorize
{
    static constexpr std::string_view kind_name = "Authorize";
    bool operator==(const Authorize&) const = default;
};
struct Close
{
    static constexpr std::string_view kind_name = "Close";
    bool operator==(const Close&) const = default;
};
struct UserSid
{
    static constexpr std::string_view kind_name = "UserSid";
    // A held 0 is present: `if (value)` asks whether there is a number, not whether it is nonzero.
    // Read `*value` only after that test, as dereferencing an empty optional is undefined.
    std::optional<std::uint32_t> value{};
    bool operator==(const UserSid&) const = default;
};
struct OnlineStatus
{
    static constexpr std::string_view kind_name = "OnlineStatus";
    // The optional wraps the pair as a whole, so both parts are there or neither is. A held `{0,
    // false}` still counts as present.
    std::optional<std::pair<std::int64_t, bool>> value{};
    bool operator==(const OnlineStatus&) const = default;
};
// Not the settings record. Inside this namespace `Config` hides `ipc::Config`; this one holds a
// string that is always there and a second one that may be absent.
struct Config
{
    static constexpr std::string_view kind_name = "Config";
    std::pair<std::string, std::optional<std::string>> value{};
    bool operator==(const Config&) const = default;
};
struct Options
{
    static constexpr std::string_view kind_name = "Options";
    // `StringMap` is ordered by key, so two option sets with the same entries are equal whatever
    // order they were inserted in. An absent map and an empty map stay different values.
    std::optional<StringMap> value{};
    bool operator==(const Options&) const = default;
};
struct NatType
{
    static constexpr std::string_view kind_name = "NatType";
    std::optional<std::int32_t> value{};
    bool operator==(const NatType&) const = default;
};
struct ConfirmedKey
{
    static constexpr std::string_view kind_name = "ConfirmedKey";
    // Both halves have the same type, so swapping them compiles and shows only in the bytes. Keep
    // to `first` and `second` as the sender filled them.
    std::optional<std::pair<Bytes, Bytes>> value{};
    bool operator==(const ConfirmedKey&) const = default;
};
struct RawMessage
{
    static constexpr std::string_view kind_name = "RawMessage";
    Bytes value{};
    bool operator==(const RawMessage&) const = default;
};
struct Socks
{
    static constexpr std::string_view kind_name = "Socks";
    // No server and a server with default members are different values. The difference can arise
    // from the text as well: the `Record` of `Socks5Server` lets every member be missing, so an
    // empty object stands for a held server with its defaults.
    std::optional<Socks5Server> value{};
    bool operator==(const Socks&) const = default;
};
struct FS
{
    static constexpr std::string_view kind_name = "FS";
    // The qualifier is needed: inside this struct plain `FS` names the struct itself, which is
    // still incomplete here and could not be its own member.
    ipc::FS value{};
    bool operator==(const FS&) const = default;
};
struct Test
{
    static constexpr std::string_view kind_name = "Test";
    bool operator==(const Test&) const = default;
};
struct SyncConfig
{
    static constexpr std::string_view kind_name = "SyncConfig";
    // `ipc::Config` picks the settings record. Plain `Config` would compile here too, but would
    // mean the kind above with its two strings. `Config2` needs no qualifier, because no kind has
    // that name.
    std::optional<std::pair<ipc::Config, Config2>> value{};
    bool operator==(const SyncConfig&) const = default;
};
struct ClipboardFileEnabled
{
    static constexpr std::string_view kind_name = "ClipboardFileEnabled";
    bool value{};
    bool operator==(const ClipboardFileEnabled&) const = default;
};
struct PrivacyModeState
{
    static constexpr std::string_view kind_name = "PrivacyModeState";
    // Three members in place of one `value`, so the shape comes from the `Tuple` descriptor, which
    // lists them by position: code 0, state 1, text 2. A change of order here has to be made there
    // as well.
    std::int32_t code = 0;
    ipc::PrivacyModeState state;
    std::string text;
    bool operator==(const PrivacyModeState&) const = default;
};
struct TestRendezvousServer
{
    static constexpr std::string_view kind_name = "TestRendezvousServer";
    bool operator==(const TestRendezvousServer&) const = default;
};
struct Deployed
{
    static constexpr std::string_view kind_name = "Deployed";
    bool operator==(const Deployed&) const = default;
};
struct Keyboard
{
    static constexpr std::string_view kind_name = "Keyboard";
    // `DataKeyboard` is a variant itself, so such a message has two levels of tag: first this
    // kind, then the alternative inside `value`, as in
    // `{"t":"Keyboard","c":{"t":"KeyUp","c":...}}`. The braces select the first alternative until
    // one is read.
    DataKeyboard value{};
    bool operator==(const Keyboard&) const = default;
};
struct KeyboardResponse
{
    static constexpr std::string_view kind_name = "KeyboardResponse";
    // This nested variant has a single alternative, but it is still an enum with its own tag, so
    // the payload is not just the bare state.
    DataKeyboardResponse value{};
    bool operator==(const KeyboardResponse&) const = default;
};
struct Mouse
{
    static constexpr std::string_view kind_name = "Mouse";
    DataMouse value{};
    bool operator==(const Mouse&) const = default;
};
struct Control
{
    static constexpr std::string_view kind_name = "Control";
    DataControl value{};
    bool operator==(const Control&) const = default;
};
struct Theme
{
    static constexpr std::string_view kind_name = "Theme";
    std::string value{};
    bool operator==(const Theme&) const = default;
};
struct Language
{
    static constexpr std::string_view kind_name = "Language";
    std::string value{};
    bool operator==(const Language&) const = default;
};
// A kind like the others: a `Data` that holds it has a value, at index 29, and is not the
// valueless state a variant can fall into.
struct Empty
{
    static constexpr std::string_view kind_name = "Empty";
    bool operator==(const Empty&) const = default;
};
struct Disconnected
{
    static constexpr std::string_view kind_name = "Disconnected";
    bool operator==(const Disconnected&) const = default;
};
struct DataPortableService
{
    static constexpr std::string_view kind_name = "DataPortableService";
    // The qualifier names the nested variant, not this wrapper. Its alternatives live in
    // `portable`, so `portable::Mouse` and `kind::Mouse` are unrelated types with different
    // payloads.
    ipc::DataPortableService value{};
    bool operator==(const DataPortableService&) const = default;
};
struct SwitchSidesRequest
{
    static constexpr std::string_view kind_name = "SwitchSidesRequest";
    std::string value{};
    bool operator==(const SwitchSidesRequest&) const = default;
};
struct SwitchSidesUuid
{
    static constexpr std::string_view kind_name = "SwitchSidesUuid";
    // The four members are matched by position, not by name, so this order is part of the format.
    // The first two are both strings: exchanging them would pass every type check.
    std::string a;
    std::string b;
    SwitchUuidAction action = SwitchUuidAction::Check;
    // Three states: absent, false and true. `if (flag)` is also true for a held false, so the
    // answer itself is `*flag`, read once presence is known.
    std::optional<bool> flag;
    bool operator==(const SwitchSidesUuid&) const = default;
};
struct SwitchSidesBack
{
    static constexpr std::string_view kind_name = "SwitchSidesBack";
    bool operator==(const SwitchSidesBack&) const = default;
};
struct UrlLink
{
    static constexpr std::string_view kind_name = "UrlLink";
    std::string value{};
    bool operator==(const UrlLink&) const = default;
};
struct VoiceCallIncoming
{
    static constexpr std::string_view kind_name = "VoiceCallIncoming";
    bool operator==(const VoiceCallIncoming&) const = default;
};
struct StartVoiceCall
{
    static constexpr std::string_view kind_name = "StartVoiceCall";
    bool operator==(const StartVoiceCall&) const = default;
};
struct VoiceCallResponse
{
    static constexpr std::string_view kind_name = "VoiceCallResponse";
    bool value{};
    bool operator==(const VoiceCallResponse&) const = default;
};
struct CloseVoiceCall
{
    static constexpr std::string_view kind_name = "CloseVoiceCall";
    std::string value{};
    bool operator==(const CloseVoiceCall&) const = default;
};
struct SetHostMic
{
    static constexpr std::string_view kind_name = "SetHostMic";
    bool value{};
    bool operator==(const SetHostMic&) const = default;
};
struct ChooseDropFolder
{
    static constexpr std::string_view kind_name = "ChooseDropFolder";
    // No optional here, so an empty list and no list are the same thing. Equality respects order:
    // the same strings in another order make an unequal message.
    std::vector<std::string> value{};
    bool operator==(const ChooseDropFolder&) const = default;
};
struct DropFolderChosen
{
    static constexpr std::string_view kind_name = "DropFolderChosen";
    std::string value{};
    bool operator==(const DropFolderChosen&) const = default;
};
struct OfferFiles
{
    static constexpr std::string_view kind_name = "OfferFiles";
    std::vector<std::string> value{};
    bool operator==(const OfferFiles&) const = default;
};
struct FileTransferLog
{
    static constexpr std::string_view kind_name = "FileTransferLog";
    std::pair<std::string, std::string> value{};
    bool operator==(const FileTransferLog&) const = default;
};
struct CmErr
{
    static constexpr std::string_view kind_name = "CmErr";
    std::string value{};
    bool operator==(const CmErr&) const = default;
};
struct ReadJobInitResult
{
    static constexpr std::string_view kind_name = "ReadJobInitResult";
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    bool include_hidden = false;
    // `conn_id` comes before `result` here, while the file kinds that follow directly put it last.
    // Code that initialises by position has to mind this.
    std::int32_t conn_id = 0;
    TransferResult result;
    bool operator==(const ReadJobInitResult&) const = default;
};
struct FileBlockFromCM
{
    static constexpr std::string_view kind_name = "FileBlockFromCM";
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // The one member without a field in the kind's `Record`. A message read from text therefore
    // keeps the initial `data`, yet equality still compares it, so a message with a filled block
    // can differ from the copy that was written and read back.
    ByteBlock data;
    bool compressed = false;
    std::int32_t conn_id = 0;
    bool operator==(const FileBlockFromCM&) const = default;
};
// Three numbers of one type in a row, so the compiler cannot catch a mix-up in positional
// initialisation. `FileReadDone{7, 0, 3}` means id 7, file_num 0 and conn_id 3.
struct FileReadDone
{
    static constexpr std::string_view kind_name = "FileReadDone";
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    std::int32_t conn_id = 0;
    bool operator==(const FileReadDone&) const = default;
};
struct FileReadError
{
    static constexpr std::string_view kind_name = "FileReadError";
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    std::string err;
    std::int32_t conn_id = 0;
    bool operator==(const FileReadError&) const = default;
};
struct FileDigestFromCM
{
    static constexpr std::string_view kind_name = "FileDigestFromCM";
    std::int32_t id = 0;
    std::int32_t file_num = 0;
    // `last_modified` stands before `file_size` here, but `fs::CheckDigest` is described with
    // `file_size` first. Both have the same type in this struct, so carry them over by name and
    // not by position.
    std::uint64_t last_modified = 0;
    std::uint64_t file_size = 0;
    bool is_resume = false;
    std::int32_t conn_id = 0;
    bool operator==(const FileDigestFromCM&) const = default;
};
struct AllFilesResult
{
    static constexpr std::string_view kind_name = "AllFilesResult";
    std::int32_t id = 0;
    // Directly after `id`, not at the end as in the file kinds above: `AllFilesResult{5, 3}` has
    // id 5 and conn_id 3.
    std::int32_t conn_id = 0;
    std::string path;
    TransferResult result;
    bool operator==(const AllFilesResult&) const = default;
};
struct CheckHwcodec
{
    static constexpr std::string_view kind_name = "CheckHwcodec";
    bool operator==(const CheckHwcodec&) const = default;
};
struct VideoConnCount
{
    static constexpr std::string_view kind_name = "VideoConnCount";
    // A count of fixed width, so its range does not change with the platform's `std::size_t`. Its
    // `Newtype` descriptor marks it as "usize", which the C++ type alone cannot express. Absent
    // and 0 are different values.
    std::optional<std::uint64_t> value{};
    bool operator==(const VideoConnCount&) const = default;
};
struct ControllingPeers
{
    static constexpr std::string_view kind_name = "ControllingPeers";
    // Three cases to keep apart: no list, an empty list, and a list with entries. Ask
    // `value->empty()` only once the list is known to be there.
    std::optional<std::vector<std::string>> value{};
    bool operator==(const ControllingPeers&) const = default;
};
struct WaylandScreencastRestoreToken
{
    static constexpr std::string_view kind_name = "WaylandScreencastRestoreToken";
    std::pair<std::string, std::string> value{};
    bool operator==(const WaylandScreencastRestoreToken&) const = default;
};
struct HwCodecConfig
{
    static constexpr std::string_view kind_name = "HwCodecConfig";
    std::optional<std::string> value{};
    bool operator==(const HwCodecConfig&) const = default;
};
struct RemoveTrustedDevices
{
    static constexpr std::string_view kind_name = "RemoveTrustedDevices";
    // An empty list here is not the same message as ClearTrustedDevices, which is a kind of its
    // own and has no payload.
    std::vector<ByteBlock> value{};
    bool operator==(const RemoveTrustedDevices&) const = default;
};
struct ClearTrustedDevices
{
    static constexpr std::string_view kind_name = "ClearTrustedDevices";
    bool operator==(const ClearTrustedDevices&) const = default;
};
struct InstallOption
{
    static constexpr std::string_view kind_name = "InstallOption";
    std::optional<std::pair<std::string, std::string>> value{};
    bool operator==(const InstallOption&) const = default;
};
struct ControllingSessionCount
{
    static constexpr std::string_view kind_name = "ControllingSessionCount";
    // Unlike VideoConnCount this count is not optional, so it is 0 until set and cannot express
    // absence.
    std::uint64_t value{};
    bool operator==(const ControllingSessionCount&) const = default;
};
struct SocksWs
{
    static constexpr std::string_view kind_name = "SocksWs";
    // Absence exists on two levels. An empty outer optional has neither part; a held pair with an
    // empty `first` still carries its string. Check the outer one before touching `value->first`.
    std::optional<std::pair<std::optional<Socks5Server>, std::string>> value{};
    bool operator==(const SocksWs&) const = default;
};
struct HasNoActiveConns
{
    static constexpr std::string_view kind_name = "HasNoActiveConns";
    // An empty optional is equal to neither true nor false, so `value == false` holds only for a
    // held false, whereas `!value` holds only for an empty one.
    std::optional<bool> value{};
    bool operator==(const HasNoActiveConns&) const = default;
};
struct Whiteboard
{
    static constexpr std::string_view kind_name = "Whiteboard";
    // The string is there with each event, also with those that have no payload of their own. The
    // second part is a variant, so the event's tag sits inside the pair.
    std::pair<std::string, CustomEvent> value{};
    bool operator==(const Whiteboard&) const = default;
};
struct ControlPermissionsRemoteModify
{
    static constexpr std::string_view kind_name = "ControlPermissionsRemoteModify";
    std::optional<bool> value{};
    bool operator==(const ControlPermissionsRemoteModify&) const = default;
};
} // namespace kind

using Data = std::variant<
    kind::Login, kind::ChatMessage, kind::SwitchPermission, kind::SystemInfo, kind::ClickTime, kind::MouseMoveTime,
    kind::Authorize, kind::Close, kind::UserSid, kind::OnlineStatus, kind::Config, kind::Options, kind::NatType,
    kind::ConfirmedKey, kind::RawMessage, kind::Socks, kind::FS, kind::Test, kind::SyncConfig,
    kind::ClipboardFileEnabled, kind::PrivacyModeState, kind::TestRendezvousServer, kind::Deployed, kind::Keyboard,
    kind::KeyboardResponse, kind::Mouse, kind::Control, kind::Theme, kind::Language, kind::Empty, kind::Disconnected,
    kind::DataPortableService, kind::SwitchSidesRequest, kind::SwitchSidesUuid, kind::SwitchSidesBack, kind::UrlLink,
    kind::VoiceCallIncoming, kind::StartVoiceCall, kind::VoiceCallResponse, kind::CloseVoiceCall, kind::SetHostMic,
    kind::ChooseDropFolder, kind::DropFolderChosen, kind::OfferFiles, kind::FileTransferLog, kind::CmErr,
    kind::ReadJobInitResult, kind::FileBlockFromCM, kind::FileReadDone, kind::FileReadError, kind::FileDigestFromCM,
    kind::AllFilesResult, kind::CheckHwcodec, kind::VideoConnCount, kind::ControllingPeers,
    kind::WaylandScreencastRestoreToken, kind::HwCodecConfig, kind::RemoveTrustedDevices, kind::ClearTrustedDevices,
    kind::InstallOption, kind::ControllingSessionCount, kind::SocksWs, kind::HasNoActiveConns, kind::Whiteboard,
    kind::ControlPermissionsRemoteModify>;

// Written as a number so that adding or removing an alternative is noticed: the assertion below
// fails until the count is changed, and the name array, sized by the same constant, then has to
// follow. Valid indices run from 0 to 64.
inline constexpr std::size_t kKindCount = 65;
static_assert(std::variant_size_v<Data> == kKindCount);

// Too many names do not compile. With too few, the array is filled up with empty views, which
// differ from the `kind_name` of the last kinds, so `names_match` fails in that case.
inline constexpr std::array<std::string_view, kKindCount> kKindNames = {"Login",
                                                                        "ChatMessage",
                                                                        "SwitchPermission",
                                                                        "SystemInfo",
                                                                        "ClickTime",
                                                                        "MouseMoveTime",
                                                                        "Authorize",
                                                                        "Close",
                                                                        "UserSid",
                                                                        "OnlineStatus",
                                                                        "Config",
                                                                        "Options",
                                                                        "NatType",
                                                                        "ConfirmedKey",
                                                                        "RawMessage",
                                                                        "Socks",
                                                                        "FS",
                                                                        "Test",
                                                                        "SyncConfig",
                                                                        "ClipboardFileEnabled",
                                                                        "PrivacyModeState",
                                                                        "TestRendezvousServer",
                                                                        "Deployed",
                                                                        "Keyboard",
                                                                        "KeyboardResponse",
                                                                        "Mouse",
                                                                        "Control",
                                                                        "Theme",
                                                                        "Language",
                                                                        "Empty",
                                                                        "Disconnected",
                                                                        "DataPortableService",
                                                                        "SwitchSidesRequest",
                                                                        "SwitchSidesUuid",
                                                                        "SwitchSidesBack",
                                                                        "UrlLink",
                                                                        "VoiceCallIncoming",
                                                                        "StartVoiceCall",
                                                                        "VoiceCallResponse",
                                                                        "CloseVoiceCall",
                                                                        "SetHostMic",
                                                                        "ChooseDropFolder",
                                                                        "DropFolderChosen",
                                                                        "OfferFiles",
                                                                        "FileTransferLog",
                                                                        "CmErr",
                                                                        "ReadJobInitResult",
                                                                        "FileBlockFromCM",
                                                                        "FileReadDone",
                                                                        "FileReadError",
                                                                        "FileDigestFromCM",
                                                                        "AllFilesResult",
                                                                        "CheckHwcodec",
                                                                        "VideoConnCount",
                                                                        "ControllingPeers",
                                                                        "WaylandScreencastRestoreToken",
                                                                        "HwCodecConfig",
                                                                        "RemoveTrustedDevices",
                                                                        "ClearTrustedDevices",
                                                                        "InstallOption",
                                                                        "ControllingSessionCount",
                                                                        "SocksWs",
                                                                        "HasNoActiveConns",
                                                                        "Whiteboard",
                                                                        "ControlPermissionsRemoteModify"};

namespace detail {
// Expands to one comparison per index, joined with `&&`, so a single mismatch makes the whole
// false. If "OnlineStatus" and "Config" changed places in the array, it would fail at index 9,
// where the variant has OnlineStatus.
template <std::size_t... I>
constexpr bool names_match(std::index_sequence<I...>)
{
    return ((std::variant_alternative_t<I, Data>::kind_name == kKindNames[I]) && ...);
}
} // namespace detail
// Needed beside the size check, which would still pass if two names were exchanged; every message
// of those two kinds would then travel under the wrong name.
static_assert(detail::names_match(std::make_index_sequence<kKindCount>{}), "kind names follow the variant order");

// The view refers to a string literal, so it stays valid after `data` is gone or has been given
// another kind.
inline std::string_view kind_name(const Data& data)
{
    // A variant that holds a value has an index from 0 to 64, so the lookup stays inside the
    // array. No payload is touched on the way, which keeps the result fit for a log line.
    return kKindNames[data.index()];
}

} // namespace libtarnwick::ipc
