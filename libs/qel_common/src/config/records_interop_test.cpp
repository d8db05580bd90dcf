// The network and local UI files and the trusted-device JSON checked against independent
// readers: Debian's Python tomllib parses every file we write into the same record, and Python's
// json module, refusing duplicate names, gives the same verdicts as our trusted-device reader.

#include "config2.h"
#include "config2_toml.h"
#include "isolated_test.h"
#include "peers.h"
#include "settings_paths.h"
#include "trusted_device_json.h"
#include "ui_local_config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;

// Starts from an explicit object, because a default JSON value is null and an empty map would then
// not equal the empty table Python reports.
nlohmann::json text_map(const std::map<std::string, std::string>& values)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        object[key] = value;
    }
    return object;
}

// Spells out what a parsed network file must contain. Fields at their defaults are listed too, so
// the writer may not leave them out. The socks table is the exception: it is expected only when
// the record has one, and a stray table would fail the comparison. Member order does not matter
// when JSON objects are compared.
nlohmann::json expected_document(const Config2& record)
{
    nlohmann::json document = {{"rendezvous_server", record.rendezvous_server},
                               {"nat_type", record.nat_type},
                               {"serial", record.serial},
                               {"unlock_pin", record.unlock_pin},
                               {"trusted_devices", record.trusted_devices},
                               {"options", text_map(record.options)}};
    if (record.socks) {
        document["socks"] = {
            {"proxy", record.socks->proxy}, {"username", record.socks->username}, {"password", record.socks->password}};
    }
    return document;
}

// The local file has no optional part, so each field is expected in every file.
nlohmann::json expected_document(const UiLocalConfig& record)
{
    return {{"remote_id", record.remote_id},
            {"kb_layout_type", record.kb_layout_type},
            {"size", record.size},
            {"fav", record.fav},
            {"options", text_map(record.options)},
            {"ui_options", text_map(record.ui_options)}};
}

// Each file parsed by tomllib, as one JSON array.
nlohmann::json tomllib_documents(const std::vector<fs::path>& files)
{
    // The file names go in as arguments, so the array comes back in the order of the files and can
    // be matched to the cases by index. tomllib needs files opened in binary mode.
    std::vector<std::string> args = {std::string(testing::kDebianPython), "-c",
                                     "import json, sys, tomllib\n"
                                     "print(json.dumps([tomllib.load(open(n, 'rb')) for n in sys.argv[1:]]))\n"};
    for (const auto& file : files) {
        args.push_back(file.string());
    }
    const auto out = testing::run_command(args);
    // A function that returns a value cannot use ASSERT. If Python failed, the parse below would
    // normally throw on its output, which also ends the test as failed.
    EXPECT_EQ(out.exit_code, 0) << out.out;
    return nlohmann::json::parse(out.out);
}

// Keys that TOML cannot write bare: empty, with a space, brackets, a quote, a line break or a
// non-ASCII letter. "a.b" has to stay one key, as unquoted it would mean a table a holding b. The
// values cover quotes, backslash, tab, line break, the control characters 0x01 and 0x7F, a
// four-byte character and the delimiter of a literal multi-line string.
const std::map<std::string, std::string> kAwkwardMap = {
    {"", "empty key"},
    {"a b", "it's"},
    {"a.b", "say \"hi\"\\now"},
    {"[x]", "tab\there\nnew\x01\x7F"},
    {"\xC3\xA9", "é"},
    {"new\nline", "\xF0\x9F\x98\x80"},
    {"'", "'''"},
};

class RecordsInterop : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since it prepares the isolated surroundings. A fatal failure
        // in SetUp keeps the test body from running, so a missing Python is reported once per
        // test.
        IsolatedTest::SetUp();
        ASSERT_EQ(testing::missing_program(std::string(testing::kDebianPython), "python3"), "");
    }
    // The number names the file, so it must differ for each record within a test or one file would
    // overwrite another.
    template <class Record, class Write>
    fs::path write(const Record& record, Write write_record, int n)
    {
        const auto file = scratch() / (std::to_string(n) + ".toml");
        // The temporary stream is flushed and closed at the end of this statement, before Python
        // opens the file. Binary mode keeps line ends as emitted.
        std::ofstream(file, std::ios::binary) << emit_toml(write_record(record));
        return file;
    }
};

// Checks each record in two directions: our own reader must restore it from the emitted text, and
// tomllib must see the expected document. The defaults case has no socks table, while the case
// with an empty proxy must still write one holding three empty texts. The integer case uses both
// ends of the 32-bit range.
TEST_F(RecordsInterop, TomllibReadsEveryNetworkFileWeWrite)
{
    struct Case
    {
        const char* name;
        Config2 record;
    };
    const Case cases[] = {
        {"defaults", Config2{}},
        {"typical", Config2{"rs.example.net:21116",
                            1,
                            4,
                            "00AbC+/=",
                            "00xyz",
                            Socks5Server{"socks5://h:1080", "u", "p"},
                            {{"rendezvous-servers", "a.example.net,b.example.net"}, {"lang", ""}}}},
        {"32-bit ends, empty proxy", Config2{"", -2147483648, 2147483647, "", "", Socks5Server{}, {}}},
        {"awkward texts and keys",
         Config2{"it's \"q\"", 0, 0, "\\", "'''", Socks5Server{"'", "\"", "\n"}, kAwkwardMap}},
    };
    std::vector<fs::path> files;
    int n = 0;
    for (const auto& c : cases) {
        files.push_back(write(
            c.record, [](const Config2& r) { return write_config2(r); }, n++));
        Config2 again;
        ASSERT_TRUE(read_config2(toml::parse(emit_toml(write_config2(c.record))), again));
        EXPECT_EQ(again, c.record) << c.name;
    }
    // And the file the store itself writes, secrets sealed.
    ASSERT_TRUE(config2_set(cases[1].record));
    files.push_back(config_file_path("2"));
    const auto parsed = tomllib_documents(files);
    ASSERT_EQ(parsed.size(), files.size());
    // Four cases but five parsed files: the loop stops before the store's own file, which is
    // checked separately below.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(parsed[i], expected_document(cases[i].record));
    }
    // The stored file is compared with the record loaded from it, not with the case, because the
    // seal changes the secret fields.
    EXPECT_EQ(parsed.back(), expected_document(config2_load()));
    // The plain PIN itself starts with "00", the prefix sealed text also carries, and it must be
    // sealed all the same.
    EXPECT_NE(parsed.back()["unlock_pin"], "00AbC+/=");
}

// The same double check for the local record: signed sizes down to the 32-bit minimum, a list with
// an empty entry and one with a line break, and the awkward keys in both option maps.
TEST_F(RecordsInterop, TomllibReadsEveryLocalFileWeWrite)
{
    struct Case
    {
        const char* name;
        UiLocalConfig record;
    };
    const Case cases[] = {
        {"defaults", UiLocalConfig{}},
        {"typical",
         UiLocalConfig{"123456789", "ISO", {-1, 0, 7, 2147483647}, {"1", "2"}, {{"theme", "dark"}}, {{"wide", "Y"}}}},
        {"awkward", UiLocalConfig{"'", "\"", {-2147483648, 0, 0, 0}, {"", "a\nb", "'''"}, kAwkwardMap, kAwkwardMap}},
    };
    std::vector<fs::path> files;
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own file and keeps the files in case order for the index
        // match below.
        files.push_back(write(c.record, write_ui_local_config, n++));
        UiLocalConfig again;
        ASSERT_TRUE(read_ui_local_config(toml::parse(emit_toml(write_ui_local_config(c.record))), again));
        EXPECT_EQ(again, c.record) << c.name;
    }
    const auto parsed = tomllib_documents(files);
    ASSERT_EQ(parsed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(parsed[i], expected_document(cases[i].record));
    }
}

// The list rules in Python: one array; objects with all five members (none twice, at any
// depth) or arrays of exactly five values; hwid 0-255 numbers or a text; time an integer.
constexpr std::string_view kPythonVerdicts = R"(
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError('duplicate')
    return dict(pairs)
def refuse(_):
    raise ValueError('constant')
def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)
def device(e):
    if isinstance(e, dict):
        if not all(k in e for k in ('hwid', 'time', 'id', 'name', 'platform')):
            return False
        values = [e['hwid'], e['time'], e['id'], e['name'], e['platform']]
    elif isinstance(e, list):
        if len(e) != 5:
            return False
        values = e
    else:
        return False
    hwid, time, *texts = values
    if isinstance(hwid, list):
        if not all(is_int(b) and 0 <= b <= 255 for b in hwid):
            return False
    elif not isinstance(hwid, str):
        return False
    return is_int(time) and all(isinstance(t, str) for t in texts)
def verdict(text):
    try:
        value = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse)
    except ValueError:
        return False
    return isinstance(value, list) and all(device(e) for e in value)
print(json.dumps([verdict(t) for t in json.load(sys.stdin)]))
)";

// Compares our reader with the Python script above on accepted and refused texts. The script hooks
// into each object at any depth, so a repeated name is seen even inside a member that is otherwise
// ignored. It rules out bool separately, since Python counts True as an integer, and refuses NaN,
// which its json module would accept by default. A number such as 1.0 or 1e3 becomes a float there
// and so is no integer.
TEST_F(RecordsInterop, PythonJsonGivesTheSameVerdictsOnTrustedDeviceLists)
{
    struct Case
    {
        const char* name;
        std::string text;
        // Python keeps integers beyond 64 bits; we refuse them.
        bool python_keeps_big_integers = false;
    };
    // The accepted forms come first, then texts with a single defect each. The flagged pair at the
    // end lies one step outside the signed 64-bit range: 9223372036854775808 is 2^63, while the
    // accepted case above stops at 2^63 - 1.
    const Case cases[] = {
        {"empty list", "[]"},
        {"object", R"([{"hwid":[1,2],"time":5,"id":"a","name":"b","platform":"c"}])"},
        {"five values", R"([[[1,2],5,"a","b","c"]])"},
        {"members in any order, extra ones",
         R"([{"x":{"y":[1]},"platform":"c","name":"b","id":"a","time":-5,"hwid":"s"}])"},
        {"time at the 64-bit ends", R"([[[],9223372036854775807,"","",""],[[],-9223372036854775808,"","",""]])"},
        {"white space around", " \n\t[ ] \n"},
        {"missing platform", R"([{"hwid":[1],"time":5,"id":"a","name":"b"}])"},
        {"four values", R"([[[1],5,"a","b"]])"},
        {"six values", R"([[[1],5,"a","b","c","d"]])"},
        {"a member twice", R"([{"hwid":[1],"time":5,"id":"a","id":"a","name":"b","platform":"c"}])"},
        {"a name twice deep inside",
         R"([{"hwid":[1],"time":5,"id":"a","name":"b","platform":"c","x":[{"k":1,"k":2}]}])"},
        {"hwid 256", R"([[[256],5,"a","b","c"]])"},
        {"hwid -1", R"([[[-1],5,"a","b","c"]])"},
        {"hwid 1.0", R"([[[1.0],5,"a","b","c"]])"},
        {"hwid true", R"([[[true],5,"a","b","c"]])"},
        {"time 1.5", R"([[[],1.5,"","",""]])"},
        {"time 1e3", R"([[[],1e3,"","",""]])"},
        {"time false", R"([[[],false,"","",""]])"},
        {"time null", R"([[[],null,"","",""]])"},
        {"id a number", R"([[[],1,2,"",""]])"},
        {"an object at the top", R"({"hwid":[]})"},
        {"a number at the top", "5"},
        {"something after the list", "[] 1"},
        {"not JSON", "[{hwid:1}]"},
        {"NaN inside a skipped member", R"([{"hwid":[],"time":1,"id":"","name":"","platform":"","x":NaN}])"},
        {"empty text", ""},
        {"time 2^63", R"([[[],9223372036854775808,"","",""]])", true},
        {"time below -2^63", R"([[[],-9223372036854775809,"","",""]])", true},
    };
    // The texts are sent as strings inside one JSON array, so that broken JSON and the empty text
    // reach the script unchanged.
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& c : cases) {
        texts.push_back(c.text);
    }
    const auto out =
        testing::run_command({std::string(testing::kDebianPython), "-c", std::string(kPythonVerdicts)}, texts.dump());
    // Refused texts are reported as false and not as an error, so a non-zero exit means the script
    // itself failed.
    ASSERT_EQ(out.exit_code, 0) << out.out;
    const auto verdicts = nlohmann::json::parse(out.out);
    ASSERT_EQ(verdicts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool ours = read_trusted_devices_json(cases[i].text).has_value();
        // The one agreed difference: Python must accept these and we must refuse them. Both sides
        // are asserted, so a change in either is noticed.
        if (cases[i].python_keeps_big_integers) {
            EXPECT_TRUE(verdicts[i].get<bool>());
            EXPECT_FALSE(ours);
        } else {
            EXPECT_EQ(ours, verdicts[i].get<bool>());
        }
    }
}

} // namespace
} // namespace qel_common::config
