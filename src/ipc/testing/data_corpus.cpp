/*
 * Builds a fixed list of named messages, afresh on each call and with no shared state. The `add`
 * lambda turns a kind into a Data and appends it, so entries keep the order of the calls: plain
 * kinds, unit kinds, keys, mouse and control, portable service, whiteboard, file system. Two
 * helpers fill the login and settings records. Loops over the name tables cover the plain keys and
 * the mouse buttons; the other rows are written by hand, so a new kind or variant needs a row of
 * its own.
 */
#include "data_corpus.h"

#include <cmath>
#include <limits>

namespace libtarnwick::ipc::testing {
namespace {

using input::KeyName;

// Gives the members values that a default-built login would not show as lost: the flags set here
// are true, the id is negative, the name holds a quote and a backslash that JSON must escape, and
// the avatar is one character of four UTF-8 bytes.
kind::Login full_login()
{
    kind::Login l;
    l.id = -7;
    l.is_file_transfer = true;
    l.is_terminal = true;
    l.peer_id = "123456789";
    l.name = "n\"ame\\";
    l.avatar = "\xF0\x9F\x98\x80";
    l.authorized = true;
    l.port_forward = "host:22";
    l.clipboard = true;
    l.file_transfer_enabled = true;
    l.recording = true;
    l.privacy_mode = true;
    l.from_switch = true;
    return l;
}

// Both records with their members filled in, for the settings pair of SyncConfig. The empty and
// the absent pair have rows of their own in the corpus.
std::pair<Config, Config2> full_settings()
{
    Config c;
    c.id = "123456789";
    c.enc_id = "00abc";
    c.password = "storage";
    c.salt = "salt-salt-salt-salt-salt-salt-sa";
    // The round brackets matter: Bytes(64, 7) is 64 bytes of value 7, while braces would make two
    // bytes, 64 and 7. The different fill values show up a swap of the two halves.
    c.key_pair = {Bytes(64, 7), Bytes(32, 9)};
    c.key_confirmed = true;
    // One true and one false entry, so a reader that kept the keys but lost the values would be
    // noticed.
    c.keys_confirmed = {{"a", true}, {"b", false}};
    Config2 c2;
    c2.rendezvous_server = "rs.example.net:21116";
    c2.nat_type = 2;
    c2.serial = -3;
    c2.unlock_pin = "1234";
    c2.trusted_devices = "00sealed";
    c2.socks = Socks5Server{"socks5://h:1080", "u", "p"};
    // The second entry has a tab as its key and 0x1f as its value. JSON forbids raw characters
    // below 0x20 in strings, so keys need escaping as much as values do.
    c2.options = {{"allow-websocket", "Y"}, {"\t", "\x1f"}};
    return {c, c2};
}

} // namespace

std::vector<CorpusEntry> data_corpus()
{
    std::vector<CorpusEntry> out;
    // Takes both arguments by value and moves them into the list. A kind passed here converts to
    // Data at the call, so the rows need not name Data.
    const auto add = [&](std::string name, Data data) { out.push_back({std::move(name), std::move(data)}); };

    add("login empty", kind::Login{});
    add("login full", full_login());
    // A two-byte character, a slash and 0x7f, the last two of which JSON allows unescaped. The
    // space after \xA9 also ends the hex escape, which would otherwise swallow any hex digits that
    // follow.
    add("chat", kind::ChatMessage{"hi \xC3\xA9 / \x7f"});
    add("switch permission", kind::SwitchPermission{"keyboard", true});
    add("system info absent", kind::SystemInfo{});
    add("system info", kind::SystemInfo{"macOS 14"});
    // The magnitude of this value, 9223372036854775808, is one more than a signed 64-bit integer
    // can hold, so a reader that parses the digits first and negates afterwards would overflow.
    add("click time min", kind::ClickTime{std::numeric_limits<std::int64_t>::min()});
    add("mouse move time max", kind::MouseMoveTime{std::numeric_limits<std::int64_t>::max()});
    // The largest unsigned 32-bit value; read through a signed 32-bit type it would turn into -1.
    add("user sid", kind::UserSid{4294967295u});
    add("user sid absent", kind::UserSid{});
    add("online status", kind::OnlineStatus{std::pair<std::int64_t, bool>{-5, true}});
    add("online status absent", kind::OnlineStatus{});
    // The same name with and without a value: nullopt here must stay distinct from any text, the
    // empty one included.
    add("config query", kind::Config{{"name", std::nullopt}});
    add("config value", kind::Config{{"name", "value"}});
    add("options", kind::Options{StringMap{{"a", "1"}, {"b", ""}}});
    add("options absent", kind::Options{});
    add("nat type", kind::NatType{std::numeric_limits<std::int32_t>::min()});
    add("nat type absent", kind::NatType{});
    // The first list has both ends of the byte range and the second is empty, so an empty list
    // inside a present pair is covered apart from the absent pair in the next row.
    add("confirmed key", kind::ConfirmedKey{std::pair<Bytes, Bytes>{{0, 255}, {}}});
    add("confirmed key absent", kind::ConfirmedKey{});
    // 127 and 128 lie on either side of the signed byte limit, so a sign extension would turn 128
    // into -128.
    add("raw message", kind::RawMessage{{0, 1, 127, 128, 255}});
    add("socks", kind::Socks{Socks5Server{"http://p:8080", "user", "pass"}});
    add("socks absent", kind::Socks{});
    add("sync config", kind::SyncConfig{full_settings()});
    // A present pair of default records, which must not collapse into the absent pair of the next
    // row.
    add("sync config empty records", kind::SyncConfig{std::pair<Config, Config2>{}});
    add("sync config absent", kind::SyncConfig{});
    add("clipboard file enabled", kind::ClipboardFileEnabled{true});
    add("privacy off succeeded", kind::PrivacyModeState{3, privacy::OffSucceeded{}, "name"});
    add("privacy off by peer", kind::PrivacyModeState{-1, privacy::OffByPeer{}, ""});
    add("privacy off unknown", kind::PrivacyModeState{0, privacy::OffUnknown{}, "x"});
    add("theme", kind::Theme{"dark"});
    add("language", kind::Language{"fr"});
    add("switch sides request", kind::SwitchSidesRequest{"id"});
    add("switch sides uuid check", kind::SwitchSidesUuid{"a", "b", SwitchUuidAction::Check, true});
    // Pairs the other action with an absent last member, where the row above has it present and
    // true.
    add("switch sides uuid consume", kind::SwitchSidesUuid{"a", "b", SwitchUuidAction::Consume, std::nullopt});
    add("url link", kind::UrlLink{"https://example.net/a?b=c"});
    add("voice call response", kind::VoiceCallResponse{false});
    add("close voice call", kind::CloseVoiceCall{"reason"});
    add("set host mic", kind::SetHostMic{true});
    add("choose drop folder", kind::ChooseDropFolder{{"a", "b"}});
    add("drop folder chosen", kind::DropFolderChosen{"/tmp"});
    // The empty name in the middle must keep its place: dropping it would leave two names instead
    // of three.
    add("offer files", kind::OfferFiles{{"x", "", "y"}});
    add("offer no files", kind::OfferFiles{});
    add("file transfer log", kind::FileTransferLog{{"k", "v"}});
    add("cm err", kind::CmErr{"err"});
    add("read job init ok", kind::ReadJobInitResult{1, 2, true, 3, TransferResult{Bytes{1, 2, 3}}});
    // The type given to TransferResult picks the outcome: Bytes for success, as in the row above,
    // and std::string for an error text.
    add("read job init err", kind::ReadJobInitResult{1, 2, false, 3, TransferResult{std::string{"denied"}}});
    add("file block", kind::FileBlockFromCM{7, 0, ByteBlock{}, true, 3});
    add("file read done", kind::FileReadDone{1, 2, 3});
    add("file read error", kind::FileReadError{1, 2, "e", 3});
    // 18446744073709551615 does not fit a signed 64-bit integer, and a double would round it to
    // 2^64, so it has to travel as an unsigned integer.
    add("file digest", kind::FileDigestFromCM{1, 2, 3, std::numeric_limits<std::uint64_t>::max(), true, -4});
    add("all files ok", kind::AllFilesResult{1, 2, "/p", TransferResult{Bytes{}}});
    // An empty error text next to the empty bytes of the row above: both payloads are empty, so
    // just the chosen alternative tells failure from success.
    add("all files err", kind::AllFilesResult{1, 2, "/p", TransferResult{std::string{}}});
    add("video conn count", kind::VideoConnCount{std::numeric_limits<std::uint64_t>::max()});
    add("video conn count absent", kind::VideoConnCount{});
    add("controlling peers", kind::ControllingPeers{std::vector<std::string>{"a"}});
    // A present but empty list, between a filled one and an absent one; the three must stay
    // distinct.
    add("controlling peers empty", kind::ControllingPeers{std::vector<std::string>{}});
    add("controlling peers absent", kind::ControllingPeers{});
    add("restore token", kind::WaylandScreencastRestoreToken{{"key", "op"}});
    add("hw codec config", kind::HwCodecConfig{"{}"});
    add("hw codec config absent", kind::HwCodecConfig{});
    add("remove trusted devices", kind::RemoveTrustedDevices{{ByteBlock{{1, 2}}, ByteBlock{}}});
    add("install option", kind::InstallOption{std::pair<std::string, std::string>{"k", "v"}});
    add("install option absent", kind::InstallOption{});
    add("controlling session count", kind::ControllingSessionCount{0});
    add("socks ws", kind::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{Socks5Server{"p", "", ""}, "Y"}});
    // Here the pair is present and the proxy inside it is not. The next row leaves out the whole
    // pair, so the two levels of optional are told apart.
    add("socks ws without proxy", kind::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{std::nullopt, ""}});
    add("socks ws absent", kind::SocksWs{});
    add("has no active conns", kind::HasNoActiveConns{true});
    add("has no active conns absent", kind::HasNoActiveConns{});
    add("remote modify", kind::ControlPermissionsRemoteModify{false});
    add("remote modify absent", kind::ControlPermissionsRemoteModify{});

    // The twelve unit kinds.
    add("authorize", kind::Authorize{});
    add("close", kind::Close{});
    add("test", kind::Test{});
    add("test rendezvous server", kind::TestRendezvousServer{});
    add("deployed", kind::Deployed{});
    add("empty", kind::Empty{});
    add("disconnected", kind::Disconnected{});
    add("switch sides back", kind::SwitchSidesBack{});
    add("voice call incoming", kind::VoiceCallIncoming{});
    add("start voice call", kind::StartVoiceCall{});
    add("check hwcodec", kind::CheckHwcodec{});
    add("clear trusted devices", kind::ClearTrustedDevices{});

    // Every key, by every key variant.
    for (std::size_t i = 0; i < static_cast<std::size_t>(KeyName::Layout); ++i) {
        // The index serves as both enumerator and position in kKeyNames, so the two must keep the
        // same order. The loop stops before Layout, because Key{name} carries no character; layout
        // and raw keys get rows with payloads below. A plain key added ahead of Layout is picked
        // up without a change here.
        add("key " + std::string(input::kKeyNames[i]), kind::Keyboard{keyboard::KeyDown{Key{static_cast<KeyName>(i)}}});
    }
    add("key layout ascii", kind::Keyboard{keyboard::KeyUp{Key::layout(U'a')}});
    // The quote and, in the next row, 0x1f must be escaped even as the single character of a key.
    // The two rows after those take two and four bytes in UTF-8.
    add("key layout quote", kind::Keyboard{keyboard::KeyUp{Key::layout(U'"')}});
    add("key layout control", kind::Keyboard{keyboard::KeyUp{Key::layout(U'\x1f')}});
    add("key layout two bytes", kind::Keyboard{keyboard::KeyClick{Key::layout(U'\u00e9')}});
    add("key layout four bytes", kind::Keyboard{keyboard::KeyClick{Key::layout(U'\U0001F600')}});
    add("key raw 0", kind::Keyboard{keyboard::GetKeyState{Key::raw(0)}});
    // With the row above, both ends of the unsigned 16-bit range of raw codes.
    add("key raw max", kind::Keyboard{keyboard::GetKeyState{Key::raw(65535)}});
    add("sequence", kind::Keyboard{keyboard::Sequence{"type \xC3\xA9"}});
    add("sequence empty", kind::Keyboard{keyboard::Sequence{""}});
    add("key state", kind::KeyboardResponse{keyboard_response::GetKeyState{true}});

    // Mouse, every button, control.
    add("move to", kind::Mouse{mouse::MoveTo{std::numeric_limits<std::int32_t>::min(), 600}});
    add("move relative", kind::Mouse{mouse::MoveRelative{10, -2}});
    for (std::size_t i = 0; i < input::kMouseButtonNames.size(); ++i) {
        // The bound comes from the name table, so a new button is covered once it is in the table,
        // provided enumerator and table keep the same order.
        add("down " + std::string(input::kMouseButtonNames[i]), kind::Mouse{mouse::Down{static_cast<MouseButton>(i)}});
    }
    add("up", kind::Mouse{mouse::Up{MouseButton::Back}});
    add("click", kind::Mouse{mouse::Click{MouseButton::Forward}});
    add("scroll x", kind::Mouse{mouse::ScrollX{-3}});
    add("scroll y", kind::Mouse{mouse::ScrollY{std::numeric_limits<std::int32_t>::max()}});
    add("refresh", kind::Mouse{mouse::Refresh{}});
    add("resolution", kind::Control{control::Resolution{-1, 799, 0, 599}});

    // Portable service.
    add("portable ping", kind::DataPortableService{portable::Ping{}});
    add("portable pong", kind::DataPortableService{portable::Pong{}});
    add("portable auth token", kind::DataPortableService{portable::AuthToken{"tok"}});
    add("portable auth result", kind::DataPortableService{portable::AuthResult{true}});
    add("portable conn count", kind::DataPortableService{portable::ConnCount{3}});
    // No count at all, which differs from a count of zero.
    add("portable conn count absent", kind::DataPortableService{portable::ConnCount{}});
    add("portable mouse", kind::DataPortableService{portable::Mouse{{1, 2}, -1, "a", 7, true, false}});
    add("portable pointer", kind::DataPortableService{portable::Pointer{{}, 4}});
    add("portable key", kind::DataPortableService{portable::Key{{65}}});
    add("portable request start", kind::DataPortableService{portable::RequestStart{}});
    add("portable will close", kind::DataPortableService{portable::WillClose{}});
    add("portable show elevation", kind::DataPortableService{portable::CmShowElevation{true}});

    // Whiteboard.
    add("cursor", kind::Whiteboard{{"w", Cursor{12.5f, -1.0f, 255, 1, "t"}}});
    // The largest finite float, and 1e-45, which rounds to the smallest positive subnormal, about
    // 1.4e-45. A writer with too few digits or a reader that flushes subnormals to zero would lose
    // them.
    add("cursor extremes", kind::Whiteboard{{"w", Cursor{3.4028235e38f, 1e-45f, 4294967295u, -1, ""}}});
    // 0.1 has no exact binary form, so its text must round back to the same float. Negative zero
    // compares equal to zero, so a lost sign shows in the written text but not under plain ==.
    add("cursor fractions", kind::Whiteboard{{"w", Cursor{0.1f, -0.0f, 0, 0, ""}}});
    // JSON has no NaN; the coordinate is written as null and read back as NaN. NaN is unequal to
    // itself under plain float comparison, which matters to a test that compares the two sides.
    add("cursor not a number",
        kind::Whiteboard{{"w", Cursor{std::numeric_limits<float>::quiet_NaN(), 1e-7f, 0, 0, ""}}});
    add("whiteboard clear", kind::Whiteboard{{"w", whiteboard::Clear{}}});
    add("whiteboard exit", kind::Whiteboard{{"", whiteboard::Exit{}}});

    // File system, every request.
    add("fs read empty dirs", kind::FS{fs::ReadEmptyDirs{"/", true}});
    add("fs read dir", kind::FS{fs::ReadDir{"/tmp", false}});
    add("fs remove dir", kind::FS{fs::RemoveDir{"/a", 1, true}});
    add("fs remove file", kind::FS{fs::RemoveFile{"/a", 1, 2}});
    add("fs create dir", kind::FS{fs::CreateDir{"/a", 1}});
    // The file list has two entries, one of them with a slash in its name and a size of zero, so
    // nested pairs and an empty file are covered together.
    add("fs new write", kind::FS{fs::NewWrite{"/tmp", 7, 0, {{"a", 1024}, {"b/c", 0}}, true, 1024, 3}});
    add("fs cancel write", kind::FS{fs::CancelWrite{-1}});
    // The inner braces are the bytes and the outer ones the block around them. 255 checks that the
    // top of the byte range survives.
    add("fs write block", kind::FS{fs::WriteBlock{7, 0, ByteBlock{{1, 2, 255}}, false}});
    add("fs write done", kind::FS{fs::WriteDone{1, 2}});
    add("fs write error", kind::FS{fs::WriteError{1, 2, "e"}});
    add("fs write offset", kind::FS{fs::WriteOffset{1, 2, 4294967295u}});
    add("fs check digest", kind::FS{fs::CheckDigest{1, 2, 3, 4, true, false}});
    add("fs send confirm", kind::FS{fs::SendConfirm{{8, 1}}});
    add("fs rename", kind::FS{fs::Rename{1, "/a", "b"}});
    add("fs read file", kind::FS{fs::ReadFile{"/a", 1, 2, true, 3, false}});
    add("fs cancel read", kind::FS{fs::CancelRead{1, 2}});
    add("fs send confirm for read", kind::FS{fs::SendConfirmForRead{1, 2, true, 3, 4}});
    add("fs read all files", kind::FS{fs::ReadAllFiles{"/a", 1, false, 2}});
    return out;
}

} // namespace libtarnwick::ipc::testing
