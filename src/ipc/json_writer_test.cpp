/*
 * Pins the exact JSON text that messages are written as, so a change in member order, spacing,
 * escaping or number layout fails here. Most tests list messages beside their expected text and
 * pass them to `expect_written`, which runs each through `write_data_json`. The string, float and
 * byte-array tests call the low-level append routines directly, where the envelope would only add
 * noise. The tests share no state and can run in any order.
 */
#include "json_writer.h"
#include "stop_byte_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace libtarnwick::ipc {
namespace {

using input::KeyName;

// One message and its exact text. A case gives a bare kind, which converts to `Data`; `name` only
// labels a failure.
struct Golden
{
    const char* name;
    Data data;
    std::string want;
};

// Compares whole strings, not parsed JSON, so two texts that mean the same still differ if their
// members are ordered differently. `EXPECT_EQ` does not stop the loop: one wrong case leaves the
// later ones to run and report too.
void expect_written(const std::vector<Golden>& cases)
{
    for (const auto& c : cases) {
        // Without the trace a failure would point at the same line for every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_data_json(c.data), c.want);
    }
}

kind::Login empty_login()
{
    return kind::Login{};
}

// Whether "c" appears depends on the type of the kind, not on its value: `has_content` asks if the
// struct is empty. `Authorize` has no members and gets no "c", while `HasNoActiveConns` holds an
// optional and writes `"c":null` even when that is absent.
TEST(IpcJsonWriter, EnvelopeAndPlainKinds)
{
    kind::Login login = empty_login();
    // The shape of "c" follows the descriptor: a record becomes an object, a tuple an array, and a
    // newtype takes the form of its one member, so `ClickTime{-1}` gives a bare -1. A present but
    // empty list is `[]` and an absent one `null`; the `ControllingPeers` cases keep the two
    // apart. The long login text is split into adjacent raw literals, which the compiler joins
    // without any separator.
    expect_written({
        {"unit kind has no c", kind::Authorize{}, R"({"t":"Authorize"})"},
        {"test", kind::Test{}, R"({"t":"Test"})"},
        {"absent optional still writes c", kind::HasNoActiveConns{}, R"({"t":"HasNoActiveConns","c":null})"},
        {"present optional boolean", kind::HasNoActiveConns{true}, R"({"t":"HasNoActiveConns","c":true})"},
        {"absent system info", kind::SystemInfo{}, R"({"t":"SystemInfo","c":null})"},
        {"absent user sid", kind::UserSid{}, R"({"t":"UserSid","c":null})"},
        {"record", kind::SwitchPermission{"keyboard", false},
         R"({"t":"SwitchPermission","c":{"name":"keyboard","enabled":false}})"},
        {"chat message", kind::ChatMessage{"hi"}, R"({"t":"ChatMessage","c":{"text":"hi"}})"},
        {"negative i64", kind::ClickTime{-1}, R"({"t":"ClickTime","c":-1})"},
        {"byte array", kind::RawMessage{{0, 17, 255}}, R"({"t":"RawMessage","c":[0,17,255]})"},
        {"empty byte array", kind::RawMessage{}, R"({"t":"RawMessage","c":[]})"},
        {"pair with absent value", kind::Config{{"name", std::nullopt}}, R"({"t":"Config","c":["name",null]})"},
        {"online status", kind::OnlineStatus{std::pair<std::int64_t, bool>{5, true}},
         R"({"t":"OnlineStatus","c":[5,true]})"},
        {"switch sides uuid", kind::SwitchSidesUuid{"a", "b", SwitchUuidAction::Consume, std::nullopt},
         R"({"t":"SwitchSidesUuid","c":["a","b","Consume",null]})"},
        {"empty list", kind::OfferFiles{}, R"({"t":"OfferFiles","c":[]})"},
        {"present empty peers", kind::ControllingPeers{std::vector<std::string>{}},
         R"({"t":"ControllingPeers","c":[]})"},
        {"absent peers", kind::ControllingPeers{}, R"({"t":"ControllingPeers","c":null})"},
        {"list of byte strings", kind::RemoveTrustedDevices{{ByteBlock{{1, 2}}, ByteBlock{}}},
         R"({"t":"RemoveTrustedDevices","c":[[1,2],[]]})"},
        {"options map", kind::Options{StringMap{{"a", "1"}}}, R"({"t":"Options","c":{"a":"1"}})"},
        {"all-empty login writes its 19 members", login,
         R"({"t":"Login","c":{"id":0,"is_file_transfer":false,"is_view_camera":false,"is_terminal":false,)"
         R"("peer_id":"","name":"","avatar":"","authorized":false,"port_forward":"","keyboard":false,)"
         R"("clipboard":false,"audio":false,"file":false,"file_transfer_enabled":false,"restart":false,)"
         R"("recording":false,"block_input":false,"privacy_mode":false,"from_switch":false}})"},
    });
}

TEST(IpcJsonWriter, StringEscapes)
{
    // The first expected text is an ordinary literal because a raw one would keep \xc3 as four
    // characters instead of one byte. The NUL case builds its string by length, since a string
    // made from a plain literal would end at the NUL and come out empty.
    expect_written({
        {"quote, backslash, tab and control characters escaped; solidus, e-acute and DEL raw",
         kind::Theme{"\"\\\t\x01\x1f/\xc3\xa9\x7f"},
         "{\"t\":\"Theme\",\"c\":\"\\\"\\\\\\t\\u0001\\u001f/\xc3\xa9\x7f\"}"},
        {"short escapes", kind::Theme{"\b\f\n\r"}, R"({"t":"Theme","c":"\b\f\n\r"})"},
        {"nul", kind::Theme{std::string(1, '\0')}, R"({"t":"Theme","c":"\u0000"})"},
    });
}

// The expected form includes the surrounding quotes, as `write_json_string` adds them itself.
TEST(IpcJsonWriter, StopBytesAtEveryPlaceOfAWord)
{
    for (const auto& [text, json] : testing::stop_byte_texts()) {
        SCOPED_TRACE(json);
        // Starting from a non-empty output shows that the routine appends: a version that cleared
        // or overwrote `out` would lose the "x".
        std::string out = "x";
        write_json_string(out, text);
        EXPECT_EQ(out, "x" + json);
    }
}

// The smallest i64 has no positive counterpart in its own type, so negating it before printing the
// digits would overflow. The largest u64 does not fit a signed 64-bit integer and would come out
// as -1 if it passed through one.
TEST(IpcJsonWriter, IntegerExtremes)
{
    expect_written({
        {"smallest i64", kind::ClickTime{std::numeric_limits<std::int64_t>::min()},
         R"({"t":"ClickTime","c":-9223372036854775808})"},
        {"largest u64", kind::ControllingSessionCount{std::numeric_limits<std::uint64_t>::max()},
         R"({"t":"ControllingSessionCount","c":18446744073709551615})"},
        {"smallest and largest i32",
         kind::Mouse{mouse::MoveTo{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}},
         R"({"t":"Mouse","c":{"t":"MoveTo","c":[-2147483648,2147483647]}})"},
    });
}

// Digits are the shortest that read back as the same float, not as a double: 0.001f widened to
// double would print as 0.0010000000474974513. Plain values keep a fraction, so 100 gives 100.0,
// and the exponent has neither a plus sign nor leading zeros. JSON has no NaN or infinity, so
// these become `null`, while negative zero keeps its sign.
TEST(IpcJsonWriter, FloatLayout)
{
    struct Case
    {
        const char* name;
        float value;
        const char* want;
    };
    // The layout changes between 0.000001 and 1e-7 at the small end, and between 10000000000.0 and
    // 1e13 at the large end.
    const Case cases[] = {
        {"half", 0.5f, "0.5"},
        {"integer gets .0", 100.0f, "100.0"},
        {"one", 1.0f, "1.0"},
        {"small fraction", 0.001f, "0.001"},
        {"smallest plain fraction", 0.000001f, "0.000001"},
        {"exponent below", 1e-7f, "1e-7"},
        {"ten digits plain", 10000000000.0f, "10000000000.0"},
        {"fourteen places", 1e13f, "1e13"},
        {"exponent with digits", 1.5e20f, "1.5e20"},
        {"largest f32", 3.4028235e38f, "3.4028235e38"},
        {"smallest subnormal", 1e-45f, "1e-45"},
        {"fraction", 1.5f, "1.5"},
        {"negative", -1.0f, "-1.0"},
        {"zero", 0.0f, "0.0"},
        {"negative zero", -0.0f, "-0.0"},
        {"nan", std::numeric_limits<float>::quiet_NaN(), "null"},
        {"infinity", std::numeric_limits<float>::infinity(), "null"},
        {"negative infinity", -std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, because the writer appends.
        std::string out;
        write_json_f32(out, c.value);
        EXPECT_EQ(out, c.want);
    }
}

// These kinds hold a variant of their own, so a second `{"t":…,"c":…}` sits inside the outer "c",
// with the same rule for leaving out an inner "c": `Refresh` has none.
TEST(IpcJsonWriter, KeyboardMouseControlPrivacy)
{
    // A key takes one of three forms, chosen by its name: a plain string for a named key,
    // `{"Layout":…}` with the character as UTF-8, or `{"Raw":…}` with a number. Raw code 0 is
    // therefore still written as a number. U+00E9 becomes the two bytes C3 A9, and a layout quote
    // is escaped like any other string.
    expect_written({
        {"sequence", kind::Keyboard{keyboard::Sequence{"ab"}}, R"({"t":"Keyboard","c":{"t":"Sequence","c":"ab"}})"},
        {"empty sequence", kind::Keyboard{keyboard::Sequence{""}}, R"({"t":"Keyboard","c":{"t":"Sequence","c":""}})"},
        {"named key", kind::Keyboard{keyboard::KeyDown{KeyName::Shift}},
         R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Shift"}})"},
        {"layout key", kind::Keyboard{keyboard::KeyClick{Key::layout(U'\u00e9')}},
         "{\"t\":\"Keyboard\",\"c\":{\"t\":\"KeyClick\",\"c\":{\"Layout\":\"\xc3\xa9\"}}}"},
        {"layout quote", kind::Keyboard{keyboard::KeyUp{Key::layout(U'"')}},
         R"({"t":"Keyboard","c":{"t":"KeyUp","c":{"Layout":"\""}}})"},
        {"raw 0", kind::Keyboard{keyboard::GetKeyState{Key::raw(0)}},
         R"({"t":"Keyboard","c":{"t":"GetKeyState","c":{"Raw":0}}})"},
        {"raw 65535", kind::Keyboard{keyboard::KeyDown{Key::raw(65535)}},
         R"({"t":"Keyboard","c":{"t":"KeyDown","c":{"Raw":65535}}})"},
        {"key state", kind::KeyboardResponse{keyboard_response::GetKeyState{false}},
         R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":false}})"},
        {"move to", kind::Mouse{mouse::MoveTo{-5, 600}}, R"({"t":"Mouse","c":{"t":"MoveTo","c":[-5,600]}})"},
        {"move relative", kind::Mouse{mouse::MoveRelative{10, -2}},
         R"({"t":"Mouse","c":{"t":"MoveRelative","c":[10,-2]}})"},
        {"click", kind::Mouse{mouse::Click{MouseButton::Left}}, R"({"t":"Mouse","c":{"t":"Click","c":"Left"}})"},
        {"scroll", kind::Mouse{mouse::ScrollY{-3}}, R"({"t":"Mouse","c":{"t":"ScrollY","c":-3}})"},
        {"refresh is a unit variant", kind::Mouse{mouse::Refresh{}}, R"({"t":"Mouse","c":{"t":"Refresh"}})"},
        {"resolution", kind::Control{control::Resolution{0, 100, 0, 50}},
         R"({"t":"Control","c":{"t":"Resolution","c":{"minx":0,"maxx":100,"miny":0,"maxy":50}}})"},
        {"privacy mode", kind::PrivacyModeState{3, privacy::OffSucceeded{}, "name"},
         R"({"t":"PrivacyModeState","c":[3,{"t":"OffSucceeded"},"name"]})"},
        {"privacy mode by peer", kind::PrivacyModeState{0, privacy::OffByPeer{}, ""},
         R"({"t":"PrivacyModeState","c":[0,{"t":"OffByPeer"},""]})"},
    });
}

// `Cursor` carries "t" twice: `write_enum` writes the outer one as the variant name, and
// `write_record` writes the inner one from `leading_tag` ahead of the fields. A coordinate that is
// not finite turns into `null` but keeps its member, and an empty byte array keeps its place in a
// tuple as `[]`.
TEST(IpcJsonWriter, PortableServiceAndWhiteboard)
{
    expect_written({
        {"ping", kind::DataPortableService{portable::Ping{}}, R"({"t":"DataPortableService","c":{"t":"Ping"}})"},
        {"absent count", kind::DataPortableService{portable::ConnCount{}},
         R"({"t":"DataPortableService","c":{"t":"ConnCount","c":null}})"},
        {"mouse tuple", kind::DataPortableService{portable::Mouse{{1, 2}, -1, "a", 7, true, false}},
         R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[1,2],-1,"a",7,true,false]}})"},
        {"pointer", kind::DataPortableService{portable::Pointer{{}, 4}},
         R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[],4]}})"},
        {"cursor with leading tag", kind::Whiteboard{{"w", Cursor{12.5f, -1.0f, 255, 1, ""}}},
         R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":12.5,"y":-1.0,"argb":255,"btns":1,"text":""}}]})"},
        {"cursor not finite", kind::Whiteboard{{"w", Cursor{std::nanf(""), INFINITY, 0, 0, "x"}}},
         R"({"t":"Whiteboard","c":["w",{"t":"Cursor","c":{"t":"Cursor","x":null,"y":null,"argb":0,"btns":0,"text":"x"}}]})"},
        {"clear", kind::Whiteboard{{"w", whiteboard::Clear{}}}, R"({"t":"Whiteboard","c":["w",{"t":"Clear"}]})"},
        {"exit", kind::Whiteboard{{"", whiteboard::Exit{}}}, R"({"t":"Whiteboard","c":["",{"t":"Exit"}]})"},
    });
}

// Only the first member of `Config` is left out when empty; later empty strings such as `enc_id`
// stay, and so does the empty `rendezvous_server` that opens `Config2`. The skipped `id` must not
// count as written, or the object would begin with a comma.
TEST(IpcJsonWriter, SettingsPayloads)
{
    // Members not set here keep their defaults and appear as empty values in the expected text.
    Config config;
    config.id = "123";
    // The halves differ in length, so swapping them would show: the text must be `[[1],[2,3]]`.
    config.key_pair = {{1}, {2, 3}};
    config.key_confirmed = true;
    config.keys_confirmed = {{"a", true}};
    Config2 config2;
    config2.nat_type = -1;
    config2.socks = Socks5Server{"p", "u", ""};
    config2.options = {{"k", "v"}};
    // `SocksWs` has two levels of absence: no pair at all gives `null`, while a pair without a
    // proxy gives `[null,"Y"]`.
    expect_written({
        {"all-empty sync config leaves out the empty id", kind::SyncConfig{std::pair<Config, Config2>{}},
         R"({"t":"SyncConfig","c":[{"enc_id":"","password":"","salt":"","key_pair":[[],[]],"key_confirmed":false,)"
         R"("keys_confirmed":{}},{"rendezvous_server":"","nat_type":0,"serial":0,"unlock_pin":"",)"
         R"("trusted_devices":"","socks":null,"options":{}}]})"},
        {"id comes first when set", kind::SyncConfig{std::pair{config, config2}},
         R"({"t":"SyncConfig","c":[{"id":"123","enc_id":"","password":"","salt":"","key_pair":[[1],[2,3]],)"
         R"("key_confirmed":true,"keys_confirmed":{"a":true}},{"rendezvous_server":"","nat_type":-1,"serial":0,)"
         R"("unlock_pin":"","trusted_devices":"","socks":{"proxy":"p","username":"u","password":""},)"
         R"("options":{"k":"v"}}]})"},
        {"absent sync config", kind::SyncConfig{}, R"({"t":"SyncConfig","c":null})"},
        {"socks", kind::Socks{Socks5Server{"socks5://h:1", "", ""}},
         R"({"t":"Socks","c":{"proxy":"socks5://h:1","username":"","password":""}})"},
        {"socks ws without proxy",
         kind::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{std::nullopt, "Y"}},
         R"({"t":"SocksWs","c":[null,"Y"]})"},
        {"absent socks ws", kind::SocksWs{}, R"({"t":"SocksWs","c":null})"},
    });
}

// A record writes exactly the fields its descriptor lists, in that order. `FileBlockFromCM` is
// given 4096 bytes that must not show up in its text, whereas `WriteBlock` does write its bytes as
// numbers.
TEST(IpcJsonWriter, FileSystemRequestsAndResults)
{
    // A transfer result is tagged by which alternative it holds, not by its content, so success
    // with no bytes is `{"Ok":[]}`. It uses "Ok" or "Err" as the key itself, without "t" and "c".
    expect_written({
        {"read dir", kind::FS{fs::ReadDir{"/tmp", false}},
         R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"/tmp","include_hidden":false}}})"},
        {"new write", kind::FS{fs::NewWrite{"/tmp", 7, 0, {{"a", 1024}, {"b/c", 0}}, true, 1024, 3}},
         R"({"t":"FS","c":{"t":"NewWrite","c":{"path":"/tmp","id":7,"file_num":0,"files":[["a",1024],["b/c",0]],)"
         R"("overwrite_detection":true,"total_size":1024,"conn_id":3}}})"},
        {"write block", kind::FS{fs::WriteBlock{7, 0, ByteBlock{{1, 2, 255}}, false}},
         R"({"t":"FS","c":{"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[1,2,255],"compressed":false}}})"},
        {"send confirm", kind::FS{fs::SendConfirm{{8, 1}}}, R"({"t":"FS","c":{"t":"SendConfirm","c":[8,1]}})"},
        {"rename puts id first", kind::FS{fs::Rename{1, "/a", "b"}},
         R"({"t":"FS","c":{"t":"Rename","c":{"id":1,"path":"/a","new_name":"b"}}})"},
        {"block never travels", kind::FileBlockFromCM{7, 0, ByteBlock{Bytes(4096, 1)}, true, 3},
         R"({"t":"FileBlockFromCM","c":{"id":7,"file_num":0,"compressed":true,"conn_id":3}})"},
        {"read job ok", kind::ReadJobInitResult{7, 0, false, 3, TransferResult{Bytes{}}},
         R"({"t":"ReadJobInitResult","c":{"id":7,"file_num":0,"include_hidden":false,"conn_id":3,"result":{"Ok":[]}}})"},
        {"all files err", kind::AllFilesResult{7, 3, "/tmp", TransferResult{std::string{"denied"}}},
         R"({"t":"AllFilesResult","c":{"id":7,"conn_id":3,"path":"/tmp","result":{"Err":"denied"}}})"},
        {"digest puts last_modified first", kind::FileDigestFromCM{1, 2, 3, 4, true, 5},
         R"({"t":"FileDigestFromCM","c":{"id":1,"file_num":2,"last_modified":3,"file_size":4,"is_resume":true,)"
         R"("conn_id":5}})"},
    });
}

// Runs through every byte value, and so through one, two and three digits and the steps from 9 to
// 10 and from 99 to 100.
TEST(IpcJsonWriter, ByteArrayDigits)
{
    Bytes all;
    std::string want = "[";
    // The counter is an int because a `std::uint8_t` would wrap from 255 to 0 and never end the
    // loop.
    for (int v = 0; v < 256; ++v) {
        all.push_back(static_cast<std::uint8_t>(v));
        // 0 gets no comma before it, so the text starts `[0,1,2`.
        want += (v ? "," : "") + std::to_string(v);
    }
    want += "]";
    std::string out;
    // The value comes first and the output second here, the reverse of `write_json_string` and
    // `write_json_f32`.
    write_json_integer(all, out);
    EXPECT_EQ(out, want);
}

} // namespace
} // namespace libtarnwick::ipc
