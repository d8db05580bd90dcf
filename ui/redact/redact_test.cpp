#include "redact.h"

#include <gtest/gtest.h>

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
