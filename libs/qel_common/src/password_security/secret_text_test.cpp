/*
 * Exercises sealing, opening, reuse and the length limit of stored secrets, the checks on the
 * permanent-password hash, and strict base64 decoding. Several tests build or open boxes with bare
 * libsodium calls, which pins the byte layout and the key derivation independently of the code
 * under test. Most tests are tables of cases run through one loop. Opening a foreign text marks it
 * for the whole process, so the order of opening and storing is part of what is tested.
 */
#include "secret_text.h"

#include "base64.h"
#include "config/config.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "sodium_ready.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace qel_common::password_security {
namespace {

// A box sealed by hand under the first 32 bytes of `key_source`, zero-padded.
Bytes seal_by_hand(std::string_view plain, std::string_view key_source, bool legacy)
{
    std::uint8_t key[crypto_secretbox_KEYBYTES] = {};
    std::copy_n(key_source.begin(), std::min(key_source.size(), sizeof key), key);
    // Stays all zero for a legacy box, which is defined by that nonce.
    std::uint8_t nonce[crypto_secretbox_NONCEBYTES] = {};
    if (!legacy) {
        randombytes_buf(nonce, sizeof nonce);
    }
    Bytes sealed(plain.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), nonce, key);
    // A legacy box is the sealed bytes alone: no version byte, and no nonce since it is fixed.
    if (legacy) {
        return sealed;
    }
    Bytes box(1 + sizeof nonce + sealed.size());
    box[0] = 1;
    std::copy_n(nonce, sizeof nonce, box.begin() + 1);
    std::copy(sealed.begin(), sealed.end(), box.begin() + 1 + sizeof nonce);
    return box;
}

std::string sealed_text(const Bytes& box)
{
    return "00" + base64_encode(box.data(), box.size());
}

std::string repeat(std::string_view unit, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

class StoredSecrets : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first. Sodium has to be ready before a test body runs, because
        // seal_by_hand and the tests call it directly.
        IsolatedTest::SetUp();
        ensure_sodium();
        set_clock(fake_clock);
    }
    // Created with the fixture object, so it exists by the time SetUp hands it to set_clock.
    std::shared_ptr<testing::FakeClock> fake_clock = std::make_shared<testing::FakeClock>();
};

TEST_F(StoredSecrets, SealAndOpen)
{
    const std::string uuid(testing::FakePlatform::kUuid);
    // Sixteen bytes are just enough to pass for a box, the MAC of an empty text. Being random,
    // they have only a negligible chance of opening.
    const Bytes random16 = [] {
        Bytes b(16);
        randombytes_buf(b.data(), b.size());
        return b;
    }();
    struct Case
    {
        const char* name;
        std::string text;
        // What decrypt_secret_text gives for the text as stored.
        OpenedSecret want_open;
        // What a store writes for it: "sealed" (opens back to the text) or the exact text.
        std::optional<std::string> want_stored_as_is;
    };
    const std::string foreign = sealed_text(random16);
    const std::string legacy = sealed_text(seal_by_hand("legacy secret", uuid, true));
    const std::string current = sealed_text(seal_by_hand("by hand", uuid, false));
    const std::string empty_box = sealed_text(seal_by_hand("", uuid, false));
    // The cases with 15 and 16 bytes stand on either side of the smallest possible box. Sixteen
    // bytes encode to 24 characters ending in "==", so cutting at 22 removes just the padding, and
    // strict decoding then makes the text count as plain.
    const Case cases[] = {
        {"empty", "", {"", false, false}, ""},
        {"plain", "ab", {"ab", false, true}, std::nullopt},
        {"00 and three letters", "00abc", {"00abc", false, true}, std::nullopt},
        {"00 and base64 of 15 bytes", "00" + base64_encode(random16.data(), 15), {"", false, true}, std::nullopt},
        {"unpadded base64", "00" + base64_encode(random16.data(), 16).substr(0, 22), {"", false, true}, std::nullopt},
        {"16 bytes that do not open", foreign, {foreign, false, false}, foreign},
        {"legacy zero-nonce box", legacy, {"legacy secret", true, false}, std::nullopt},
        {"current box", current, {"by hand", true, false}, std::nullopt},
        {"41-byte box holds the empty text", empty_box, {"", true, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto want = c.want_open;
        // An undecrypted text must come back unchanged. Cases built from random bytes leave the
        // value empty and get it filled in here; the box around the empty text is left alone,
        // since it does decrypt to "".
        if (!want.decrypted && want.value.empty()) {
            want.value = c.text;
        }
        EXPECT_EQ(decrypt_secret_text(c.text), want);
        // Has to follow the decrypt call above: that failed open is what makes this store pass the
        // foreign text unchanged.
        const auto stored = encrypt_secret_text(c.text, kSecretMaxChars, "pin");
        ASSERT_TRUE(stored);
        if (c.want_stored_as_is) {
            EXPECT_EQ(*stored, *c.want_stored_as_is);
        } else {
            EXPECT_TRUE(stored->starts_with("00"));
            EXPECT_NE(*stored, c.text);
            // A text that opened was not marked as foreign, so even an already sealed one is
            // sealed once more. Opening the result once gives back the inner sealed text, not its
            // secret.
            EXPECT_EQ(decrypt_secret_text(*stored), (OpenedSecret{c.text, true, false}));
        }
    }
    // Only the case with the foreign text may report it; the empty text returns before the lookup.
    EXPECT_EQ(logs.count(log::Level::Error, "Duplicate encryption!"), 1u);
}

TEST_F(StoredSecrets, UserSecretShapedLikeASealedTextIsSealed)
{
    // Never read from a file: it did not come out of a failed open, so it is sealed.
    const Bytes random16(16, 0x5A);
    const std::string shaped = sealed_text(random16);
    // The bytes have the same shape as the foreign text in SealAndOpen. The difference is that no
    // decrypt_secret_text call on `shaped` comes first, which would have marked it.
    const auto stored = encrypt_secret_text(shaped, kSecretMaxChars, "pin");
    ASSERT_TRUE(stored);
    EXPECT_NE(*stored, shaped);
    EXPECT_EQ(decrypt_secret_text(*stored).value, shaped);
    EXPECT_EQ(logs.count("Duplicate encryption!"), 0u);
}

// The two-byte cases tell characters from bytes: 128 of them are 256 bytes and still pass, while
// one character more is refused.
TEST_F(StoredSecrets, LengthLimitCountsCharacters)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool sealed;
    };
    const Case cases[] = {
        {"128 ASCII", std::string(128, 'a'), true},
        {"129 ASCII", std::string(129, 'a'), false},
        {"128 two-byte characters", repeat("\xC3\xA9", 128), true},
        {"129 two-byte characters", repeat("\xC3\xA9", 129), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the log checks below see only what this one store wrote.
        logs.clear();
        const auto stored = encrypt_secret_text(c.text, kSecretMaxChars, "unlock_pin");
        EXPECT_EQ(stored.has_value(), c.sealed);
        if (stored) {
            EXPECT_EQ(decrypt_secret_text(*stored).value, c.text);
            EXPECT_TRUE(logs.texts().empty());
        } else {
            EXPECT_EQ(logs.texts(),
                      std::vector<std::string>{"Refusing to store unlock_pin: longer than 128 characters"});
            EXPECT_EQ(logs.records()[0].target, "qel_common::password_security");
        }
        // The secret must stay out of the log whether it was sealed or refused.
        EXPECT_FALSE(logs.mentions(c.text));
    }
}

TEST_F(StoredSecrets, TwoSealsDifferAndBothOpen)
{
    const auto a = encrypt_secret_text("same", kSecretMaxChars, "pin");
    const auto b = encrypt_secret_text("same", kSecretMaxChars, "pin");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // The 4 characters and 41 bytes of overhead make 45 bytes, which is 15 groups of three, so 60
    // base64 characters and 62 with the prefix.
    EXPECT_EQ(a->size(), 2 + 4 * ((4 + 41 + 2) / 3));
    EXPECT_EQ(decrypt_secret_text(*a).value, "same");
    EXPECT_EQ(decrypt_secret_text(*b).value, "same");
}

// `want_exact` is set where the result must be a known text: the stored one, or "" for a cleared
// secret. Elsewhere the result must differ from the stored text and open to `want_plain`. For the
// secret over the limit that is the old "pin-1", because the refused value leaves the stored one
// in place.
TEST_F(StoredSecrets, ReuseKeepsTheStoredTextOfAnUnchangedSecret)
{
    const auto stored = *encrypt_secret_text("pin-1", kSecretMaxChars, "pin");
    struct Case
    {
        const char* name;
        std::string plain;
        std::string stored;
        std::optional<std::string> want_exact;
        std::string want_plain;
    };
    const Case cases[] = {
        {"unchanged", "pin-1", stored, stored, "pin-1"},
        {"changed", "pin-2", stored, std::nullopt, "pin-2"},
        {"cleared", "", stored, "", ""},
        {"stored text was plain", "pin-1", "pin-1", std::nullopt, "pin-1"},
        {"over the limit keeps the stored text", std::string(129, 'x'), stored, stored, "pin-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = reuse_or_encrypt_secret(c.plain, c.stored, "pin");
        if (c.want_exact) {
            EXPECT_EQ(result, *c.want_exact);
        } else {
            EXPECT_NE(result, c.stored);
        }
        EXPECT_EQ(decrypt_secret_text(result).value, c.want_plain);
    }
}

TEST_F(StoredSecrets, ShortUidIsZeroPadded)
{
    platform().fail_uuid(0, "ABCDE");
    const auto stored = *encrypt_secret_text("secret", kSecretMaxChars, "pin");
    const auto box = *base64_decode(std::string_view(stored).substr(2));
    // The remaining 27 bytes are zero, as in the key that Key builds from a five-character UID.
    std::uint8_t key[32] = {'A', 'B', 'C', 'D', 'E'};
    // The overhead of 41 is 1 version byte, 24 of nonce and 16 of MAC: "secret" makes a 47-byte
    // box, which leaves 6 bytes.
    Bytes plain(box.size() - 41);
    // Fatal on failure, since `plain` holds nothing worth comparing if the box did not open.
    ASSERT_EQ(crypto_secretbox_open_easy(plain.data(), box.data() + 25, box.size() - 25, box.data() + 1, key), 0);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "secret");
    EXPECT_EQ(box[0], 1);
}

TEST_F(StoredSecrets, SealedUnderThePublicKeyOpensOnceTheUidIsBack)
{
    // With no UUID to read, the secret is sealed under the public key of the key pair.
    platform().fail_uuid_always();
    const auto stored = *encrypt_secret_text("made while unreadable", kSecretMaxChars, "pin");
    // Lets pending stores of the key pair finish, for up to 30 seconds, before the pair is read
    // back.
    ASSERT_TRUE(config::wait_for_key_pair_stores(std::chrono::seconds{30}));
    const auto pair = config::get_key_pair();
    const auto box = *base64_decode(std::string_view(stored).substr(2));
    const std::string public_key(pair.public_key.begin(), pair.public_key.end());
    std::uint8_t key[32] = {};
    std::copy_n(public_key.begin(), 32, key);
    Bytes plain(box.size() - 41);
    // Opening by hand with the first 32 bytes of the public key shows which key sealed the box,
    // without relying on the fallback in machine_key_crypt.
    EXPECT_EQ(crypto_secretbox_open_easy(plain.data(), box.data() + 25, box.size() - 25, box.data() + 1, key), 0);

    platform().fail_uuid(0);
    // The UID key is tried first and fails on this box, so success here depends on the second
    // attempt with the public key.
    EXPECT_EQ(decrypt_secret_text(stored), (OpenedSecret{"made while unreadable", true, false}));
    EXPECT_FALSE(logs.mentions("made while unreadable"));
}

TEST_F(StoredSecrets, PasswordHashStorage)
{
    const Bytes digest(32, 7);
    // The inner layer of a hash storage: the digest is only encoded here, and the "01" box around
    // it does the sealing.
    const std::string inner = "00" + base64_encode(digest.data(), digest.size());
    // Goes straight to machine_key_crypt so that malformed inner texts can be sealed as well. Such
    // boxes open, and the check has to fail on what they contain.
    const auto seal01 = [](std::string_view text) {
        const Bytes plain(text.begin(), text.end());
        const auto box = *machine_key_crypt(plain, true);
        return "01" + base64_encode(box.data(), box.size());
    };
    const std::string hash = seal01(inner);
    // The inner text is 2 + 44 = 46 characters and its box 41 + 46 = 87 bytes, which encode to 116
    // characters; the prefix makes 118.
    EXPECT_EQ(hash.size(), 118u);
    EXPECT_EQ(password_hash_from_storage(hash),
              (std::array<std::uint8_t, 32>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                            7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(decrypt_hash_storage(hash), (OpenedHash{inner, true}));
    // "abc" lacks its padding, so decoding fails before a key is tried.
    EXPECT_EQ(decrypt_hash_storage("01abc"), (OpenedHash{"01abc", false}));

    const auto legacy_sealed = *encrypt_secret_text("old plain", kSecretMaxChars, "password");
    // Twenty bytes are long enough to look sealed but do not open, which
    // check_password_hash_storage must report instead of accepting the text as a plain password.
    const std::string foreign = sealed_text(Bytes(20, 1));
    struct Case
    {
        const char* name;
        std::string password;
        std::string salt;
        std::string want_error;
        std::string want_password;
    };
    const Case cases[] = {
        {"empty", "", "", "", ""},
        {"one character", "x", "", "", "x"},
        {"legacy plain", "plain words", "", "", "plain words"},
        {"legacy sealed opens", legacy_sealed, "", "", "old plain"},
        {"sealed elsewhere", foreign, "", "Invalid permanent password encrypted hash storage", foreign},
        {"hash with salt", hash, "salt", "", hash},
        {"hash without salt", hash, "", "Permanent password hash storage requires a non-empty salt", hash},
        {"01 box of a short digest", seal01("00" + base64_encode(digest.data(), 31)), "salt",
         "Invalid permanent password encrypted hash storage", ""},
        {"01 box without the inner prefix", seal01("zz"), "salt", "Invalid permanent password encrypted hash storage",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config::Config record;
        record.password = c.password;
        record.salt = c.salt;
        const auto checked = check_password_hash_storage(record);
        EXPECT_EQ(checked ? "" : checked.error().text, c.want_error);
        // The two malformed boxes leave `want_password` empty, since their text differs on every
        // run, and skip this comparison. The case with an empty password is still compared.
        if (!c.want_password.empty() || c.password.empty()) {
            EXPECT_EQ(record.password, c.want_password);
        }
        // Reads the case's own text, because the check may have replaced the one in the record.
        // The salt plays no part here: the good hash gives its digest with or without one.
        EXPECT_EQ(password_hash_from_storage(c.password).has_value(), c.password == hash);
    }
}

TEST(Base64Strict, WholeTextMustDecode)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<std::string> want;
    };
    // The newline and the text after the padding both follow a complete encoding, so they depend
    // on base64_decode comparing the end pointer. The blank fails because no characters are set to
    // be ignored, and "-" and "_" belong to the URL variant, not to this one.
    const Case cases[] = {
        {"empty", "", ""},
        {"padded", "YWI=", "ab"},
        {"missing padding", "YWI", std::nullopt},
        {"inner blank", "YW I=", std::nullopt},
        {"trailing newline", "YWI=\n", std::nullopt},
        {"url alphabet", "-_8=", std::nullopt},
        {"text after padding", "YWI=YWI=", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = base64_decode(c.text);
        // The empty text expects an empty string, not nothing: it must decode successfully to zero
        // bytes.
        if (c.want) {
            ASSERT_TRUE(got);
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.want);
        } else {
            EXPECT_FALSE(got);
        }
    }
}

} // namespace
} // namespace qel_common::password_security
