#include "redact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

TEST(Redact, SecretKeys)
{
    struct Case
    {
        const char* name;
        const char* key;
        bool secret;
    };
    const Case cases[] = {
        {"password", "password", true},
        {"connection token", "connToken", true},
        {"shared password in any case", "isSharedPASSWORD", true},
        {"access token", "access_token", true},
        {"pin", "unlock_pin", true},
        {"pin in capitals", "PIN", true},
        {"peer id", "id", false},
        {"window type", "type", false},
        {"forceRelay", "forceRelay", false},
        // Kept: every key the plain substring rule hid that names a secret.
        {"unlockpin", "unlockpin", true},
        {"newpassword", "newpassword", true},
        {"passwords", "passwords", true},
        {"tokens", "tokens", true},
        {"pincode", "pincode", true},
        {"pin after a case change", "unlockPin", true},
        {"pin before an acronym's end", "PINCode", true},
        {"pin after a dot", "peer.pin", true},
        {"pin before a dash", "pin-code", true},
        {"token inside a part", "accesstokenvalue", true},
        // Freed: "pin" inside a part is part of another word.
        {"spinner", "spinner", false},
        {"mapping", "mapping", false},
        {"opinion", "opinion", false},
        {"typing", "typing", false},
        {"showSpinner", "showSpinner", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSecretKey(c.key), c.secret);
    }
}

TEST(Redact, JsonValues)
{
    struct Case
    {
        const char* name;
        Json value;
        std::string want;
    };
    const Case cases[] = {
        {"members by name", Json{{"id", "123"}, {"password", "hunter2"}, {"connToken", "t0k"}},
         R"({"id":"123","password":"***","connToken":"***"})"},
        {"nested and in arrays", Json{{"peers", Json::array({Json{{"id", "a"}, {"pin", "1234"}}})}},
         R"({"peers":[{"id":"a","pin":"***"}]})"},
        {"JSON inside a text", Json("{\"password\":\"p\",\"id\":\"9\"}"), R"("{\"password\":\"***\",\"id\":\"9\"}")"},
        {"broken JSON naming a secret", Json("{\"password\":\"p\""), R"("***")"},
        {"plain text stays", Json("hello"), R"("hello")"},
        {"number stays", Json(42), "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactedDump(c.value), c.want);
    }
}

// The call line's writer prints straight from the value; it must print exactly what dumping the
// redacted copy printed, escapes, numbers and JSON inside texts included.
TEST(Redact, DumpWrittenStraightMatchesTheRedactedCopy)
{
    struct Case
    {
        const char* name;
        Json value;
    };
    const Case cases[] = {
        {"empty object and array", Json{{"o", Json::object()}, {"a", Json::array()}}},
        {"top-level empties", Json::object()},
        {"scalars", Json{{"n", nullptr}, {"t", true}, {"f", false}, {"i", -42}, {"u", 18446744073709551615ull}}},
        {"plain members at their longest and secret ones of every plain kind",
         Json{{"", ""},
              {"min", std::numeric_limits<std::int64_t>::min()},
              {"max", std::numeric_limits<std::uint64_t>::max()},
              {"unlockPin", 1234},
              {"password", "a plain secret text longer than the mask"},
              {"token", false},
              {"pincode", nullptr},
              {"name", "plain"}}},
        {"floats", Json::array({1.5, 3.0, -0.0, 1e100, 0.1, -2.5e-8})},
        {"escapes in keys and values", Json{{"a\"b", "c\\d"}, {"line\nbreak", "tab\there\x01"}}},
        {"UTF-8 and invalid bytes", Json{{"\xc3\xa9t\xc3\xa9", "caf\xc3\xa9"}, {"bad", "ab\xff\xfe"}}},
        {"secret members of any type",
         Json{{"password", Json{{"inner", 1}}}, {"token", Json::array({1, 2})}, {"pin", nullptr}}},
        {"a secret key that needs escaping", Json{{"pass\"word", "x"}, {"t\xc3\xb6ken", "y"}}},
        {"JSON text with blanks and a nested secret",
         Json("  { \"id\" : 1, \"peer\": {\"connToken\": \"abc\"}, \"list\": [ 1 , 2 ] }")},
        {"JSON text in an array", Json::array({"[{\"password\":\"p\"}]", "[1, 2.5, \"x\\\"y\"]"})},
        {"JSON text holding escapes", Json("{\"msg\":\"a\\nb \\u00e9\"}")},
        {"broken JSON naming a secret", Json{{"args", "{\"token\": 1"}}},
        {"broken JSON naming none", Json{{"args", "[1, 2"}}},
        {"a plain text that starts like a word", Json("password=hunter2")},
        {"binary", Json::binary({1, 2, 3})},
        {"deep", Json{{"a", Json::array({Json{{"b", Json::array({Json{{"unlockPin", "1"}, {"x", 2}}})}}})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactedDump(c.value), redactJson(c.value).dump(-1, ' ', false, Json::error_handler_t::replace));
        std::string line = "prefix ";
        appendRedactedDump(line, c.value);
        EXPECT_EQ(line, "prefix " + redactedDump(c.value));
    }
}

TEST(Redact, FreeText)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"key=value", "password=hunter2&id=7", "password=***&id=7"},
        {"key: value", "unlock_pin: 1234, id: 9", "unlock_pin: ***, id: 9"},
        {"JSON member", R"({"id":"123","accessToken":"abc","x":1})", R"({"id":"123","accessToken":"***","x":1})"},
        {"JSON member with blanks and an escaped quote", R"({"password" : "a b\"c", "id": 2})",
         R"({"password" : "***", "id": 2})"},
        {"JSON number", R"({"pin": 1234})", R"({"pin": ***})"},
        {"JSON escaped inside a text", R"("{\"pin\":\"0000\",\"id\":\"5\"}")", R"("{\"pin\":\"***\",\"id\":\"5\"}")"},
        {"value that never closes", R"({"password":"hunt)", R"({"password":"***)"},
        {"two values", "pin=1 pin=2", "pin=*** pin=***"},
        {"Bearer", "Authorization: Bearer eyJhbGciOi.J9-x_y.sig", "Authorization: Bearer ***"},
        {"Basic in JSON", R"({"Authorization":"Basic dXNlcjpwYXNz"})", R"({"Authorization":"Basic ***"})"},
        {"hex run after a secret word", "token expired: 9f86d081884c7d659a2feaa0c55ad015 at 12:00",
         "token expired: *** at 12:00"},
        {"base64 run after a secret word", "the pin code was c2VjcmV0LXBpbi0xMjM0NTY3OA== today",
         "the pin code was *** today"},
        {"run before any secret word stays", "request 9f86d081884c7d659a2feaa0c55ad015 failed: bad token",
         "request 9f86d081884c7d659a2feaa0c55ad015 failed: bad token"},
        {"short run stays", "token id a1b2c3", "token id a1b2c3"},
        {"plain long word stays", "password rejected: internationalization", "password rejected: internationalization"},
        {"false friends stay", "spinner=on mapping: 5 typing=fast opinion: none",
         "spinner=on mapping: 5 typing=fast opinion: none"},
        {"object value is read member by member", R"({"token":{"kind":"x","pin":"7"}})",
         R"({"token":{"kind":"x","pin":"***"}})"},
        {"empty value", "password=&id=1", "password=&id=1"},
        {"nothing secret", "Failed to connect: timed out", "Failed to connect: timed out"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactText(c.text), c.want);
    }
}

TEST(Redact, LaunchArguments)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string want;
    };
    const Case cases[] = {
        {"value after --password", {"--connect", "123", "--password", "s3cret"}, "[--connect, 123, --password, ***]"},
        {"--password last", {"--password"}, "[--password]"},
        {"launch JSON",
         {"multi_window", "2", R"({"type":2,"password":"x","id":"7"})"},
         R"([multi_window, 2, {"type":2,"password":"***","id":"7"}])"},
        {"nothing secret", {"--cm"}, "[--cm]"},
        {"no arguments", {}, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printableArgs(c.args), c.want);
    }
}

} // namespace
} // namespace ui
