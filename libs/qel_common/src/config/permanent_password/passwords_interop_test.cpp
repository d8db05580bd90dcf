// The permanent-password storage checked by independent code, as the checker outside this system
// reads it: tweetnacl opens the "01" box under the machine key, Debian's Python hashlib
// recomputes the salted digest inside it.

#include "config/config.h"
#include "isolated_test.h"
#include "password_security/base64.h"
#include "passwords.h"
#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel_common::config {
namespace {

namespace ps = password_security;

class PasswordsInterop : public testing::IsolatedTest
{};

TEST_F(PasswordsInterop, TweetnaclOpensTheStorageAndHashlibRecomputesTheDigest)
{
    // A missing peer fails the test instead of skipping it.
    ASSERT_EQ(testing::missing_secretbox_peer(), "");
    ASSERT_EQ(testing::missing_program(std::string(testing::kDebianPython), "python3"), "");
    // Plain ASCII, ten bytes of multi-byte UTF-8, and a text that spans several 64-byte SHA-256
    // blocks.
    const std::string passwords[] = {"correct horse", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", std::string(300, 'p')};
    for (const auto& password : passwords) {
        SCOPED_TRACE(password.size());
        ASSERT_TRUE(set_permanent_password_storage(password));
        const auto [storage, salt] = get_permanent_password_storage_and_salt();
        // The inner text is 46 bytes; with a 24-byte nonce and a 16-byte tag that makes 86, which
        // base64 turns into 116 characters, plus "01".
        ASSERT_EQ(storage.size(), 118u);
        ASSERT_EQ(storage.substr(0, 2), "01");

        // The peer gets the machine's uuid instead of a key and must derive the key itself; the
        // "01" prefix is not part of the box.
        const nlohmann::json request = {
            {"op", "open"}, {"uid", std::string(testing::FakePlatform::kUuid)}, {"box", storage.substr(2)}};
        const auto opened = testing::run_secretbox_peer(request.dump());
        ASSERT_EQ(opened.exit_code, 0);
        const auto inner = ps::base64_decode(opened.out);
        ASSERT_TRUE(inner) << opened.out;
        const std::string inner_text(inner->begin(), inner->end());
        // "00" and the 44 base64 characters of a 32-byte digest.
        ASSERT_EQ(inner_text.size(), 46u);
        ASSERT_EQ(inner_text.substr(0, 2), "00");

        // The arguments travel as base64 so that any bytes survive the command line. A wrong
        // digest still exits with 0, so only the printed True proves the match.
        const auto check =
            testing::run_command({std::string(testing::kDebianPython), "-c",
                                  "import base64, hashlib, sys\n"
                                  "password, salt, digest = (base64.b64decode(a) for a in sys.argv[1:])\n"
                                  "print(hashlib.sha256(password + salt).digest() == digest)\n",
                                  ps::base64_encode(password), ps::base64_encode(salt), inner_text.substr(2)});
        ASSERT_EQ(check.exit_code, 0);
        EXPECT_EQ(check.out, "True\n");
    }
}

} // namespace
} // namespace qel_common::config
