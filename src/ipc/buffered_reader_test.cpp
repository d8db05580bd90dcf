// The buffered readers, one table per family of types. Rows are contents that come before their
// "t"; each is decoded in both key orders, which must agree, and the "c"-first outcome is checked.

#include "buffered_readers.h"
#include "buffered_tree.h"
#include "decode_data_text.h"
#include "decode_rows.h"
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {
namespace {

using input::KeyName;
using testing::BufferedTree;
using K = ReaderErrorKind;
using Kind = BufferedContent::Kind;

// `text` holds the content here.
using Row = testing::DecodeRow;
using testing::shown;

// `{"c":content,"t":kind}` against the expectation, and `{"t":kind,"c":content}` to the same end.
void check_content_first(std::string_view kind, const std::vector<Row>& rows)
{
    // The row's text is spliced in as raw JSON, so it has to be a complete value in itself: a text
    // row carries its own quotes, and a row for null is the bare word.
    for (const auto& row : rows) {
        // Adds the row's name to any failure below. Without it a failure would point at this loop
        // and not tell which row of the table it came from.
        SCOPED_TRACE(row.name);
        // Copied into a string because the concatenations below start from string literals, which
        // cannot be joined to a string_view with a plain plus.
        const std::string name(kind);
        // With the content ahead of the kind, the decoder meets the value before it knows which
        // type to read it as. For the kind Close and the text null, the input is
        // {"c":null,"t":"Close"}.
        const auto got = decode_data_text("{\"c\":" + row.text + ",\"t\":\"" + name + "\"}");
        // The same two members swapped, so that the kind is already known when the content is
        // reached. Nothing but the order differs between the two inputs.
        const auto tag_first = decode_data_text("{\"t\":\"" + name + "\",\"c\":" + row.text + "}");
        // Both orders have to succeed or both have to fail. The check is fatal because the
        // comparison below dereferences both results. If exactly one failed, the message takes the
        // error from that one: when got holds a value it must be tag_first that failed, and the
        // other way round. A fatal failure leaves this helper at once, so later rows in the same
        // table go unchecked, while the calling test carries on with its next table.
        ASSERT_EQ(got.has_value(), tag_first.has_value())
            << (got ? "tag first: " + tag_first.error().text : "content first: " + got.error().text);
        if (got) {
            // Values are compared only on success. When both orders fail, their error kinds and
            // texts are not compared with each other; the row's expectation is held against the
            // content-first error alone, so the two orders may word a refusal differently.
            EXPECT_TRUE(*got == *tag_first) << shown(*got) << " != " << shown(*tag_first);
        }
        // Runs for failures as well as successes, since a row may expect either one.
        testing::expect_decoded(got, row);
    }
}

// One case for a reader that is called directly on a parsed tree, with no kind name and no
// surrounding message. T is the type the reader yields on success.
template <class T>
struct ValueRow
{
    // Goes into the failure trace, so names should be distinct within a table.
    const char* name;
    // The whole JSON input. It must parse, because a syntax error is reported as a failure of the
    // row even where the row expects a refusal.
    std::string json;
    // Holds either the value or the error kind, and which alternative is set decides the branch
    // taken in check_reader. If T is itself an optional, an empty optional is still an expected
    // success and not an expected error.
    std::variant<T, ReaderErrorKind> want;
    // Left out where the error kind is enough; the text is then not compared. It has no effect on
    // a row that expects a value.
    std::optional<std::string> error_text = std::nullopt;
};

// Callers spell out T because the rows arrive as a braced list, from which a template parameter
// cannot be deduced. The reader's type is deduced, so any callable that takes the tree's root and
// returns an expected-like result fits.
template <class T, class Reader>
void check_reader(Reader reader, const std::vector<ValueRow<T>>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Kept as a named local so that the nodes behind root() live until the reader and the
        // checks on its result are done.
        const BufferedTree tree(row.json);
        // Separates bad JSON from a refusal by the reader. Without this step, a typing slip in a
        // row that expects an error could be mistaken for the reader doing its work.
        ASSERT_TRUE(tree.ok()) << tree.error().text;
        const auto got = reader(tree.root());
        // get_if yields null when the row holds an error kind. The else branch can therefore call
        // std::get for that kind without the risk of it throwing.
        if (const auto* want = std::get_if<T>(&row.want)) {
            // Fatal because the next line dereferences the result; the reader's own error text
            // explains the failure.
            ASSERT_TRUE(got.has_value()) << got.error().text;
            EXPECT_TRUE(*got == *want);
        } else {
            // Fatal for the opposite reason: error() may be used only when there is no value.
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().kind, std::get<ReaderErrorKind>(row.want)) << got.error().text;
            // The kind is compared for every failing row, the exact wording only for rows that
            // give one.
            if (row.error_text) {
                EXPECT_EQ(got.error().text, *row.error_text);
            }
        }
    }
}

// ------------------------------------------------------------------ the tree and generic rules

TEST(IpcBuffered, TreeHoldsWhatJsonProduces)
{
    // These are raw string literals, so the \n in "esc" reaches the parser as a backslash and a
    // letter, that is, as a JSON escape. The two literals are joined by the compiler into a single
    // object with ten entries, the key "b" appearing first and last.
    const BufferedTree tree(R"({"b":true,"u":18446744073709551615,"i":-1,"f":1.5,"plain":"abc","esc":"a\nb",)"
                            R"("n":null,"s":[1,[]],"m":{},"b":false})");
    // Fatal, since everything below walks the root node.
    ASSERT_TRUE(tree.ok());
    const BufferedContent& map = tree.root();
    ASSERT_EQ(map.kind, Kind::Map);
    // The count is in entries, not nodes: ten entries mean twenty children. The repeated "b" is
    // counted twice, which shows that the tree itself does not merge or refuse duplicates and
    // leaves that choice to the readers.
    ASSERT_EQ(map.count, 10u);
    // Keys and values alternate in children, so entry i has its key at 2i and its value at 2i + 1.
    // Entry 9, the second "b", has its key at 18 and its value at 19. The return type is written
    // out to hand back a reference; a plain auto would copy the node.
    const auto value = [&](std::size_t i) -> const BufferedContent& { return map.children[2 * i + 1]; };
    EXPECT_EQ(map.children[0].text_view(), "b");
    EXPECT_EQ(value(0).kind, Kind::Bool);
    EXPECT_TRUE(value(0).boolean);
    // This is the largest 64-bit unsigned number and does not fit a signed one, so it has to be
    // held as UInt64 to survive unchanged.
    EXPECT_EQ(value(1).kind, Kind::UInt64);
    EXPECT_EQ(value(1).u, 18446744073709551615u);
    // A negative integer goes to the signed member instead, so a reader of integers has to handle
    // both kinds of node.
    EXPECT_EQ(value(2).kind, Kind::Int64);
    EXPECT_EQ(value(2).i, -1);
    EXPECT_EQ(value(3).kind, Kind::Float64);
    // Text without escapes reads the same in the input as in the result, so it can be held as a
    // view. The next entry contains an escape, its decoded form differs from the input, and it
    // needs storage of its own. Readers should go through text_view(), which serves both kinds.
    EXPECT_EQ(value(4).kind, Kind::BorrowedText);
    EXPECT_EQ(value(4).text_view(), "abc");
    EXPECT_EQ(value(5).kind, Kind::OwnedText);
    EXPECT_EQ(value(5).text_view(), "a\nb");
    EXPECT_EQ(value(6).kind, Kind::Unit);
    EXPECT_EQ(value(7).kind, Kind::Sequence);
    // Counts direct elements only: the 1 and the nested empty array make two.
    EXPECT_EQ(value(7).count, 2u);
    EXPECT_EQ(value(8).kind, Kind::Map);
    EXPECT_EQ(value(8).count, 0u);
    // A repeated key stays a separate entry, in text order.
    EXPECT_EQ(map.children[18].text_view(), "b");
    // The last "b" is false while the first was true, so neither value has overwritten the other.
    EXPECT_FALSE(value(9).boolean);
}

// Pins down rules that hold across several readers: how number ranges are refused, how tuple
// lengths are reported, and how units, records and nested tags treat odd shapes. The tables for
// single kinds further down build on these.
TEST(IpcBuffered, GenericRules)
{
    // An integer outside the range is InvalidValue, while a number with a fraction is InvalidType.
    // So 4294967295 is accepted, 4294967296 is one too many and fails by value, and 1.5 fails by
    // type. Callers that look at the error kind depend on this split.
    check_reader<std::uint32_t>(read_buffered_u32, {
                                                       {"u32 top", "4294967295", 4294967295u},
                                                       {"u32 above", "4294967296", K::InvalidValue,
                                                        "invalid value: integer `4294967296`, expected u32"},
                                                       {"u32 negative", "-1", K::InvalidValue},
                                                       {"u32 float", "1.5", K::InvalidType},
                                                   });
    // The result is a 64-bit unsigned integer, as with the u64 reader, but the message has to say
    // usize. The two readers are therefore not interchangeable even though they return the same
    // type.
    check_reader<std::uint64_t>(read_buffered_usize, {
                                                         {"usize negative", "-1", K::InvalidValue,
                                                          "invalid value: integer `-1`, expected usize"},
                                                     });
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int, so negating it would give a wider type than the row holds. Note that 1.0 is refused
    // although it is a whole number: the way it is written decides, not its value.
    check_reader<std::int32_t>(read_buffered_i32,
                               {
                                   {"i32 above", "2147483648", K::InvalidValue},
                                   {"i32 bottom", "-2147483648", -2147483647 - 1},
                                   {"i32 float", "1.0", K::InvalidType},
                                   {"i32 null", "null", K::InvalidType, "invalid type: null, expected i32"},
                               });
    // Null is a success that carries an empty optional, and must stay distinct from a present
    // false. The number 0 is not taken as false.
    check_reader<std::optional<bool>>(read_optional_bool_buffered, {
                                                                       {"null is absent", "null", std::nullopt},
                                                                       {"false is present", "false", false},
                                                                       {"other", "0", K::InvalidType},
                                                                   });
    // The two length errors are worded differently. Too few elements names the tuple's size,
    // whereas too many says how many elements were expected in the sequence, so both wordings need
    // a row.
    check_reader<std::pair<std::string, std::string>>(
        read_text_pair_buffered,
        {
            {"short tuple", R"(["a"])", K::InvalidLength, "invalid length 1, expected a tuple of size 2"},
            {"long tuple", R"(["a","b","c"])", K::InvalidLength, "invalid length 3, expected 2 elements in sequence"},
        });
    // A kind without content takes null and nothing else. An empty object or array is refused too,
    // although it holds no data.
    check_content_first(
        "Close", {
                     {"unit content null", "null", kind::Close{}},
                     {"unit content map", "{}", K::InvalidType, "invalid type: map, expected unit variant Data::Close"},
                     {"unit content sequence", "[]", K::InvalidType},
                 });
    // Unknown keys are skipped together with whatever is nested in their values, but a known key
    // given twice is refused even if both values are equal. A record is read by field name only,
    // so an array with the right element does not pass.
    check_content_first("ChatMessage", {
                                           {"record", R"({"text":"hi"})", kind::ChatMessage{"hi"}},
                                           {"duplicate field", R"({"text":"a","text":"a"})", K::DuplicateField,
                                            "duplicate field `text`"},
                                           {"unknown key", R"({"x":[1,{}],"text":"hi"})", kind::ChatMessage{"hi"}},
                                           {"record kind from array", R"(["hi"])", K::InvalidType,
                                            "invalid type: sequence, expected struct variant Data::ChatMessage"},
                                       });
    // The nested enum's "t" forms: the text reader accepts the same ones; a tree refuses the rest
    // with the reader-error forms.
    const auto board = [](std::string event) { return R"(["b",)" + event + "]"; };
    // A nested tag may be a name or an object with a single entry whose value is null, so
    // {"Clear":null} means the same as "Clear". {"Clear":{}} and {"Clear":1} fail on the value,
    // and {} fails for having no entry. The row with "Close" uses the name of an outer kind to
    // show that the nested enum has its own set of names.
    check_content_first(
        "Whiteboard",
        {
            {"tag object with null", board(R"({"t":{"Clear":null}})"), kind::Whiteboard{{"b", whiteboard::Clear{}}}},
            {"tag object with an empty object", board(R"({"t":{"Clear":{}}})"), K::InvalidType,
             "invalid type: map, expected unit"},
            {"tag object with a value", board(R"({"t":{"Clear":1}})"), K::InvalidType,
             "invalid type: integer `1`, expected unit"},
            {"empty tag object", board(R"({"t":{}})"), K::InvalidValue,
             "invalid value: map, expected map with a single key"},
            {"tag number", board(R"({"t":7})"), K::InvalidType, "invalid type: integer `7`, expected string or map"},
            {"only c", board(R"({"c":null})"), K::MissingField, "missing field `t`"},
            {"c twice", board(R"({"c":null,"c":null,"t":"Clear"})"), K::DuplicateField, "duplicate field `c`"},
            {"three names", board(R"({"t":"Close"})"), K::UnknownVariant,
             "unknown variant `Close`, expected one of `Cursor`, `Clear`, `Exit`"},
        });
    // With two possible names the message joins them with "or"; with three, as in the whiteboard
    // table above, it lists them after "one of". The list must not be built in one fixed form.
    check_content_first("SwitchSidesUuid", {
                                               {"two names", R"(["a","b","check",null])", K::UnknownVariant,
                                                "unknown variant `check`, expected `Check` or `Consume`"},
                                           });
}

// ------------------------------------------------------------------ kinds with fields, plain payloads

TEST(IpcBuffered, RecordKindsAndPlainPayloads)
{
    // A complete record to which the rows apply small edits. Its "from_switch" comes first and
    // "id" last, and the expected struct is filled by name, so a reader that relied on position
    // would fail.
    const std::string all = R"({"from_switch":true,"privacy_mode":false,"block_input":false,"recording":false,)"
                            R"("restart":false,"file_transfer_enabled":false,"file":false,"audio":false,)"
                            R"("clipboard":false,"keyboard":true,"port_forward":"","authorized":true,)"
                            R"("avatar":"","name":"n","peer_id":"p","is_terminal":false,"is_view_camera":false,)"
                            R"("is_file_transfer":false,"id":5})";
    // Only the fields with a telling value are set. The rest stay at their defaults, which have to
    // equal the false and empty values in the JSON for the row to pass.
    kind::Login login;
    login.id = 5;
    login.peer_id = "p";
    login.name = "n";
    login.authorized = true;
    login.keyboard = true;
    login.from_switch = true;
    // Returns an edited copy and leaves the base text alone. If the wanted piece is not found,
    // replace is called with npos and throws std::out_of_range, so a misspelt piece stops the test
    // and does not quietly check the unedited text. Searching for "id":5 with its opening quote
    // avoids a match inside "peer_id".
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string text = all;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The piece removed for the missing field includes its comma, since the JSON would not parse
    // otherwise. An "id" given as text is quoted back with its escapes: the value 5, quote,
    // newline appears in the message as "5\"\n", on a single line. The extra key "x" holds a
    // nested object to show that skipping covers the whole value.
    check_content_first(
        "Login",
        {
            {"all fields reversed", all, login},
            {"missing last field", with(R"("from_switch":true,)", ""), K::MissingField, "missing field `from_switch`"},
            {"id as text", with(R"("id":5)", R"("id":"5")"), K::InvalidType,
             "invalid type: string \"5\", expected i32"},
            {"id as text with escapes", with(R"("id":5)", R"("id":"5\"\n")"), K::InvalidType,
             R"(invalid type: string "5\"\n", expected i32)"},
            {"id out of range", with(R"("id":5)", R"("id":2147483648)"), K::InvalidValue},
            {"id twice", with(R"("id":5)", R"("id":5,"id":6)"), K::DuplicateField},
            {"extra key", with(R"("id":5)", R"("id":5,"x":{"y":[]})"), login},
            {"array", "[5]", K::InvalidType, "invalid type: sequence, expected struct variant Data::Login"},
        });
    // The missing-field error names the field that is absent, whichever of the two it is. The
    // number 1 is not accepted as true.
    check_content_first("SwitchPermission",
                        {
                            {"no name", R"({"enabled":true})", K::MissingField, "missing field `name`"},
                            {"no enabled", R"({"name":"x"})", K::MissingField, "missing field `enabled`"},
                            {"enabled number", R"({"name":"x","enabled":1})", K::InvalidType,
                             "invalid type: integer `1`, expected a boolean"},
                        });
    // Null gives an empty value and 0 a present one. A reader that tested the number for truth
    // would merge the two. A negative number still fails as u32, without mention of the optional
    // around it.
    check_content_first("UserSid", {
                                       {"null", "null", kind::UserSid{}},
                                       {"zero", "0", kind::UserSid{0u}},
                                       {"negative", "-1", K::InvalidValue, "invalid value: integer `-1`, expected u32"},
                                   });
    // The content is optional, yet once it is not null it has to be a full pair. [5] is not filled
    // up with a default.
    check_content_first(
        "OnlineStatus",
        {
            {"pair", "[5,true]", kind::OnlineStatus{std::pair{std::int64_t{5}, true}}},
            {"short", "[5]", K::InvalidLength, "invalid length 1, expected a tuple of size 2"},
            {"long", "[5,true,1]", K::InvalidLength, "invalid length 3, expected 2 elements in sequence"},
        });
    // The second element may be null, but it has to be there: ["key",null] is a pair with an empty
    // second half, whereas the bare text "key" is refused and not read as a key without a value.
    check_content_first("Config", {
                                      {"text and null", R"(["key",null])",
                                       kind::Config{std::pair{std::string("key"), std::optional<std::string>{}}}},
                                      {"text alone", R"("key")", K::InvalidType,
                                       "invalid type: string \"key\", expected a tuple of size 2"},
                                  });
    // Each element must fit a byte, so 255 passes and 256 fails by value. Text is refused here,
    // unlike in the byte block reader tested further down, which takes text or a list.
    check_content_first("RawMessage",
                        {
                            {"bytes", "[1,2,255]", kind::RawMessage{Bytes{1, 2, 255}}},
                            {"byte above", "[1,2,256]", K::InvalidValue},
                            {"text", R"("abc")", K::InvalidType, "invalid type: string \"abc\", expected a sequence"},
                        });
    // As with the other optional values, null and false must remain two different results.
    check_content_first("HasNoActiveConns", {
                                                {"null", "null", kind::HasNoActiveConns{}},
                                                {"false", "false", kind::HasNoActiveConns{false}},
                                            });
    // This count is required, so null is a type error and not an absent value.
    check_content_first("ControllingSessionCount",
                        {
                            {"negative", "-1", K::InvalidValue, "invalid value: integer `-1`, expected usize"},
                            {"null", "null", K::InvalidType},
                        });
    // The lower end is accepted exactly. 9223372036854775808 is one above the largest i64; it fits
    // an unsigned 64-bit number, so it must be refused by a range check and not wrapped to a
    // negative one.
    check_content_first("ClickTime", {
                                         {"null", "null", K::InvalidType, "invalid type: null, expected i64"},
                                         {"min", "-9223372036854775808", kind::ClickTime{INT64_MIN}},
                                         {"above", "9223372036854775808", K::InvalidValue},
                                     });
    // A map from text to text takes the last of two equal keys, so "a" ends as "2". Records do the
    // opposite and refuse a repeated field, which is why the two must not share their handling of
    // duplicates.
    check_content_first("Options", {
                                       {"later key wins", R"({"a":"1","a":"2"})", kind::Options{StringMap{{"a", "2"}}}},
                                       {"bad value", R"({"a":1})", K::InvalidType},
                                   });
}

// ------------------------------------------------------------------ whiteboard

TEST(IpcBuffered, Whiteboard)
{
    // Builds the expected value, with "board" as the first half of the pair in every accepted row
    // below.
    const auto board = [](CustomEvent event) { return kind::Whiteboard{{"board", std::move(event)}}; };
    // Both 1 and 2.5 are exact in a float, so equality is reliable here. The two integers sit at
    // telling places: the top of u32 and a negative i32.
    const Cursor cursor{1.0f, 2.5f, 4294967295u, -1, ""};
    const std::string fields = R"({"x":1,"y":2.5,"argb":4294967295,"btns":-1,"text":""})";
    // Two orders are in play: the helper swaps the outer pair, and the rows swap the inner one.
    // Clear and Exit may lack "c", but Cursor may not. The array form is name, then content, and
    // Cursor fields may themselves be an array of exactly five. A null coordinate becomes NaN, and
    // since the helper compares the two decoded results with ==, that row needs an equality for
    // Cursor that counts NaN as equal to NaN.
    check_content_first(
        "Whiteboard",
        {
            {"clear", R"(["board",{"t":"Clear"}])", board(whiteboard::Clear{})},
            {"exit c first", R"(["board",{"c":null,"t":"Exit"}])", board(whiteboard::Exit{})},
            {"array form", R"(["board",["Clear",null]])", board(whiteboard::Clear{})},
            {"cursor", R"(["board",{"t":"Cursor","c":)" + fields + "}]", board(cursor)},
            {"cursor c first", R"(["board",{"c":)" + fields + R"(,"t":"Cursor"}])", board(cursor)},
            {"cursor null is NaN", R"(["board",{"c":{"x":null,"y":null,"argb":0,"btns":0,"text":""},"t":"Cursor"}])",
             board(Cursor{std::nanf(""), std::nanf(""), 0, 0, ""})},
            {"cursor without c", R"(["board",{"t":"Cursor"}])", K::MissingField, "missing field `c`"},
            {"clear with map", R"(["board",{"t":"Clear","c":{}}])", K::InvalidType,
             "invalid type: map, expected unit variant CustomEvent::Clear"},
            {"tag number", R"(["board",{"t":1}])", K::InvalidType},
            {"kind index refused", R"(["board",[1,null]])", K::InvalidType,
             "invalid type: integer `1`, expected variant identifier"},
            {"cursor short", R"(["board",["Cursor",[1,2,3,4]]])", K::InvalidLength,
             "invalid length 4, expected struct Cursor with 5 elements"},
            {"cursor long", R"(["board",["Cursor",[1,2,3,4,"t",6]]])", K::InvalidLength,
             "invalid length 6, expected 5 elements in sequence"},
            {"argb negative", R"(["board",{"t":"Cursor","c":{"x":1,"y":2,"argb":-1,"btns":0,"text":""}}])",
             K::InvalidValue},
            {"x text", R"(["board",{"t":"Cursor","c":{"x":"1","y":2,"argb":1,"btns":0,"text":""}}])", K::InvalidType,
             "invalid type: string \"1\", expected f32"},
            {"unknown kind", R"(["board",{"t":"Close"}])", K::UnknownVariant},
            {"object for the pair", R"({"board":1})", K::InvalidType, "invalid type: map, expected a tuple of size 2"},
        });
}

// ------------------------------------------------------------------ file-system requests

TEST(IpcBuffered, FileSystem)
{
    // Wraps a request in the outer kind so that the rows show only the part that varies.
    const auto fs = [](FS value) { return kind::FS{std::move(value)}; };
    // Content for ReadDir, reused with different tags around it so that a row's result depends on
    // the tag form alone.
    const std::string dir = R"({"dir":"a","include_hidden":true})";
    // The two files are listed in the order in which they must come out; a reader that reordered
    // them would fail the comparison.
    kind::FS new_write{fs::NewWrite{"p", 1, 2, {{"a", 1}, {"b", 2}}, false, 3, 4}};
    // FILES marks the place for the list and is not valid JSON, so this text is usable only after
    // the lambda below has filled it in.
    const std::string write = R"({"path":"p","id":1,"file_num":2,"files":FILES,"overwrite_detection":false,)"
                              R"("total_size":3,"conn_id":4})";
    // Works on a copy, so one row's list does not leak into another. The 5 is the length of the
    // marker and must change with it. The search is case-sensitive and so passes over the key
    // "files" in front of it.
    const auto files = [&](std::string list) {
        std::string text = write;
        text.replace(text.find("FILES"), 5, list);
        return text;
    };
    // The tag may be a name or a one-entry object with null, but not a number. The array form
    // takes exactly two elements, and the name is judged before the length: ["Nothing"] is an
    // unknown variant, while ["ReadDir"] is too short. Fields have to be an object, keys beside
    // "t" and "c" are ignored, and a missing field is reported by name. WriteBlock data may be
    // text or a byte list with the same result, whereas SendConfirm takes the list alone.
    check_content_first(
        "FS",
        {
            {"t first", R"({"t":"ReadDir","c":)" + dir + "}", fs(fs::ReadDir{"a", true})},
            {"c first", R"({"c":)" + dir + R"(,"t":"ReadDir"})", fs(fs::ReadDir{"a", true})},
            {"array form", R"(["ReadDir",)" + dir + "]", fs(fs::ReadDir{"a", true})},
            {"kind index refused", "[1," + dir + "]", K::InvalidType},
            {"tag number", R"({"t":1,"c":)" + dir + "}", K::InvalidType},
            {"tag object null", R"({"t":{"ReadDir":null},"c":)" + dir + "}", fs(fs::ReadDir{"a", true})},
            {"tag object empty refused", R"({"t":{"ReadDir":{}},"c":)" + dir + "}", K::InvalidType},
            {"tag object zero", R"({"t":{"ReadDir":0},"c":)" + dir + "}", K::InvalidType},
            {"empty tag object", R"({"t":{},"c":)" + dir + "}", K::InvalidValue},
            {"index 18 refused", "[18,{}]", K::InvalidType},
            {"empty array", "[]", K::InvalidLength, "invalid length 0, expected adjacently tagged enum FS"},
            {"one element", R"(["ReadDir"])", K::InvalidLength, "invalid length 1, expected adjacently tagged enum FS"},
            {"three elements", R"(["CancelWrite",{"id":1},0])", K::InvalidLength,
             "invalid length 3, expected 2 elements in sequence"},
            {"unknown name alone", R"(["Nothing"])", K::UnknownVariant},
            {"lower case", R"({"t":"Readdir","c":{}})", K::UnknownVariant},
            {"no c", R"({"t":"CancelWrite"})", K::MissingField, "missing field `c`"},
            {"no t", R"({"c":{"id":1}})", K::MissingField, "missing field `t`"},
            {"other keys", R"({"x":0,"c":{"id":1},"y":[],"t":"CancelWrite"})", fs(fs::CancelWrite{1})},
            {"t twice", R"({"t":"CancelWrite","c":{"id":1},"t":"CancelWrite"})", K::DuplicateField,
             "duplicate field `t`"},
            {"fields as array", R"({"t":"ReadDir","c":["a",true]})", K::InvalidType,
             "invalid type: sequence, expected struct variant FS::ReadDir"},
            {"null fields", R"({"t":"ReadDir","c":null})", K::InvalidType,
             "invalid type: null, expected struct variant FS::ReadDir"},
            {"first missing", R"({"t":"WriteDone","c":{"file_num":2}})", K::MissingField, "missing field `id`"},
            {"extra field", R"({"t":"WriteDone","c":{"id":1,"file_num":2,"extra":true}})", fs(fs::WriteDone{1, 2})},
            {"id twice", R"({"t":"WriteDone","c":{"id":1,"id":2,"file_num":3}})", K::DuplicateField},
            {"id out of range", R"({"t":"CancelWrite","c":{"id":2147483648}})", K::InvalidValue,
             "invalid value: integer `2147483648`, expected i32"},
            {"offset negative", R"({"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":-1}})", K::InvalidValue},
            {"hidden number", R"({"t":"ReadDir","c":{"dir":"a","include_hidden":1}})", K::InvalidType},
            {"files in order", R"({"t":"NewWrite","c":)" + files(R"([["a",1],["b",2]])") + "}", new_write},
            {"file short", R"({"t":"NewWrite","c":)" + files(R"([["a"]])") + "}", K::InvalidLength,
             "invalid length 1, expected a tuple of size 2"},
            {"file long", R"({"t":"NewWrite","c":)" + files(R"([["a",1,2]])") + "}", K::InvalidLength},
            {"file object", R"({"t":"NewWrite","c":)" + files(R"([{"a":1}])") + "}", K::InvalidType},
            {"files object", R"({"t":"NewWrite","c":)" + files("{}") + "}", K::InvalidType},
            {"no overwrite_detection",
             R"({"t":"ReadFile","c":{"path":"p","id":1,"file_num":2,)"
             R"("include_hidden":true,"conn_id":3}})",
             K::MissingField, "missing field `overwrite_detection`"},
            {"send confirm", R"({"t":"SendConfirm","c":[1,2,255]})", fs(fs::SendConfirm{Bytes{1, 2, 255}})},
            {"send confirm 256", R"({"t":"SendConfirm","c":[256]})", K::InvalidValue},
            {"send confirm text", R"({"t":"SendConfirm","c":"ab"})", K::InvalidType},
            {"block from list", R"({"t":"WriteBlock","c":{"id":1,"file_num":2,"data":[104,105],"compressed":false}})",
             fs(fs::WriteBlock{1, 2, ByteBlock{Bytes{'h', 'i'}}, false})},
            {"block from text", R"({"t":"WriteBlock","c":{"id":1,"file_num":2,"data":"hi","compressed":false}})",
             fs(fs::WriteBlock{1, 2, ByteBlock{Bytes{'h', 'i'}}, false})},
        });
    const BufferedTree content(dir);
    // Called directly, the reader gets the variant as a number and the content without any tag
    // around it; 1 selects ReadDir. That number is an argument between functions only. The same
    // number in the JSON is refused, as the table above checks.
    const auto read = read_fs_variant_content(1, content.root());
    // Fatal because the next line dereferences the result.
    ASSERT_TRUE(read.has_value());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_TRUE((*read == FS{fs::ReadDir{"a", true}}));
}

// ------------------------------------------------------------------ settings sync and proxy settings

TEST(IpcBuffered, SettingsSync)
{
    // Wraps both halves in the optional that the kind carries. A pair of default records is
    // therefore a present value, different from the empty one that null gives.
    const auto pair = [](Config c, Config2 c2) { return kind::SyncConfig{std::pair{std::move(c), std::move(c2)}}; };
    // The expected result of a positional record that stops after four texts: the elements fill
    // these fields in order and the remaining fields keep their defaults.
    Config four;
    four.id = "i";
    four.enc_id = "e";
    four.password = "p";
    four.salt = "s";
    // Holds only the later of the two values given for "k", because options follow the rule for
    // maps.
    Config2 with_options;
    with_options.options = {{"k", "2"}};
    // The outer pair is strict about its length and the records inside are not: [{},[]] gives two
    // default records, but [{}] is too short. A positional record may stop early and may not run
    // over, so eight elements fail against seven. Null is refused for a whole record, yet accepted
    // for the "socks" member inside one. A repeated field is an error even when unknown fields are
    // ignored.
    check_content_first(
        "SyncConfig",
        {
            {"null", "null", kind::SyncConfig{}},
            {"empty array", "[]", K::InvalidLength, "invalid length 0, expected a tuple of size 2"},
            {"one record", "[{}]", K::InvalidLength, "invalid length 1, expected a tuple of size 2"},
            {"two empty objects", "[{},{}]", pair({}, {})},
            {"object and array", "[{},[]]", pair({}, {})},
            {"null config", "[null,{}]", K::InvalidType, "invalid type: null, expected struct Config"},
            {"number config2", "[{},7]", K::InvalidType, "invalid type: integer `7`, expected struct Config2"},
            {"three elements", "[{},{},{}]", K::InvalidLength, "invalid length 3, expected 2 elements in sequence"},
            {"config of four texts", R"([["i","e","p","s"],{}])", pair(four, {})},
            {"config of eight", R"([["i","e","p","s",[[],[]],false,{},1],{}])", K::InvalidLength,
             "invalid length 8, expected 7 elements in sequence"},
            {"options later wins", R"([{},{"options":{"k":"1","k":"2"}}])", pair({}, with_options)},
            {"socks null", R"([{},{"socks":null}])", pair({}, {})},
            {"socks text", R"([{},{"socks":"x"}])", K::WrongMemberType},
            {"field twice", R"([{"id":"a","id":"b"},{}])", K::DuplicateField, "duplicate field `id`"},
            {"unknown field", R"([{"x":[1,{"y":null}]},{"z":1}])", pair({}, {})},
        });
}

// Proxy settings report a wrongly typed member through an error kind of their own, which sets them
// apart from the other records tested here.
TEST(IpcBuffered, ProxySettings)
{
    // {} and [] both give a present value with default fields. For a wrong member type the message
    // names the message, the member and the struct but leaves out the value, so 1080 does not
    // appear in it. A wrong type for the record as a whole still gives the usual InvalidType with
    // the value quoted. Field names are case-sensitive: "Proxy" counts as an unknown key and is
    // skipped.
    check_content_first(
        "Socks", {
                     {"empty object", "{}", kind::Socks{Socks5Server{}}},
                     {"empty array", "[]", kind::Socks{Socks5Server{}}},
                     {"proxy number refused", R"({"proxy":1080})", K::WrongMemberType,
                      "Refused Socks message: member `proxy` of struct Socks5Server has the wrong type"},
                     {"four texts", R"(["a","b","c","d"])", K::InvalidLength,
                      "invalid length 4, expected 3 elements in sequence"},
                     {"proxy twice", R"({"proxy":"a","proxy":"b"})", K::DuplicateField},
                     {"text", R"("x")", K::InvalidType, "invalid type: string \"x\", expected struct Socks5Server"},
                     {"case differs", R"({"Proxy":"a"})", kind::Socks{Socks5Server{}}},
                 });
    // The first half may be null but not left out, and the second has to be text. [null] is too
    // short, and [null,5] fails on the type of its second element.
    check_content_first("SocksWs", {
                                       {"null and text", R"([null,"Y"])", kind::SocksWs{std::pair{std::nullopt, "Y"}}},
                                       {"one element", "[null]", K::InvalidLength},
                                       {"number text", "[null,5]", K::InvalidType},
                                   });
    const BufferedTree tree(R"({"proxy":"a","username":"u"})");
    // Calls the shared reader without a kind around the record. Two of the three fields are given,
    // which is enough, since absent ones keep their defaults.
    const auto read = read_socks5_server_buffered(tree.root(), "Socks");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->proxy, "a");
    EXPECT_EQ(read->username, "u");
}

// ------------------------------------------------------------------ portable service

TEST(IpcBuffered, PortableService)
{
    // Wraps a value in the outer kind, as the helper for file-system requests does.
    const auto ps = [](DataPortableService value) { return kind::DataPortableService{std::move(value)}; };
    // Without "c", Ping and ConnCount succeed, the latter with no count, while AuthToken needs its
    // content. The array form is stricter and wants two elements even for Ping. An object as tag
    // is accepted under "t" but not as the first element of an array. With "c" given twice and no
    // "t", the duplicate is what gets reported, so it has to be noticed before the check for
    // missing members.
    check_content_first(
        "DataPortableService",
        {
            {"ping", R"({"t":"Ping"})", ps(portable::Ping{})},
            {"conn count none", R"({"t":"ConnCount"})", ps(portable::ConnCount{})},
            {"auth token without c", R"({"t":"AuthToken"})", K::MissingField},
            {"conn count c first", R"({"c":3,"t":"ConnCount"})", ps(portable::ConnCount{3u})},
            {"conn count t first", R"({"t":"ConnCount","c":3})", ps(portable::ConnCount{3u})},
            {"ping with 0", R"({"t":"Ping","c":0})", K::InvalidType,
             "invalid type: integer `0`, expected unit variant DataPortableService::Ping"},
            {"ping with map", R"({"t":"Ping","c":{}})", K::InvalidType},
            {"one element", R"(["Ping"])", K::InvalidLength},
            {"no element", "[]", K::InvalidLength},
            {"three elements", R"(["Ping",null,null])", K::InvalidLength},
            {"kind index refused", R"([2,"abc"])", K::InvalidType},
            {"index 11", "[11,null]", K::InvalidType},
            {"tag number", R"({"t":2,"c":"abc"})", K::InvalidType},
            {"tag object first in array", R"([{"WillClose":null},null])", K::InvalidType},
            {"tag object null", R"({"t":{"WillClose":null}})", ps(portable::WillClose{})},
            {"tag object empty refused", R"({"t":{"WillClose":{}}})", K::InvalidType},
            {"tag object one", R"({"t":{"WillClose":1}})", K::InvalidType},
            {"empty tag object", R"({"t":{}})", K::InvalidValue},
            {"mouse", R"({"t":"Mouse","c":[[1,2],-5,"u",7,true,false]})",
             ps(portable::Mouse{Bytes{1, 2}, -5, "u", 7, true, false})},
            {"mouse u32 above", R"({"t":"Mouse","c":[[1,2],-5,"u",4294967296,true,false]})", K::InvalidValue},
            {"mouse five", R"({"t":"Mouse","c":[[1,2],-5,"u",7,true]})", K::InvalidLength,
             "invalid length 5, expected a tuple of size 6"},
            {"other keys", R"({"x":1,"c":true,"y":2,"t":"AuthResult"})", ps(portable::AuthResult{true})},
            {"t twice", R"({"t":"Pong","t":"Pong"})", K::DuplicateField},
            {"c twice", R"({"c":null,"c":null})", K::DuplicateField},
            {"lower case", R"({"t":"ping"})", K::UnknownVariant},
        });
}

// ------------------------------------------------------------------ file-transfer results

TEST(IpcBuffered, FileTransferResults)
{
    // Fields are matched by name in any order, with a nested result in between. The row with "id"
    // twice lacks the other fields as well, and the duplicate must win over the missing ones
    // because it is met first. The array form is refused even when its elements are right.
    check_content_first(
        "ReadJobInitResult",
        {
            {"any order", R"({"conn_id":7,"result":{"Ok":[1,2]},"include_hidden":false,"file_num":0,"id":3})",
             kind::ReadJobInitResult{3, 0, false, 7, TransferResult{Bytes{1, 2}}}},
            {"no include_hidden", R"({"conn_id":7,"result":{"Ok":[]},"file_num":0,"id":3})", K::MissingField,
             "missing field `include_hidden`"},
            {"id twice", R"({"id":1,"id":1})", K::DuplicateField},
            {"array form", R"([3,0,false,7,{"Ok":[]}])", K::InvalidType,
             "invalid type: sequence, expected struct variant Data::ReadJobInitResult"},
        });
    // The "data" member is passed over and the field stays empty, although the input has three
    // bytes. A maintainer who starts to read it here would change the result of the first row.
    check_content_first("FileBlockFromCM",
                        {
                            {"data skipped", R"({"id":1,"file_num":2,"compressed":true,"conn_id":3,"data":[1,2,3]})",
                             kind::FileBlockFromCM{1, 2, {}, true, 3}},
                            {"compressed number", R"({"id":1,"file_num":2,"conn_id":3,"compressed":1})", K::InvalidType,
                             "invalid type: integer `1`, expected a boolean"},
                        });
    // The file size uses the full unsigned range, which would be lost in a signed number or a
    // double. The negative row has no other field, so the range error has to come before any
    // complaint about missing ones.
    check_content_first(
        "FileDigestFromCM",
        {
            {"u64 top",
             R"({"id":1,"file_num":2,"last_modified":0,"file_size":18446744073709551615,)"
             R"("is_resume":false,"conn_id":3})",
             kind::FileDigestFromCM{1, 2, 0, 18446744073709551615u, false, 3}},
            {"negative u64", R"({"last_modified":-1})", K::InvalidValue, "invalid value: integer `-1`, expected u64"},
        });
    // The result is either bytes or an error text, and the single key says which. A bare "Ok" has
    // no payload and is refused for its form, since the name itself is known.
    check_content_first("AllFilesResult", {
                                              {"err", R"({"id":1,"conn_id":2,"path":"p","result":{"Err":"no"}})",
                                               kind::AllFilesResult{1, 2, "p", TransferResult{std::string("no")}}},
                                              {"bare Ok", R"({"id":1,"conn_id":2,"path":"p","result":"Ok"})",
                                               K::InvalidType, "invalid type: unit variant, expected newtype variant"},
                                          });
    // With nothing given, the error names "id". Null is not read as a record without fields but
    // fails by type.
    check_content_first("FileReadDone", {
                                            {"empty", "{}", K::MissingField, "missing field `id`"},
                                            {"null", "null", K::InvalidType,
                                             "invalid type: null, expected struct variant Data::FileReadDone"},
                                        });
    // The fields come in the reverse of the struct's order and still end up in the right members.
    check_content_first("FileReadError", {
                                             {"record", R"({"err":"e","conn_id":3,"file_num":2,"id":1})",
                                              kind::FileReadError{1, 2, "e", 3}},
                                         });
}

// ------------------------------------------------------------------ shared values

TEST(IpcBuffered, SharedValues)
{
    // The object must have exactly one entry, so both {} and an object with "Ok" and "Err" are
    // invalid values. An empty list is a valid success and must not be confused with a failure.
    // The elements are bytes: 256 and -1 fail by value, true fails by type. Names are
    // case-sensitive, so "ok" is unknown.
    check_reader<TransferResult>(
        read_transfer_result_buffered,
        {
            {"ok", R"({"Ok":[0,1,255]})", TransferResult{Bytes{0, 1, 255}}},
            {"ok empty", R"({"Ok":[]})", TransferResult{Bytes{}}},
            {"err", R"({"Err":"no"})", TransferResult{std::string("no")}},
            {"byte above", R"({"Ok":[256]})", K::InvalidValue},
            {"byte negative", R"({"Ok":[-1]})", K::InvalidValue},
            {"byte boolean", R"({"Ok":[true]})", K::InvalidType, "invalid type: boolean `true`, expected u8"},
            {"ok text", R"({"Ok":"abc"})", K::InvalidType, "invalid type: string \"abc\", expected a sequence"},
            {"ok null", R"({"Ok":null})", K::InvalidType, "invalid type: null, expected a sequence"},
            {"bare", R"("Err")", K::InvalidType, "invalid type: unit variant, expected newtype variant"},
            {"empty", "{}", K::InvalidValue, "invalid value: map, expected map with a single key"},
            {"two entries", R"({"Ok":[],"Err":"x"})", K::InvalidValue},
            {"lower case", R"({"ok":[]})", K::UnknownVariant, "unknown variant `ok`, expected `Ok` or `Err`"},
            {"null", "null", K::InvalidType, "invalid type: null, expected string or map"},
        });
    // The text "abc" and the list 97, 98, 99 have to give the same bytes, because a block may
    // arrive in either form. Other types are refused with a message that says byte array.
    check_reader<ByteBlock>(read_byte_block_buffered,
                            {
                                {"text", R"("abc")", ByteBlock{Bytes{'a', 'b', 'c'}}},
                                {"list", "[97,98,99]", ByteBlock{Bytes{'a', 'b', 'c'}}},
                                {"number", "5", K::InvalidType, "invalid type: integer `5`, expected byte array"},
                            });
    // The largest value comes through without loss. A negative number is not wrapped round to a
    // large one, and a fraction is not cut off.
    check_reader<std::uint64_t>(
        read_buffered_u64, {
                               {"top", "18446744073709551615", 18446744073709551615u},
                               {"zero", "0", 0u},
                               {"negative", "-1", K::InvalidValue},
                               {"fraction", "1.5", K::InvalidType, "invalid type: floating point `1.5`, expected u64"},
                           });
    using Texts = std::vector<std::string>;
    // One wrong element refuses the whole list; no shortened list is returned. The message
    // describes the element, not the list.
    check_reader<Texts>(read_text_list_buffered, {
                                                     {"order kept", R"(["a","b"])", Texts{"a", "b"}},
                                                     {"empty", "[]", Texts{}},
                                                     {"number element", R"(["a",1])", K::InvalidType,
                                                      "invalid type: integer `1`, expected a string"},
                                                 });
    using Pair = std::pair<std::string, std::string>;
    // An object whose keys look like positions is not a pair, even though it holds two texts.
    check_reader<Pair>(read_text_pair_buffered, {
                                                    {"pair", R"(["a","b"])", Pair{"a", "b"}},
                                                    {"map", R"({"0":"a","1":"b"})", K::InvalidType,
                                                     "invalid type: map, expected a tuple of size 2"},
                                                });
}

// ------------------------------------------------------------------ privacy mode, switch sides

TEST(IpcBuffered, PrivacyModeAndSwitchSides)
{
    // The accepted rows below all write this one value in different forms, so it is built once.
    const kind::PrivacyModeState off{5, privacy::OffByPeer{}, "abc"};
    // Puts the event between a fixed first and last element, so that a failure can come only from
    // the event. The rows on the tuple's own length write out their whole text instead.
    const auto state = [](std::string s) { return "[5," + s + R"(,"abc"])"; };
    // The event may be a tagged object or a name with null in an array, with or without "c" in the
    // object form. A bare name is refused, because the tag has to sit inside one of those forms,
    // and so is a one-element array, though the event has no content. The three-part tuple around
    // it is checked too: two and four elements fail with different wordings.
    check_content_first("PrivacyModeState",
                        {
                            {"tag", state(R"({"t":"OffByPeer"})"), off},
                            {"c first null", state(R"({"c":null,"t":"OffByPeer"})"), off},
                            {"t first null", state(R"({"t":"OffByPeer","c":null})"), off},
                            {"array", state(R"(["OffByPeer",null])"), off},
                            {"kind index refused", state("[1,null]"), K::InvalidType},
                            {"tag object empty refused", state(R"({"t":{"OffByPeer":{}}})"), K::InvalidType},
                            {"content map", state(R"({"t":"OffByPeer","c":{}})"), K::InvalidType,
                             "invalid type: map, expected unit variant PrivacyModeState::OffByPeer"},
                            {"one element", state(R"(["OffByPeer"])"), K::InvalidLength,
                             "invalid length 1, expected adjacently tagged enum PrivacyModeState"},
                            {"tag number", state(R"({"t":1})"), K::InvalidType},
                            {"index 3", state("[3,null]"), K::InvalidType},
                            {"bare name", state(R"("OffByPeer")"), K::InvalidType,
                             "invalid type: string \"OffByPeer\", expected adjacently tagged enum PrivacyModeState"},
                            {"no t", state(R"({"c":null})"), K::MissingField},
                            {"t twice", state(R"({"t":"OffByPeer","t":"OffUnknown"})"), K::DuplicateField},
                            {"lower case", state(R"({"t":"offbypeer"})"), K::UnknownVariant},
                            {"two elements", R"([5,{"t":"OffSucceeded"}])", K::InvalidLength,
                             "invalid length 2, expected a tuple of size 3"},
                            {"four elements", R"([5,{"t":"OffSucceeded"},"x",0])", K::InvalidLength,
                             "invalid length 4, expected 3 elements in sequence"},
                            {"map", R"({"0":5})", K::InvalidType, "invalid type: map, expected a tuple of size 3"},
                        });
    // Fixes the two texts, so that the rows differ only in the action and the flag.
    const auto uuid = [](SwitchUuidAction action, std::optional<bool> flag) {
        return kind::SwitchSidesUuid{"a", "b", action, flag};
    };
    // The action is a plain name only: {"Consume":null} is refused here, although nested tags,
    // keys and mouse buttons accept that form. A generic enum reader would therefore let too much
    // through. The flag may be null but has to be present, so three elements are too few, and null
    // stays distinct from false.
    check_content_first(
        "SwitchSidesUuid",
        {
            {"check", R"(["a","b","Check",null])", uuid(SwitchUuidAction::Check, std::nullopt)},
            {"consume object refused", R"(["a","b",{"Consume":null},true])", K::InvalidType},
            {"consume empty object refused", R"(["a","b",{"Consume":{}},false])", K::InvalidType},
            {"consume", R"(["a","b","Consume",false])", uuid(SwitchUuidAction::Consume, false)},
            {"short", R"(["a","b","Check"])", K::InvalidLength,
             "invalid length 3, expected tuple variant Data::SwitchSidesUuid with 4 elements"},
            {"long", R"(["a","b","Check",null,1])", K::InvalidLength,
             "invalid length 5, expected 4 elements in sequence"},
            {"map", R"({"0":"a"})", K::InvalidType, "invalid type: map, expected tuple variant Data::SwitchSidesUuid"},
            {"lower case", R"(["a","b","check",null])", K::UnknownVariant},
            {"empty object", R"(["a","b",{},null])", K::InvalidType},
            {"number", R"(["a","b",0,null])", K::InvalidType},
            {"flag number", R"(["a","b","Check",0])", K::InvalidType, "invalid type: integer `0`, expected a boolean"},
        });
}

// ------------------------------------------------------------------ keyboard

TEST(IpcBuffered, Keyboard)
{
    // Wraps a key in a KeyDown event, the carrier for most key rows below.
    const auto down = [](Key key) { return kind::Keyboard{keyboard::KeyDown{key}}; };
    // A key is a name, an object with the name and null, or an object with a payload for Layout
    // and Raw. Layout wants one character, not one byte: "é" takes two bytes in UTF-8 and passes,
    // while "ab" and the empty text fail. Raw ends at 65535, the top of an unsigned 16-bit number,
    // so 65536 fails by value. A bare "Layout" lacks its payload, and two keys in one object are
    // refused.
    check_content_first(
        "Keyboard",
        {
            {"c first", R"({"c":"Alt","t":"KeyDown"})", down(KeyName::Alt)},
            {"t first", R"({"t":"KeyDown","c":"Alt"})", down(KeyName::Alt)},
            {"kind index refused", R"([1,"Alt"])", K::InvalidType},
            {"tag number", R"({"t":1,"c":"Alt"})", K::InvalidType},
            {"tag object null", R"({"t":{"KeyClick":null},"c":"Tab"})",
             kind::Keyboard{keyboard::KeyClick{KeyName::Tab}}},
            {"tag object empty refused", R"({"t":{"KeyClick":{}},"c":"Tab"})", K::InvalidType},
            {"tag object zero", R"({"t":{"KeyClick":0},"c":"Tab"})", K::InvalidType},
            {"no c", R"({"t":"Sequence"})", K::MissingField, "missing field `c`"},
            {"no t", R"({"c":"abc"})", K::MissingField, "missing field `t`"},
            {"other keys", R"({"x":1,"t":"Sequence","c":"abc","y":[]})", kind::Keyboard{keyboard::Sequence{"abc"}}},
            {"index 5", R"([5,"Alt"])", K::InvalidType},
            {"one element", R"(["KeyUp"])", K::InvalidLength,
             "invalid length 1, expected adjacently tagged enum DataKeyboard"},
            {"three elements", R"(["KeyUp","Alt",0])", K::InvalidLength,
             "invalid length 3, expected 2 elements in sequence"},
            {"layout", R"({"t":"KeyDown","c":{"Layout":"é"}})", down(Key::layout(U'é'))},
            {"layout two", R"({"t":"KeyDown","c":{"Layout":"ab"}})", K::InvalidValue,
             "invalid value: string \"ab\", expected a character"},
            {"layout quoted", R"({"t":"KeyDown","c":{"Layout":"\"\""}})", K::InvalidValue,
             R"(invalid value: string "\"\"", expected a character)"},
            {"layout empty", R"({"t":"KeyDown","c":{"Layout":""}})", K::InvalidValue},
            {"bare layout", R"({"t":"KeyDown","c":"Layout"})", K::InvalidType,
             "invalid type: unit variant, expected newtype variant"},
            {"raw top", R"({"t":"KeyDown","c":{"Raw":65535}})", down(Key::raw(65535))},
            {"raw above", R"({"t":"KeyDown","c":{"Raw":65536}})", K::InvalidValue},
            {"raw negative", R"({"t":"KeyDown","c":{"Raw":-1}})", K::InvalidValue},
            {"raw fraction", R"({"t":"KeyDown","c":{"Raw":1.5}})", K::InvalidType},
            {"unit key with empty object refused", R"({"t":"KeyDown","c":{"Alt":{}}})", K::InvalidType},
            {"two keys", R"({"t":"KeyDown","c":{"Alt":null,"Shift":null}})", K::InvalidValue},
            {"lower case", R"({"t":"KeyDown","c":"alt"})", K::UnknownVariant},
        });
    // The state is a strict boolean, so 1 is a type error. The second row gives the inner content
    // before its tag, so both the outer and the inner value have to wait for their kind.
    check_content_first("KeyboardResponse", {
                                                {"number", R"({"t":"GetKeyState","c":1})", K::InvalidType,
                                                 "invalid type: integer `1`, expected a boolean"},
                                                {"c first", R"({"c":false,"t":"GetKeyState"})",
                                                 kind::KeyboardResponse{keyboard_response::GetKeyState{false}}},
                                            });
}

// ------------------------------------------------------------------ mouse and control

TEST(IpcBuffered, MouseAndControl)
{
    // Wraps a mouse event in the outer kind, so that the rows show only the event itself.
    const auto mouse = [](DataMouse value) { return kind::Mouse{std::move(value)}; };
    // Moves take their two numbers as an array by position; an object with x and y is refused.
    // Scroll values cover the full i32 range, and 1.0 is refused like any other number written
    // with a fraction. Refresh takes no content or null. A button may be "Left" or {"Left":null},
    // but {"Left":{}} and {"Left":1} fail on the value that stands where null belongs.
    check_content_first(
        "Mouse",
        {
            {"c first", R"({"c":[10,-20],"t":"MoveTo"})", mouse(mouse::MoveTo{10, -20})},
            {"array", R"(["MoveTo",[10,-20]])", mouse(mouse::MoveTo{10, -20})},
            {"object content", R"({"t":"MoveTo","c":{"x":10,"y":-20}})", K::InvalidType,
             "invalid type: map, expected tuple variant DataMouse::MoveTo"},
            {"one value", R"({"t":"MoveRelative","c":[1]})", K::InvalidLength,
             "invalid length 1, expected tuple variant DataMouse::MoveRelative with 2 elements"},
            {"three values", R"({"t":"MoveRelative","c":[1,2,3]})", K::InvalidLength,
             "invalid length 3, expected 2 elements in sequence"},
            {"scroll above", R"({"t":"ScrollY","c":2147483648})", K::InvalidValue},
            {"scroll bottom", R"({"t":"ScrollY","c":-2147483648})", mouse(mouse::ScrollY{-2147483647 - 1})},
            {"scroll fraction", R"({"t":"ScrollX","c":1.0})", K::InvalidType},
            {"refresh", R"({"t":"Refresh"})", mouse(mouse::Refresh{})},
            {"refresh c first", R"({"c":null,"t":"Refresh"})", mouse(mouse::Refresh{})},
            {"refresh array", R"(["Refresh",null])", mouse(mouse::Refresh{})},
            {"refresh map", R"({"t":"Refresh","c":{}})", K::InvalidType,
             "invalid type: map, expected unit variant DataMouse::Refresh"},
            {"click without c", R"({"t":"Click"})", K::MissingField},
            {"down", R"({"t":"Down","c":"Left"})", mouse(mouse::Down{MouseButton::Left})},
            {"down object", R"({"t":"Down","c":{"Left":null}})", mouse(mouse::Down{MouseButton::Left})},
            {"down empty object refused", R"({"t":"Down","c":{"Left":{}}})", K::InvalidType},
            {"down one", R"({"t":"Down","c":{"Left":1}})", K::InvalidType, "invalid type: integer `1`, expected unit"},
            {"lower case", R"({"t":"Down","c":"left"})", K::UnknownVariant},
            {"index 8", R"([8,"Left"])", K::InvalidType},
            {"kind index refused", R"([2,"Left"])", K::InvalidType},
        });
    // The first row gives the fields out of order with an extra "dpi", which is ignored. The
    // expected struct is in the order minx, maxx, miny, maxy, so 1, 2, 3, 4 also catches a swap of
    // the middle two. With only "maxx" given, the error names "minx". The array form is refused
    // even with four good numbers.
    check_content_first(
        "Control",
        {
            {"any order", R"({"c":{"maxy":4,"miny":3,"maxx":2,"minx":1,"dpi":96},"t":"Resolution"})",
             kind::Control{control::Resolution{1, 2, 3, 4}}},
            {"first missing", R"({"t":"Resolution","c":{"maxx":2}})", K::MissingField, "missing field `minx`"},
            {"twice", R"({"t":"Resolution","c":{"minx":1,"minx":1,"maxx":2,"miny":3,"maxy":4}})", K::DuplicateField},
            {"array", R"({"t":"Resolution","c":[1,2,3,4]})", K::InvalidType,
             "invalid type: sequence, expected struct variant DataControl::Resolution"},
        });
    // The content alone, without a tag; the variant is chosen by the argument in the next call.
    const BufferedTree content("[3,4]");
    // Here 1 selects MoveRelative, and the two numbers keep their order. As with the file-system
    // reader, the number is passed by the calling code, while a number in the place of the name in
    // JSON is refused.
    const auto read = read_mouse_variant_content(1, content.root());
    // Has to be fatal, because the result is dereferenced next.
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE((*read == DataMouse{mouse::MoveRelative{3, 4}}));
}

} // namespace
} // namespace libtarnwick::ipc
