/*
 * Pins down which texts decode_data_text accepts, which value each one gives, and which error
 * kind, wording and position a refused one reports. The tables hold one text per row, often
 * wrapped in its outer message by a small lambda, and check runs them through the decoder. The
 * tests of stop bytes and of the nesting budget drive JsonScanner directly, call by call, because
 * they look at single tokens and not at whole messages. The tests share no state and can run in
 * any order. Expected columns depend on the exact text, wrapper included, so a change to a wrapper
 * or a row moves them.
 */
#include "decode_data_text.h"
#include "decode_rows.h"
#include "json_scanner.h"
#include "json_writer.h"
#include "stop_byte_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {
namespace {

using input::KeyName;
using K = ReaderErrorKind;

using Row = testing::DecodeRow;
using testing::shown;

// Decodes each row's text and hands the result to expect_decoded together with the row. A row
// carries either the expected value or an error kind, and some rows add the full error text, which
// also fixes the position.
void check(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        // All rows of a table fail from the same source line, so the trace is what tells which one
        // it was.
        SCOPED_TRACE(row.name);
        testing::expect_decoded(decode_data_text(row.text), row);
    }
}

TEST(IpcTextReader, Envelope)
{
    // Leaving out "c" is fine for a kind without content and for an optional one, but ChatMessage
    // then lacks a field. The array form has no such leniency: ["Close"] is one element short even
    // though Close carries nothing. An error about a number that has been read points one past it:
    // in {"t":"Close","c":0} the 0 is column 18 and the error says 19. At the end of the text the
    // column stops at the last byte, which is why the single digit 1 gives column 1.
    check({
        {"tag alone", R"({"t":"Close"})", kind::Close{}},
        {"null content", R"({"t":"Close","c":null})", kind::Close{}},
        {"array form", R"(["Close",null])", kind::Close{}},
        {"tag object", R"({"t":{"Close":null}})", kind::Close{}},
        {"white space between tokens", " \t\r\n{ \"t\" : \"Close\" , \"c\" : null }\n\t ", kind::Close{}},
        {"one-element array", R"(["Close"])", K::InvalidLength,
         "invalid length 1, expected adjacently tagged enum "
         "Data at line 1 column 9"},
        {"empty array", "[]", K::InvalidLength},
        {"third element", R"(["Close",null,1])", K::TrailingCharacters},
        {"unit with content", R"({"t":"Close","c":0})", K::InvalidType,
         "invalid type: integer `0`, expected unit variant Data::Close at line 1 column 19"},
        {"unit with object content", R"({"t":"Close","c":{}})", K::InvalidType},
        {"tag object in array form", R"([{"Close":null},null])", K::InvalidType},
        {"tag object with a value", R"({"t":{"Close":1}})", K::Syntax},
        {"empty tag object", R"({"t":{}})", K::Syntax},
        {"tag object with a second entry", R"({"t":{"Close":null,"x":1}})", K::Syntax},
        {"tag number", R"({"t":7})", K::Syntax},
        {"optional kind without c", R"({"t":"SyncConfig"})", kind::SyncConfig{}},
        {"record kind without c", R"({"t":"ChatMessage"})", K::MissingField, "missing field `c` at line 1 column 19"},
        {"lower case", R"({"t":"close"})", K::UnknownVariant},
        {"trailing space in name", R"({"t":"Close "})", K::UnknownVariant},
        {"prefix of name", R"({"t":"Clos"})", K::UnknownVariant},
        {"escaped first letter", R"({"t":"\u0043lose"})", kind::Close{}},
        {"empty object", "{}", K::MissingField, "missing field `t` at line 1 column 2"},
        {"content alone", R"({"c":null})", K::MissingField},
        {"tag twice", R"({"t":"Test","t":"Test"})", K::DuplicateField, "duplicate field `t` at line 1 column 16"},
        {"content twice", R"({"t":"Test","c":null,"c":null})", K::DuplicateField},
        {"tag after content", R"({"t":"Test","c":null,"t":"Test"})", K::DuplicateField},
        {"unknown keys anywhere", R"({"x":[1,{"a":null}],"t":"Test","y":"z","c":null,"w":{}})", kind::Test{}},
        {"unknown key twice", R"({"x":1,"x":2,"t":"Test"})", kind::Test{}},
        {"escaped tag key", R"({"\u0074":"Test"})", kind::Test{}},
        {"malformed skipped value", R"({"x":[1,],"t":"Test"})", K::Syntax},
        {"trailing white space", "{\"t\":\"Test\"} \t\r\n", kind::Test{}},
        {"second message", R"({"t":"Test"}{"t":"Test"})", K::TrailingCharacters},
        {"trailing byte-order mark", "{\"t\":\"Test\"}\xEF\xBB\xBF", K::TrailingCharacters},
        {"top-level number", "1", K::InvalidType,
         "invalid type: integer `1`, expected adjacently tagged enum Data at "
         "line 1 column 1"},
        {"content before tag", R"({"c":{"text":"hi"},"t":"ChatMessage"})", kind::ChatMessage{"hi"}},
        {"invalid UTF-8", "{\"t\":\"\xC0\xAF\"}", K::InvalidUtf8},
    });
}

// Tokens below the level of messages: strings, escapes, numbers, literals and punctuation. Theme
// serves as a carrier for texts and ClickTime for signed 64-bit integers, so each row reaches the
// scanner through a small valid message around the token in question.
TEST(IpcTextReader, Scanner)
{
    // Skipped inside the outer object, these 127 arrays would make 128 open containers, one more
    // than the budget allows. The row that uses them passes only because a skipped value takes
    // nothing from the budget.
    std::string deep_open(127, '[');
    // An integer that does not fit 64 bits turns into a float, so -9223372036854775809 is a wrong
    // type and not a value out of range. The same holds for -0, 1.0, 1e2 and 1e-400; only 1e400,
    // too large for a double, is NumberOutOfRange. The escapes d83d and de00 combine to U+1F600,
    // four bytes in UTF-8, and either half alone is a syntax error. Syntax errors point at the
    // offending byte: "ture" starts at column 23 and is reported at 24, where the "u" should be an
    // "r" is seen.
    check({
        {"leading byte-order mark", "\xEF\xBB\xBF{\"t\":\"Test\"}", K::Syntax},
        {"surrogate pair", R"({"t":"Theme","c":"\ud83d\ude00"})", kind::Theme{"\xF0\x9F\x98\x80"}},
        {"lone leading surrogate", R"({"t":"Theme","c":"\ud83d"})", K::Syntax},
        {"lone trailing surrogate", R"({"t":"Theme","c":"\ude00"})", K::Syntax},
        {"leading surrogate then letter escape", R"({"t":"Theme","c":"\ud83d\u0041"})", K::Syntax},
        {"raw control character", "{\"t\":\"Theme\",\"c\":\"a\x01\"}", K::Syntax,
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
        {"raw DEL is fine", "{\"t\":\"Theme\",\"c\":\"\x7f\"}", kind::Theme{"\x7f"}},
        {"all short escapes", R"({"t":"Theme","c":"\"\\\/\b\f\n\r\t"})", kind::Theme{"\"\\/\b\f\n\r\t"}},
        {"invalid escape", R"({"t":"Theme","c":"\x"})", K::Syntax},
        {"short hex escape", R"({"t":"Theme","c":"\u00g1"})", K::Syntax},
        {"unterminated string", R"({"t":"Theme","c":"abc)", K::Eof},
        {"minus zero is a float", R"({"t":"ClickTime","c":-0})", K::InvalidType,
         "invalid type: floating point `-0`, expected i64 at line 1 column 24"},
        {"fraction is a float", R"({"t":"ClickTime","c":1.0})", K::InvalidType},
        {"exponent is a float", R"({"t":"ClickTime","c":1e2})", K::InvalidType},
        {"beyond 64 bits is a float", R"({"t":"ControllingSessionCount","c":18446744073709551616})", K::InvalidType},
        {"beyond the double range", R"({"t":"ClickTime","c":1e400})", K::NumberOutOfRange},
        {"tiny number is zero, still a float", R"({"t":"ClickTime","c":1e-400})", K::InvalidType},
        {"leading zero", R"({"t":"ClickTime","c":01})", K::Syntax},
        {"plus sign", R"({"t":"ClickTime","c":+1})", K::Syntax},
        {"dot without digits", R"({"t":"ClickTime","c":1.})", K::Syntax},
        {"smallest i64", R"({"t":"ClickTime","c":-9223372036854775808})",
         kind::ClickTime{std::numeric_limits<std::int64_t>::min()}},
        {"below i64", R"({"t":"ClickTime","c":-9223372036854775809})", K::InvalidType},
        {"misspelt null", R"({"t":"Close","c":nul})", K::Syntax},
        {"misspelt true", R"({"t":"SetHostMic","c":ture})", K::Syntax, "expected ident at line 1 column 24"},
        {"trailing comma in array", R"({"t":"OfferFiles","c":["a",]})", K::Syntax,
         "trailing comma at line 1 column 28"},
        {"trailing comma in object", R"({"t":"Test",})", K::Syntax, "trailing comma at line 1 column 13"},
        {"missing colon", R"({"t" "Test"})", K::Syntax, "expected `:` at line 1 column 6"},
        {"non-string key", R"({1:"Test"})", K::Syntax, "key must be a string at line 1 column 2"},
        {"line and column on a multi-line text", "{\n  \"t\": \"Test\",\n  \"c\": 5\n}", K::InvalidType,
         "invalid type: integer `5`, expected unit variant Data::Test at line 3 column 9"},
        {"empty text", "", K::Eof, "EOF while parsing a value at line 1 column 0"},
        {"white space only", " \n ", K::Eof, "EOF while parsing a value at line 2 column 1"},
        {"unterminated object", R"({"t":"Test")", K::Eof, "EOF while parsing an object at line 1 column 11"},
        {"unterminated list", R"({"t":"OfferFiles","c":["a")", K::Eof},
        {"skipped value keeps no budget", R"({"x":)" + deep_open + std::string(127, ']') + R"(,"t":"Test"})",
         kind::Test{}},
    });
}

// The escaped texts read back whole; a raw control byte is refused and a raw quote ends the
// string, wherever they fall in a word.
TEST(IpcTextReader, StopBytesAtEveryPlaceOfAWord)
{
    // Each pair is used twice: its JSON form must read back to the text, then the text itself is
    // put between quotes without escaping to see where the scanner stops.
    for (const auto& [text, json] : testing::stop_byte_texts()) {
        SCOPED_TRACE(json);
        JsonScanner escaped(json);
        std::string_view read;
        ASSERT_TRUE(escaped.string(read));
        EXPECT_EQ(read, text);
        // Checks that the string ended at the closing quote of the JSON form and not at an escaped
        // quote before it.
        EXPECT_TRUE(escaped.finish());

        // The same bytes with nothing escaped, so the first stop byte in the text now takes effect
        // as it stands.
        const std::string raw = '"' + text + '"';
        JsonScanner unescaped(raw);
        // The length 5 is needed because the set contains a NUL. Built from the pointer alone, the
        // view would end there and hold just the quote and the reverse solidus.
        const std::size_t stop = text.find_first_of(std::string_view("\"\\\0\n\x1f", 5));
        // Without a stop byte there is nothing further to test. A raw reverse solidus starts an
        // escape, so the outcome would depend on the byte that follows it, and such texts are left
        // out here.
        if (stop == std::string::npos || text[stop] == '\\') {
            continue;
        }
        const bool taken = unescaped.string(read);
        // A raw quote is a valid end of the string, so the read succeeds with the shorter text:
        // for !"# between quotes it gives just the exclamation mark. What follows the quote is not
        // read here.
        if (text[stop] == '"') {
            EXPECT_TRUE(taken);
            EXPECT_EQ(read, text.substr(0, stop));
        } else {
            EXPECT_FALSE(taken);
            EXPECT_EQ(unescaped.error().kind, K::Syntax);
            // One is added for the opening quote and one because columns start at 1. For !#
            // followed by a raw line break, stop is 2 and the error is at column 4. The line break
            // itself still counts as a column of the line it ends.
            EXPECT_EQ(unescaped.error().column, stop + 2);
        }
    }
}

// Fixes both sides of the limit: the 127th open array is accepted and the 128th is refused, at the
// column of its own bracket.
TEST(IpcTextReader, NestingBudgetOf127OpenContainers)
{
    // Longer than the limit on purpose, so that the 128th call still finds a bracket and fails for
    // the budget and not for the end of the text.
    const std::string text(200, '[');
    JsonScanner scanner(text);
    for (int open = 1; open <= 127; ++open) {
        // Stops at the first failure, since later calls on a scanner that has already failed would
        // say nothing about the limit.
        ASSERT_TRUE(scanner.begin_array()) << open << ": " << scanner.error().text;
    }
    EXPECT_FALSE(scanner.begin_array());
    EXPECT_EQ(scanner.error().kind, K::RecursionLimit);
    EXPECT_EQ(scanner.error().text, "recursion limit exceeded at line 1 column 128");
}

// Guards against a budget that counts every container ever opened: such a scanner would refuse the
// first bracket of the last group, the 128th opened in all. The text is not one JSON value, which
// does not matter, because the scanner is asked for one token at a time and finish is not called.
TEST(IpcTextReader, ClosingGivesTheBudgetBack)
{
    // 127 open, closed again, 127 open again: every "]" returns its unit.
    const std::string text = std::string(127, '[') + std::string(127, ']') + std::string(127, '[');
    JsonScanner scanner(text);
    for (int i = 0; i < 127; ++i) {
        ASSERT_TRUE(scanner.begin_array());
    }
    // Starts as true so that the check below sees a value set by next_element and not a leftover.
    bool more = true;
    for (int i = 0; i < 127; ++i) {
        // The return value and `more` answer different questions. At a closing bracket the call
        // succeeds, and `more` turns false to say that the array has ended.
        ASSERT_TRUE(scanner.next_element(true, more));
        ASSERT_FALSE(more);
    }
    for (int i = 0; i < 127; ++i) {
        ASSERT_TRUE(scanner.begin_array()) << scanner.error().text;
    }
}

// A million nested arrays under an unknown key must be skipped. Code that called itself once per
// level would be likely to run out of stack here, and a skipper tied to the budget would stop at
// its limit.
TEST(IpcTextReader, DeepSkippedValueIsLinearWithoutStack)
{
    constexpr std::size_t kDepth = 1'000'000;
    std::string text = R"({"x":)";
    // Opening and closing brackets must match in number, since a skipped value is still checked
    // for its form.
    text.append(kDepth, '[');
    text.append(kDepth, ']');
    text += R"(,"t":"Test"})";
    const auto got = decode_data_text(text);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    // Compares only which alternative the variant holds. Test has no content, so nothing more is
    // left to compare.
    EXPECT_EQ(got->index(), Data{kind::Test{}}.index());
}

// Kinds whose content is a scalar, a list, a map, a tuple or a flat record. Three rules run
// through the table: an integer outside the target's range is InvalidValue, while a float is
// InvalidType even when it is whole; a tuple that is too short is InvalidLength, while one that is
// too long is TrailingCharacters; and a record refuses a repeated member, while a text map lets
// the last one win.
TEST(IpcTextReader, PlainKinds)
{
    // Only the three members set below differ from a default Login. The field texts spell out
    // false and empty texts for the others, so the rows also depend on those defaults.
    kind::Login login;
    login.id = -5;
    login.peer_id = "p";
    login.from_switch = true;
    // Starts with "id" and ends with "from_switch", without outer braces, so that rows can put
    // members in front or cut the end off.
    const std::string login_fields =
        R"("id":-5,"is_file_transfer":false,"is_view_camera":false,"is_terminal":false,"peer_id":"p","name":"",)"
        R"("avatar":"","authorized":false,"port_forward":"","keyboard":false,"clipboard":false,"audio":false,)"
        R"("file":false,"file_transfer_enabled":false,"restart":false,"recording":false,"block_input":false,)"
        R"("privacy_mode":false,"from_switch":true)";
    // The same members and values back to front. Both rows expect the same Login, which shows that
    // members are matched by name and not by place.
    const std::string reversed_login_fields =
        R"("from_switch":true,"privacy_mode":false,"block_input":false,"recording":false,"restart":false,)"
        R"("file_transfer_enabled":false,"file":false,"audio":false,"clipboard":false,"keyboard":false,)"
        R"("port_forward":"","authorized":false,"avatar":"","name":"","peer_id":"p","is_terminal":false,)"
        R"("is_view_camera":false,"is_file_transfer":false,"id":-5)";
    // Adds the braces of the record and of the message; the first field therefore starts at column
    // 19.
    const auto login_with = [&](const std::string& fields) { return R"({"t":"Login","c":{)" + fields + "}}"; };
    // The row with missing members cuts at ,"privacy and so loses privacy_mode and from_switch.
    // The id 2147483648 is one above the i32 range and is reported at once, before the absence of
    // the other members counts. RawMessage takes only a list of bytes, whereas
    // RemoveTrustedDevices also takes a text, "AB" giving 0x41 and 0x42. In the map b, a, c, b the
    // second b replaces the first, leaving a=2, b=4, c=3. An empty list of peers and an absent one
    // stay different values.
    check({
        {"login", login_with(login_fields), login},
        {"login reversed", login_with(reversed_login_fields), login},
        {"login with extra field", login_with(R"("foo":[1],)" + login_fields), login},
        {"login missing from_switch and name", login_with(login_fields.substr(0, login_fields.find(",\"privacy"))),
         K::MissingField},
        {"login id twice", login_with(R"("id":1,)" + login_fields), K::DuplicateField},
        {"login id beyond i32", login_with(R"("id":2147483648)"), K::InvalidValue,
         "invalid value: integer `2147483648`, expected i32 at line 1 column 34"},
        {"login id below i32", login_with(R"("id":-2147483649)"), K::InvalidValue},
        {"login id minus zero", login_with(R"("id":-0)"), K::InvalidType},
        {"login as array", R"({"t":"Login","c":[1]})", K::InvalidType,
         "invalid type: sequence, expected struct variant Data::Login at line 1 column 18"},
        {"chat message as array", R"({"t":"ChatMessage","c":["hi"]})", K::InvalidType},
        {"byte list", R"({"t":"RawMessage","c":[0,255]})", kind::RawMessage{{0, 255}}},
        {"byte 256", R"({"t":"RawMessage","c":[256]})", K::InvalidValue},
        {"byte -1", R"({"t":"RawMessage","c":[-1]})", K::InvalidValue},
        {"byte float", R"({"t":"RawMessage","c":[1.0]})", K::InvalidType},
        {"byte list as string", R"({"t":"RawMessage","c":"AB"})", K::InvalidType,
         "invalid type: string \"AB\", expected a sequence at line 1 column 27"},
        {"byte strings", R"({"t":"RemoveTrustedDevices","c":["AB",[1]]})",
         kind::RemoveTrustedDevices{{ByteBlock{{0x41, 0x42}}, ByteBlock{{1}}}}},
        {"byte string of wrong type", R"({"t":"RemoveTrustedDevices","c":[true]})", K::InvalidType},
        {"text map last wins", R"({"t":"Options","c":{"a":"1","a":"2"}})", kind::Options{StringMap{{"a", "2"}}}},
        {"text map out of order, a key repeated after others",
         R"({"t":"Options","c":{"b":"1","a":"2","c":"3","b":"4"}})",
         kind::Options{StringMap{{"a", "2"}, {"b", "4"}, {"c", "3"}}}},
        {"text map escaped keys and values", R"({"t":"Options","c":{"\u0061":"\u0041","b\n":"\"","b\n":"x"}})",
         kind::Options{StringMap{{"a", "A"}, {"b\n", "x"}}}},
        {"text map value not a text", R"({"t":"Options","c":{"a":1}})", K::InvalidType},
        {"absent options", R"({"t":"Options","c":null})", kind::Options{}},
        {"pair too short", R"({"t":"FileTransferLog","c":["a"]})", K::InvalidLength,
         "invalid length 1, expected a tuple of size 2 at line 1 column 33"},
        {"pair too long", R"({"t":"FileTransferLog","c":["a","b","c"]})", K::TrailingCharacters},
        {"pair with trailing comma", R"({"t":"FileTransferLog","c":["a","b",]})", K::Syntax},
        {"config without value", R"({"t":"Config","c":["name",null]})", kind::Config{{"name", std::nullopt}}},
        {"config of one element", R"({"t":"Config","c":["name"]})", K::InvalidLength},
        {"session count -1", R"({"t":"ControllingSessionCount","c":-1})", K::InvalidValue,
         "invalid value: integer `-1`, expected usize at line 1 column 38"},
        {"session count 1.5", R"({"t":"ControllingSessionCount","c":1.5})", K::InvalidType},
        {"largest session count", R"({"t":"ControllingSessionCount","c":18446744073709551615})",
         kind::ControllingSessionCount{std::numeric_limits<std::uint64_t>::max()}},
        {"peers empty", R"({"t":"ControllingPeers","c":[]})", kind::ControllingPeers{std::vector<std::string>{}}},
        {"peers absent", R"({"t":"ControllingPeers"})", kind::ControllingPeers{}},
        {"boolean from number", R"({"t":"SetHostMic","c":1})", K::InvalidType},
        {"uuid action", R"({"t":"SwitchSidesUuid","c":["a","b","Check",true]})",
         kind::SwitchSidesUuid{"a", "b", SwitchUuidAction::Check, true}},
        {"uuid action lower case", R"({"t":"SwitchSidesUuid","c":["a","b","check",null]})", K::UnknownVariant,
         "unknown variant `check`, expected `Check` or `Consume` at line 1 column 44"},
        {"uuid action as object", R"({"t":"SwitchSidesUuid","c":["a","b",{"Check":null},null]})", K::InvalidType},
        {"uuid short", R"({"t":"SwitchSidesUuid","c":["a","b"]})", K::InvalidLength,
         "invalid length 2, expected tuple variant Data::SwitchSidesUuid with 4 elements at line 1 column 37"},
        {"nat type absent without c", R"({"t":"NatType"})", kind::NatType{}},
        {"online status", R"({"t":"OnlineStatus","c":[-1,false]})",
         kind::OnlineStatus{std::pair<std::int64_t, bool>{-1, false}}},
        {"confirmed key", R"({"t":"ConfirmedKey","c":[[1],[]]})", kind::ConfirmedKey{std::pair<Bytes, Bytes>{{1}, {}}}},
    });
}

// A tagged message inside a tagged message. The inner one allows the same object, array and
// tag-object forms and the same free order of "t" and "c" as the outer one, and adds keys, which
// have a notation of their own.
TEST(IpcTextReader, Keyboard)
{
    // The wrapper puts 20 characters before the inner text, so an inner position n is reported as
    // column n + 20.
    const auto keyboard = [](const std::string& c) { return R"({"t":"Keyboard","c":)" + c + "}"; };
    // A key is a plain name or an object with one member, such as {"Alt":null}. Layout and Raw
    // carry a value and are refused as bare names. Layout wants exactly one character, counted as
    // a code point: the two bytes c3 a9 make one é, while "ab" and "" are InvalidValue. Raw holds
    // 16 bits, so 65535 fits and 65536 does not. A named key with a value, {"Tab":1}, is
    // InvalidType, unlike {"Close":1} as a tag, which is Syntax. KeyboardResponse has its own list
    // of names, so Sequence is unknown there.
    check({
        {"named key", keyboard(R"({"t":"KeyDown","c":"Shift"})"), kind::Keyboard{keyboard::KeyDown{KeyName::Shift}}},
        {"key as unit object", keyboard(R"({"t":"KeyDown","c":{"Alt":null}})"),
         kind::Keyboard{keyboard::KeyDown{KeyName::Alt}}},
        {"layout", keyboard("{\"t\":\"KeyClick\",\"c\":{\"Layout\":\"\xc3\xa9\"}}"),
         kind::Keyboard{keyboard::KeyClick{Key::layout(U'\u00e9')}}},
        {"layout quote", keyboard(R"({"t":"KeyClick","c":{"Layout":"\""}})"),
         kind::Keyboard{keyboard::KeyClick{Key::layout(U'"')}}},
        {"layout of two characters", keyboard(R"({"t":"KeyClick","c":{"Layout":"ab"}})"), K::InvalidValue},
        {"layout empty", keyboard(R"({"t":"KeyClick","c":{"Layout":""}})"), K::InvalidValue},
        {"layout not a text", keyboard(R"({"t":"KeyClick","c":{"Layout":1}})"), K::InvalidType},
        {"raw 65535", keyboard(R"({"t":"KeyUp","c":{"Raw":65535}})"), kind::Keyboard{keyboard::KeyUp{Key::raw(65535)}}},
        {"raw 65536", keyboard(R"({"t":"KeyUp","c":{"Raw":65536}})"), K::InvalidValue},
        {"raw -1", keyboard(R"({"t":"KeyUp","c":{"Raw":-1}})"), K::InvalidValue},
        {"raw 1.0", keyboard(R"({"t":"KeyUp","c":{"Raw":1.0}})"), K::InvalidType},
        {"lower-case key", keyboard(R"({"t":"KeyUp","c":"alt"})"), K::UnknownVariant},
        {"F13", keyboard(R"({"t":"KeyUp","c":"F13"})"), K::UnknownVariant},
        {"numpad enter", keyboard(R"({"t":"KeyUp","c":"NumpadEnter"})"),
         kind::Keyboard{keyboard::KeyUp{KeyName::NumpadEnter}}},
        {"bare Raw", keyboard(R"({"t":"KeyUp","c":"Raw"})"), K::InvalidType,
         "invalid type: unit variant, expected newtype variant at line 1 column 43"},
        {"bare Layout", keyboard(R"({"t":"KeyUp","c":"Layout"})"), K::InvalidType},
        {"unit key with a value", keyboard(R"({"t":"KeyUp","c":{"Tab":1}})"), K::InvalidType},
        {"empty key object", keyboard(R"({"t":"KeyUp","c":{}})"), K::Syntax},
        {"key object with a second member", keyboard(R"({"t":"KeyUp","c":{"Shift":null,"x":1}})"), K::Syntax,
         "expected value at line 1 column 51"},
        {"key as number", keyboard(R"({"t":"KeyUp","c":5})"), K::Syntax},
        {"array form", keyboard(R"(["KeyUp","Tab"])"), kind::Keyboard{keyboard::KeyUp{KeyName::Tab}}},
        {"tag object", keyboard(R"({"t":{"KeyUp":null},"c":"Tab"})"), kind::Keyboard{keyboard::KeyUp{KeyName::Tab}}},
        {"content first", keyboard(R"({"c":"Tab","t":"KeyUp"})"), kind::Keyboard{keyboard::KeyUp{KeyName::Tab}}},
        {"key variant without c", keyboard(R"({"t":"GetKeyState"})"), K::MissingField},
        {"variant index in array form", keyboard(R"([1,"Tab"])"), K::InvalidType},
        {"unknown variant lists five names", keyboard(R"({"t":"Press","c":"Tab"})"), K::UnknownVariant,
         "unknown variant `Press`, expected one of `Sequence`, `KeyDown`, `KeyUp`, `KeyClick`, `GetKeyState` at line "
         "1 column 33"},
        {"empty sequence", keyboard(R"({"t":"Sequence","c":""})"), kind::Keyboard{keyboard::Sequence{""}}},
        {"response", R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":true}})",
         kind::KeyboardResponse{keyboard_response::GetKeyState{true}}},
        {"response without c", R"({"t":"KeyboardResponse","c":{"t":"GetKeyState"}})", K::MissingField},
        {"response needs a boolean", R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":1}})", K::InvalidType},
        {"response unknown name", R"({"t":"KeyboardResponse","c":{"t":"Sequence","c":true}})", K::UnknownVariant,
         "unknown variant `Sequence`, expected `GetKeyState` at line 1 column 44"},
    });
}

// Covers variants with tuple, unit, enum and record content, and one variant nested as the middle
// element of a tuple. It checks that the error text names the inner type, as in DataMouse::MoveTo,
// and not the message around it.
TEST(IpcTextReader, MouseControlPrivacy)
{
    const auto mouse = [](const std::string& c) { return R"({"t":"Mouse","c":)" + c + "}"; };
    // A wrong container is reported at its opening bracket, so the map given to MoveRelative is at
    // column 42. A tuple that is too short is reported one past its closing bracket: in MoveTo
    // with [1] the bracket is column 38 and the error says 39. Resolution is matched by name, and
    // when both maxx and maxy are absent the error names maxx, which comes first in the struct.
    // Buttons may be written as {"Right":null}. A privacy state must be tagged, so the bare text
    // "OffSucceeded" is refused although the name is right.
    check({
        {"extremes", mouse(R"({"t":"MoveTo","c":[-2147483648,2147483647]})"),
         kind::Mouse{
             mouse::MoveTo{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}}},
        {"element beyond i32", mouse(R"({"t":"MoveTo","c":[2147483648,0]})"), K::InvalidValue},
        {"element float", mouse(R"({"t":"MoveTo","c":[1.5,0]})"), K::InvalidType},
        {"one element", mouse(R"({"t":"MoveTo","c":[1]})"), K::InvalidLength,
         "invalid length 1, expected tuple variant DataMouse::MoveTo with 2 elements at line 1 column 39"},
        {"three elements", mouse(R"({"t":"MoveTo","c":[1,2,3]})"), K::TrailingCharacters},
        {"object for a tuple", mouse(R"({"t":"MoveRelative","c":{"x":1,"y":2}})"), K::InvalidType,
         "invalid type: map, expected tuple variant DataMouse::MoveRelative at line 1 column 42"},
        {"refresh alone", mouse(R"({"t":"Refresh"})"), kind::Mouse{mouse::Refresh{}}},
        {"refresh null", mouse(R"({"t":"Refresh","c":null})"), kind::Mouse{mouse::Refresh{}}},
        {"refresh array", mouse(R"(["Refresh",null])"), kind::Mouse{mouse::Refresh{}}},
        {"refresh one element", mouse(R"(["Refresh"])"), K::InvalidLength},
        {"refresh with content", mouse(R"({"t":"Refresh","c":0})"), K::InvalidType,
         "invalid type: integer `0`, expected unit variant DataMouse::Refresh at line 1 column 38"},
        {"button object", mouse(R"({"t":"Click","c":{"Right":null}})"), kind::Mouse{mouse::Click{MouseButton::Right}}},
        {"button lower case", mouse(R"({"t":"Click","c":"right"})"), K::UnknownVariant},
        {"button object with value", mouse(R"({"t":"Click","c":{"Right":1}})"), K::InvalidType},
        {"empty button object", mouse(R"({"t":"Click","c":{}})"), K::Syntax},
        {"click without c", mouse(R"({"t":"Click"})"), K::MissingField},
        {"scroll needs an integer", mouse(R"({"t":"ScrollX","c":"3"})"), K::InvalidType},
        {"scroll", mouse(R"({"t":"ScrollX","c":-3})"), kind::Mouse{mouse::ScrollX{-3}}},
        {"resolution reversed with extra member",
         R"({"t":"Control","c":{"t":"Resolution","c":{"maxy":4,"x":[],"miny":3,"maxx":2,"minx":1}}})",
         kind::Control{control::Resolution{1, 2, 3, 4}}},
        {"resolution missing maxx and maxy", R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"miny":3}}})",
         K::MissingField, "missing field `maxx` at line 1 column 61"},
        {"resolution as array", R"({"t":"Control","c":{"t":"Resolution","c":[0,799,0,599]}})", K::InvalidType},
        {"resolution twice", R"({"t":"Control","c":{"t":"Resolution","c":{"minx":1,"minx":1}}})", K::DuplicateField},
        {"privacy as plain string", R"({"t":"PrivacyModeState","c":[3,"OffSucceeded","x"]})", K::InvalidType},
        {"privacy tag alone", R"({"t":"PrivacyModeState","c":[3,{"t":"OffSucceeded"},"x"]})",
         kind::PrivacyModeState{3, privacy::OffSucceeded{}, "x"}},
        {"privacy null content", R"({"t":"PrivacyModeState","c":[3,{"t":"OffByPeer","c":null},"x"]})",
         kind::PrivacyModeState{3, privacy::OffByPeer{}, "x"}},
        {"privacy array form", R"({"t":"PrivacyModeState","c":[3,["OffUnknown",null],"x"]})",
         kind::PrivacyModeState{3, privacy::OffUnknown{}, "x"}},
        {"privacy short tuple", R"({"t":"PrivacyModeState","c":[3,{"t":"OffSucceeded"}]})", K::InvalidLength,
         "invalid length 2, expected a tuple of size 3 at line 1 column 53"},
        {"privacy with content", R"({"t":"PrivacyModeState","c":[3,{"t":"OffByPeer","c":1},"x"]})", K::InvalidType},
    });
}

// Two more nested messages. The portable service mixes unit, optional and tuple contents, and the
// whiteboard pairs a text with an event whose Cursor record follows looser rules than the records
// of the other tests.
TEST(IpcTextReader, PortableServiceAndWhiteboard)
{
    const auto portable = [](const std::string& c) { return R"({"t":"DataPortableService","c":)" + c + "}"; };
    const auto board = [](const std::string& c) { return R"({"t":"Whiteboard","c":)" + c + "}"; };
    // Places the record inside a Cursor event for the board "w". It captures `board` by reference,
    // which is fine as long as it is called within this test.
    const auto cursor_event = [&](const std::string& record) {
        return board(R"(["w",{"t":"Cursor","c":)" + record + "}]");
    };
    // Builds the expected value with the same "w" as cursor_event; the two must stay in step or
    // each cursor row fails.
    const auto cursor_data = [](Cursor c) { return kind::Whiteboard{{"w", c}}; };
    // The row that expects this value can pass only if decoded values are compared in a way that
    // matches NaN with NaN, which the built-in float comparison does not do.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the portable Mouse tuple the second element is signed and the fourth is not, so -1 is
    // accepted in one and refused in the other. A Cursor may be an object or an array of exactly
    // x, y, argb, btns and text; Login and Resolution refuse arrays. Its own "t" member is skipped
    // whatever it holds, even 5. A coordinate of 1e39 is above the f32 range but within a double,
    // so it becomes infinity and not an error. Null reads as NaN, while the text "2" is a wrong
    // type.
    check({
        {"ping", portable(R"({"t":"Ping"})"), kind::DataPortableService{portable::Ping{}}},
        {"ping null", portable(R"({"t":"Ping","c":null})"), kind::DataPortableService{portable::Ping{}}},
        {"ping with content", portable(R"({"t":"Ping","c":1})"), K::InvalidType},
        {"ping array", portable(R"(["Ping",null])"), kind::DataPortableService{portable::Ping{}}},
        {"ping one element", portable(R"(["Ping"])"), K::InvalidLength},
        {"count absent", portable(R"({"t":"ConnCount"})"), kind::DataPortableService{portable::ConnCount{}}},
        {"count 3", portable(R"({"t":"ConnCount","c":3})"), kind::DataPortableService{portable::ConnCount{3}}},
        {"count -1", portable(R"({"t":"ConnCount","c":-1})"), K::InvalidValue},
        {"token without c", portable(R"({"t":"AuthToken"})"), K::MissingField},
        {"mouse of five", portable(R"({"t":"Mouse","c":[[],0,"a",0,false]})"), K::InvalidLength,
         "invalid length 5, expected a tuple of size 6 at line 1 column 67"},
        {"mouse unsigned -1", portable(R"({"t":"Mouse","c":[[],0,"a",-1,false,false]})"), K::InvalidValue},
        {"mouse", portable(R"({"t":"Mouse","c":[[1,2],-1,"a",7,true,false]})"),
         kind::DataPortableService{portable::Mouse{{1, 2}, -1, "a", 7, true, false}}},
        {"key as text", portable(R"({"t":"Key","c":"ab"})"), K::InvalidType},
        {"lower-case name", portable(R"({"t":"ping"})"), K::UnknownVariant},
        {"board null", board("null"), K::InvalidType},
        {"board exit", board(R"(["w",{"t":"Exit"}])"), kind::Whiteboard{{"w", whiteboard::Exit{}}}},
        {"board one element", board(R"(["w"])"), K::InvalidLength},
        {"cursor without tag member", cursor_event(R"({"x":1,"y":2,"argb":3,"btns":4,"text":""})"),
         cursor_data({1, 2, 3, 4, ""})},
        {"cursor tag member skipped whatever it holds",
         cursor_event(R"({"t":5,"x":1,"y":2,"argb":3,"btns":4,"text":""})"), cursor_data({1, 2, 3, 4, ""})},
        {"cursor missing text", cursor_event(R"({"x":1,"y":2,"argb":3,"btns":4})"), K::MissingField},
        {"cursor array form", cursor_event(R"([1,2,3,4,""])"), cursor_data({1, 2, 3, 4, ""})},
        {"cursor short array", cursor_event(R"([1,2,3,4])"), K::InvalidLength},
        {"cursor long array", cursor_event(R"([1,2,3,4,"",5])"), K::TrailingCharacters},
        {"cursor as text", cursor_event(R"("x")"), K::InvalidType},
        {"cursor beyond f32 is infinite", cursor_event(R"([1e39,-1e39,3,4,""])"),
         cursor_data({INFINITY, -INFINITY, 3, 4, ""})},
        {"cursor null reads as NaN", cursor_event(R"({"x":null,"y":null,"argb":3,"btns":4,"text":""})"),
         cursor_data({nan, nan, 3, 4, ""})},
        {"cursor coordinate as text", cursor_event(R"([1,"2",3,4,""])"), K::InvalidType},
        {"cursor argb negative", cursor_event(R"([1,2,-3,4,""])"), K::InvalidValue},
    });
}

// Settings records are more lenient about what is absent and report differently what is wrong.
// Missing members keep their defaults, so {} and [] are both complete records. A member that
// cannot be read gives WrongMemberType, whose text names the message, the member and the struct,
// but neither the value nor a position.
TEST(IpcTextReader, SettingsPayloads)
{
    const auto sync = [](const std::string& c) { return R"({"t":"SyncConfig","c":)" + c + "}"; };
    // A pair of default records is present, and so differs from kind::SyncConfig{}, which stands
    // for no pair at all.
    const auto defaults = kind::SyncConfig{std::pair<Config, Config2>{}};
    Config with_id;
    with_id.id = "a";
    Config2 with_nat;
    with_nat.nat_type = -1;
    // A proxy that is present with three empty texts. It is what "socks":{} must give, as opposed
    // to null, which leaves the optional empty.
    Config2 with_socks;
    with_socks.socks = Socks5Server{};
    Config with_map;
    // The expected outcome of a map with "a" first true and then false: the later entry wins.
    with_map.keys_confirmed = {{"a", false}};
    const auto wrong = K::WrongMemberType;
    // WrongMemberType also covers cases that are InvalidValue elsewhere: 2147483648 for nat_type,
    // or 256 inside a key pair. It applies to members only, so "x" in place of a whole record is
    // InvalidType, but "x" as the socks member of Config2 is WrongMemberType. The array form may
    // stop early, ["a"] setting just the id, but not run over: Config has seven members, so the
    // eighth element is TrailingCharacters. Null suits the optional socks and is wrong for the
    // text id. Repeated members are refused, repeated map keys are not.
    check({
        {"absent without c", R"({"t":"SyncConfig"})", kind::SyncConfig{}},
        {"absent null", sync("null"), kind::SyncConfig{}},
        {"empty array", sync("[]"), K::InvalidLength},
        {"one record", sync("[{}]"), K::InvalidLength},
        {"two default records", sync("[{},{}]"), defaults},
        {"three records", sync("[{},{},{}]"), K::TrailingCharacters},
        {"object for the pair", sync("{}"), K::InvalidType},
        {"array forms of both", sync("[[],[]]"), defaults},
        {"array form with id", sync(R"([["a"],[]])"), kind::SyncConfig{std::pair{with_id, Config2{}}}},
        {"array form too long", sync(R"([["","","","",[[],[]],false,{},1],[]])"), K::TrailingCharacters},
        {"socks array form too long", R"({"t":"Socks","c":["a","b","c","d"]})", K::TrailingCharacters},
        {"record as text", sync(R"(["x",{}])"), K::InvalidType},
        {"nat type -1", sync(R"([{},{"nat_type":-1}])"), kind::SyncConfig{std::pair{Config{}, with_nat}}},
        {"nat type as text", sync(R"([{},{"nat_type":"5"}])"), wrong,
         "Refused SyncConfig message: member `nat_type` of struct Config2 has the wrong type"},
        {"nat type beyond i32", sync(R"([{},{"nat_type":2147483648}])"), wrong},
        {"nat type fraction", sync(R"([{},{"serial":1.5}])"), wrong},
        {"nat type as list", sync(R"([{},{"nat_type":[1]}])"), wrong},
        {"id null", sync(R"([{"id":null},{}])"), wrong},
        {"key confirmed as number", sync(R"([{"key_confirmed":1},{}])"), wrong},
        {"key pair as text", sync(R"([{"key_pair":"x"},{}])"), wrong},
        {"key pair of three lists", sync(R"([{"key_pair":[[],[],[]]},{}])"), wrong},
        {"key pair of one list", sync(R"([{"key_pair":[[]]},{}])"), wrong},
        {"key pair byte out of range", sync(R"([{"key_pair":[[256],[]]},{}])"), wrong},
        {"key pair as object", sync(R"([{"key_pair":{}},{}])"), wrong},
        {"keys confirmed not booleans", sync(R"([{"keys_confirmed":{"a":1}},{}])"), wrong},
        {"keys confirmed last wins", sync(R"([{"keys_confirmed":{"a":true,"a":false}},{}])"),
         kind::SyncConfig{std::pair{with_map, Config2{}}}},
        {"options not texts", sync(R"([{},{"options":{"a":1}}])"), wrong},
        {"salt twice", sync(R"([{"salt":"","salt":""},{}])"), K::DuplicateField},
        {"unknown member skipped", sync(R"([{"other":[1,{}]},{}])"), defaults},
        {"socks as text", sync(R"([{},{"socks":"x"}])"), wrong},
        {"socks empty object", sync(R"([{},{"socks":{}}])"), kind::SyncConfig{std::pair{Config{}, with_socks}}},
        {"socks null", sync(R"([{},{"socks":null}])"), defaults},
        {"proxy as number", R"({"t":"Socks","c":{"proxy":1080}})", wrong,
         "Refused Socks message: member `proxy` of struct Socks5Server has the wrong type"},
        {"socks with username", R"({"t":"Socks","c":{"username":"u"}})", kind::Socks{Socks5Server{"", "u", ""}}},
        {"socks as text", R"({"t":"Socks","c":"x"})", K::InvalidType},
        {"socks ws without proxy", R"({"t":"SocksWs","c":[null,"Y"]})",
         kind::SocksWs{std::pair<std::optional<Socks5Server>, std::string>{std::nullopt, "Y"}}},
        {"socks ws with text proxy", R"({"t":"SocksWs","c":["x","Y"]})", K::InvalidType},
        {"socks ws short", R"({"t":"SocksWs","c":[null]})", K::InvalidLength},
        {"socks ws proxy member wrong", R"({"t":"SocksWs","c":[{"password":false},"Y"]})", wrong},
    });
}

// File operations nested under FS, followed by file messages of the outer level. Unlike the
// settings records, these need their members: an absent one is MissingField, naming the first that
// is missing in the order of the struct. Extra members are skipped.
TEST(IpcTextReader, FileSystem)
{
    // Puts 14 characters before the inner text, which is the offset contained in the columns
    // expected below.
    const auto fs = [](const std::string& c) { return R"({"t":"FS","c":)" + c + "}"; };
    // A byte block given as the text "abc" becomes 97, 98, 99, whereas SendConfirm takes only a
    // list. FileBlockFromCM expects an empty block although the text holds [1,2], because its data
    // is skipped on reading. The digest row lists file_size before last_modified, the reverse of
    // the struct, and must still sort them by name. Unsigned limits are exact: 4294967295 fits
    // offset_blk and 4294967296 does not. A result is an object with the single member Ok or Err,
    // so an empty list under Ok and an empty text under Err stay distinct.
    check({
        {"cancel write", fs(R"({"t":"CancelWrite","c":{"id":-1}})"), kind::FS{fs::CancelWrite{-1}}},
        {"extra member skipped", fs(R"({"t":"CancelWrite","c":{"id":-1,"file_num":2}})"),
         kind::FS{fs::CancelWrite{-1}}},
        {"record as array", fs(R"({"t":"ReadDir","c":["/tmp",false]})"), K::InvalidType,
         "invalid type: sequence, expected struct variant FS::ReadDir at line 1 column 34"},
        {"first missing named", fs(R"({"t":"RemoveDir","c":{"path":"/"}})"), K::MissingField,
         "missing field `id` at line 1 column 48"},
        {"content first", fs(R"({"c":{"dir":"/","include_hidden":true},"t":"ReadEmptyDirs"})"),
         kind::FS{fs::ReadEmptyDirs{"/", true}}},
        {"tag object", fs(R"({"t":{"ReadDir":null},"c":{"dir":"/","include_hidden":false}})"),
         kind::FS{fs::ReadDir{"/", false}}},
        {"array form", fs(R"(["ReadDir",{"dir":"/","include_hidden":false}])"), kind::FS{fs::ReadDir{"/", false}}},
        {"array form short", fs(R"(["ReadDir"])"), K::InvalidLength},
        {"send confirm without c", fs(R"({"t":"SendConfirm"})"), K::MissingField},
        {"send confirm as text", fs(R"({"t":"SendConfirm","c":"abc"})"), K::InvalidType},
        {"send confirm", fs(R"({"t":"SendConfirm","c":[8,1]})"), kind::FS{fs::SendConfirm{{8, 1}}}},
        {"block data as text", fs(R"({"t":"WriteBlock","c":{"id":1,"file_num":2,"data":"abc","compressed":false}})"),
         kind::FS{fs::WriteBlock{1, 2, ByteBlock{{97, 98, 99}}, false}}},
        {"block data of wrong type", fs(R"({"t":"WriteBlock","c":{"id":1,"file_num":2,"data":1,"compressed":false}})"),
         K::InvalidType},
        {"files pair long", fs(R"({"t":"NewWrite","c":{"files":[["a",1,2]]}})"), K::TrailingCharacters},
        {"files pair short", fs(R"({"t":"NewWrite","c":{"files":[["a"]]}})"), K::InvalidLength,
         "invalid length 1, expected a tuple of size 2 at line 1 column 50"},
        {"new write empty files",
         fs(R"({"t":"NewWrite","c":{"path":"p","id":1,"file_num":2,"files":[],"overwrite_detection":true,)"
            R"("total_size":18446744073709551615,"conn_id":3}})"),
         kind::FS{fs::NewWrite{"p", 1, 2, {}, true, std::numeric_limits<std::uint64_t>::max(), 3}}},
        {"total size -1", fs(R"({"t":"NewWrite","c":{"total_size":-1}})"), K::InvalidValue,
         "invalid value: integer `-1`, expected u64 at line 1 column 51"},
        {"offset u32 max", fs(R"({"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":4294967295}})"),
         kind::FS{fs::WriteOffset{1, 2, 4294967295u}}},
        {"offset beyond u32", fs(R"({"t":"WriteOffset","c":{"offset_blk":4294967296}})"), K::InvalidValue},
        {"lower-case variant", fs(R"({"t":"readdir","c":{}})"), K::UnknownVariant},
        {"block data skipped",
         R"({"t":"FileBlockFromCM","c":{"id":7,"file_num":0,"data":[1,2],"compressed":true,)"
         R"("conn_id":3}})",
         kind::FileBlockFromCM{7, 0, ByteBlock{}, true, 3}},
        {"digest swapped",
         R"({"t":"FileDigestFromCM","c":{"id":1,"file_num":2,"file_size":4,"last_modified":3,)"
         R"("is_resume":true,"conn_id":5}})",
         kind::FileDigestFromCM{1, 2, 3, 4, true, 5}},
        {"result ok empty",
         R"({"t":"ReadJobInitResult","c":{"id":7,"file_num":0,"include_hidden":false,)"
         R"("conn_id":3,"result":{"Ok":[]}}})",
         kind::ReadJobInitResult{7, 0, false, 3, TransferResult{Bytes{}}}},
        {"result err empty", R"({"t":"AllFilesResult","c":{"id":7,"conn_id":3,"path":"/","result":{"Err":""}}})",
         kind::AllFilesResult{7, 3, "/", TransferResult{std::string{}}}},
        {"result bare name", R"({"t":"AllFilesResult","c":{"result":"Ok"}})", K::InvalidType},
        {"result other name", R"({"t":"AllFilesResult","c":{"result":{"Maybe":1}}})", K::UnknownVariant,
         "unknown variant `Maybe`, expected `Ok` or `Err` at line 1 column 45"},
        {"result second entry", R"({"t":"AllFilesResult","c":{"result":{"Ok":[],"Err":""}}})", K::Syntax},
        {"result number", R"({"t":"AllFilesResult","c":{"result":5}})", K::Syntax},
        {"file result as array", R"({"t":"FileReadDone","c":[1,2,3]})", K::InvalidType},
    });
}

} // namespace
} // namespace libtarnwick::ipc
