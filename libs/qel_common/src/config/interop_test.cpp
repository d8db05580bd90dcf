// Our settings files and sealed secrets checked against independent implementations: Debian's
// Python tomllib parses every identity file we write, tweetnacl opens our boxes and seals the
// legacy ones we must open.

#include "config.h"
#include "config_toml.h"
#include "isolated_test.h"
#include "password_security/base64.h"
#include "password_security/secret_text.h"
#include "peers.h"
#include "settings_file.h"
#include "settings_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;
namespace ps = password_security;
using testing::run_command;

// Spelled out as a JSON array of numbers, the shape in which Python's json.dumps returns a TOML
// array of integers.
nlohmann::json bytes_json(const std::vector<std::uint8_t>& bytes)
{
    auto array = nlohmann::json::array();
    for (const auto b : bytes) {
        array.push_back(b);
    }
    return array;
}

// The document the file of `record` must hold.
nlohmann::json expected_document(const Config& record)
{
    // Starts as an explicit object: a default json value is null, which would not equal the empty
    // table expected for a record with no confirmed keys.
    nlohmann::json flags = nlohmann::json::object();
    for (const auto& [key, value] : record.keys_confirmed) {
        flags[key] = value;
    }
    // The plain id is left out because the file carries only enc_id. In key_pair the secret key
    // comes first, then the public key.
    return {{"enc_id", record.enc_id},
            {"password", record.password},
            {"salt", record.salt},
            {"key_pair", {bytes_json(record.key_pair.secret_key), bytes_json(record.key_pair.public_key)}},
            {"key_confirmed", record.key_confirmed},
            {"keys_confirmed", flags}};
}

// Adds the tweetnacl peer to the isolated fixture. A request is one JSON object with an op, a uid
// and base64 data; the reply is bare base64, compared as it stands, so even a trailing newline
// would fail a test.
class Interop : public testing::IsolatedTest
{
protected:
    // The reply of the tweetnacl peer, or a failed assertion naming what is missing.
    std::string nacl(const nlohmann::json& request)
    {
        // EXPECT, because a failing ASSERT returns without a value, which a function returning a
        // string can't do. After a failure the caller still gets whatever the peer printed.
        EXPECT_EQ(testing::missing_secretbox_peer(), "");
        const auto out = testing::run_secretbox_peer(request.dump());
        EXPECT_EQ(out.exit_code, 0);
        return out.out;
    }
};

TEST_F(Interop, PythonTomllibReadsEveryIdentityFileWeWrite)
{
    const std::string python(testing::kDebianPython);
    ASSERT_EQ(testing::missing_program(python, "python3"), "");
    std::vector<std::uint8_t> secret(64);
    std::vector<std::uint8_t> public_key(32);
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Runs from 3 in steps of 4 up to 255 at i = 63, so the 64 bytes all differ and nothing
        // wraps.
        secret[i] = static_cast<std::uint8_t>(i * 4 + 3);
    }
    public_key.front() = 0;
    public_key.back() = 255;
    struct Case
    {
        const char* name;
        Config record;
    };
    // The id is empty in each case because it is not written and could not come back. The length
    // 14 counts each escape as one byte and takes in both trailing control characters. In the
    // quotes case a backslash stands before "now" and must not be read back as a newline. The
    // non-ASCII case has a one-byte secret key and no public key, so odd lengths must survive too.
    // The key "a.b" must stay one key, not become a nested table.
    const Case cases[] = {
        {"defaults", Config{}},
        {"typical", Config{"", "00AbC+/=", "01xyz", "salt", {secret, public_key}, true, {{"k1", true}, {"k2", false}}}},
        {"quotes and escapes",
         Config{"", "it's", "say \"hi\"\\now", std::string("tab\there\nnew\x01\x7F", 14), {}, false, {}}},
        {"non-ASCII", Config{"", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "", {{1}, {}}, false, {}}},
        {"keys that need quotes", Config{"",
                                         "",
                                         "",
                                         "",
                                         {},
                                         false,
                                         {{"", true},
                                          {"a b", false},
                                          {"a.b", true},
                                          {"it's", true},
                                          {"\"q\"", false},
                                          {"[x]", true},
                                          {"\xC3\xA9", true},
                                          {"new\nline", false}}}},
    };
    const auto dir = scratch() / "toml";
    fs::create_directories(dir);
    // One Python run parses all the files and prints a single array in argument order. The files
    // are opened as 'rb' because tomllib.load takes only binary files.
    std::vector<std::string> args = {python, "-c",
                                     "import json, sys, tomllib\n"
                                     "out = []\n"
                                     "for name in sys.argv[1:]:\n"
                                     "    with open(name, 'rb') as f:\n"
                                     "        out.append(tomllib.load(f))\n"
                                     "print(json.dumps(out))\n"};
    int n = 0;
    for (const auto& c : cases) {
        const auto file = dir / (std::to_string(n++) + ".toml");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(file, std::ios::binary) << emit_toml(write_config(c.record));
        args.push_back(file.string());
        // And our own reader gives the same record back.
        Config again;
        ASSERT_TRUE(read_config(toml::parse(emit_toml(write_config(c.record))), again));
        EXPECT_EQ(again, c.record) << c.name;
    }
    const auto out = run_command(args);
    ASSERT_EQ(out.exit_code, 0) << out.out;
    const auto parsed = nlohmann::json::parse(out.out);
    ASSERT_EQ(parsed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Files were written and passed in case order, so parsed[i] belongs to cases[i].
        EXPECT_EQ(parsed[i], expected_document(cases[i].record));
    }
}

TEST_F(Interop, StoredIdentityFileReadsTheSameInPython)
{
    const auto id = get_id();
    (void)get_key_pair();
    // A new key pair is stored from a detached thread. Without this wait, config_get could copy
    // the record before the pair has reached it, and config_set would then write that older copy.
    ASSERT_TRUE(wait_for_key_pair_stores(std::chrono::seconds{30}));
    auto record = config_get();
    // The space forces a quoted key in the file.
    record.keys_confirmed = {{"peer key", true}};
    record.password = "plain password";
    ASSERT_TRUE(config_set(record));
    const auto out = run_command({std::string(testing::kDebianPython), "-c",
                                  "import json, sys, tomllib\n"
                                  "print(json.dumps(tomllib.load(open(sys.argv[1], 'rb'))))\n",
                                  config_file_path("").string()});
    ASSERT_EQ(out.exit_code, 0);
    const auto parsed = nlohmann::json::parse(out.out);
    // Compared with what config_load reads from the same file, not with the record handed to
    // config_set.
    EXPECT_EQ(parsed, expected_document(config_load()));
    EXPECT_FALSE(parsed.contains("id"));
    // The id is in the file only in sealed form, and opening enc_id must give back what get_id
    // returned.
    EXPECT_EQ(ps::decrypt_secret_text(parsed["enc_id"].get<std::string>()).value, id);
}

TEST_F(Interop, TweetnaclOpensOurBoxesAndSealsLegacyOnes)
{
    struct Case
    {
        const char* name;
        std::string uid;
        std::string secret;
    };
    // The 5-byte UID is shorter than the 32-byte key of a secretbox, so both sides must stretch it
    // to a key in the same way.
    const Case cases[] = {
        {"UUID", std::string(testing::FakePlatform::kUuid), "a secret"},
        {"empty secret", std::string(testing::FakePlatform::kUuid), ""},
        {"128 characters", std::string(testing::FakePlatform::kUuid), std::string(128, 'z')},
        {"5-byte UID", "ABCDE", "short key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own UID, so state kept from the case before must not decide this one.
        restart_process_state();
        platform().fail_uuid(0, c.uid);
        const ps::Bytes plain(c.secret.begin(), c.secret.end());
        // The box comes back as raw bytes without a prefix, hence the base64 step before it goes
        // into the JSON request.
        const auto box = *ps::machine_key_crypt(plain, true);
        const auto opened = nacl({{"op", "open"}, {"uid", c.uid}, {"box", ps::base64_encode(box.data(), box.size())}});
        EXPECT_EQ(opened, ps::base64_encode(c.secret));

        if (!c.secret.empty()) {
            const auto sealed = *ps::encrypt_secret_text(c.secret, ps::kSecretMaxChars, "pin");
            // The sealed text starts with a two-character prefix that is not base64 data; only
            // what follows it is the box.
            const auto decoded = *ps::base64_decode(std::string_view(sealed).substr(2));
            EXPECT_EQ(
                nacl({{"op", "open"}, {"uid", c.uid}, {"box", ps::base64_encode(decoded.data(), decoded.size())}}),
                ps::base64_encode(c.secret));
        }

        // The other direction: the peer seals and our code opens. The peer's base64 goes behind
        // the prefix "00", and the empty secret has to pass here as well.
        const auto legacy = nacl({{"op", "seal_legacy"}, {"uid", c.uid}, {"plain", ps::base64_encode(c.secret)}});
        EXPECT_EQ(ps::decrypt_secret_text("00" + legacy), (ps::OpenedSecret{c.secret, true, false}));
    }
}

} // namespace
} // namespace qel_common::config
