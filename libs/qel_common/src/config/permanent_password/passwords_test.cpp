/*
 * Exercises the password functions against an isolated config, checking results, saved records and
 * log lines together. The fixture writes options and presets, builds sealed storage by hand and
 * fills the trusted-device list, so a test can start from states the public setters would not
 * produce. Several tests are sequences in which a step relies on what the previous one stored, so
 * their order must be kept.
 */
#include "clock.h"
#include "config/config.h"
#include "config/config2.h"
#include "config/option_maps.h"
#include "config/settings_paths.h"
#include "config/trusted_devices.h"
#include "files.h"
#include "isolated_test.h"
#include "password_security/base64.h"
#include "password_security/secret_text.h"
#include "passwords.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

namespace ps = password_security;

// The alphabets, written out: digits 2 to 9 and the lower-case letters without "l" and "o"; the
// numeric one-time passwords' digits.
constexpr std::string_view kAlphabet = "23456789abcdefghijkmnpqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";

class Passwords : public testing::IsolatedTest
{
protected:
    static void put(OptionMap& map, const std::string& key, const std::string& value)
    {
        OptionMapsWriter writer{&map};
        writer.set(map, key, value);
    }
    // Uses the same digest function as the code under test, so it shows only that the forms agree;
    // the Digest test pins the function itself to a fixed value.
    static std::string hashed_preset(const std::string& password, const std::string& salt)
    {
        const auto digest = password_salt_digest(password, salt);
        return "00" + ps::base64_encode(digest.data(), digest.size());
    }
    // Both keys are written each time, so an empty value replaces what an earlier case left
    // behind.
    static void preset(const std::string& password, const std::string& salt)
    {
        put(preset_password_settings(), "password", password);
        put(preset_password_settings(), "salt", salt);
    }
    // Seals any inner text, which lets a test make a box that opens but holds no hash. It relies
    // on sealing to succeed, since the result is dereferenced unchecked.
    static std::string sealed_01(const std::string& inner)
    {
        const auto box = ps::machine_key_crypt(ps::Bytes(inner.begin(), inner.end()), true);
        return "01" + ps::base64_encode(box->data(), box->size());
    }
    std::string identity_file() const { return testing::read_file(config_file_path("")); }
    static void trust_one()
    {
        store_trusted_devices({{{1}, system_now_millis(), "123456789", "n", "p"}});
        // Proves the list was filled, so that finding it empty later means the password change
        // emptied it. A failure here leaves only this helper, not the calling test.
        ASSERT_EQ(load_trusted_devices().size(), 1u);
    }
};

// The expected text pins the order of the input, password first and then salt, with nothing
// between them.
TEST_F(Passwords, Digest)
{
    const auto digest = password_salt_digest("pw", "salt");
    EXPECT_EQ(ps::base64_encode(digest.data(), digest.size()), "/lAC46G6SKmC98Mf7HIGXRtFFUfOIpCnZrpHe/7DIYI=");
}

TEST_F(Passwords, HashStorage)
{
    ASSERT_TRUE(set_permanent_password_storage("correct horse"));
    const auto [storage, salt] = get_permanent_password_storage_and_salt();
    EXPECT_EQ(storage.size(), 118u);
    EXPECT_EQ(storage.substr(0, 2), "01");
    ASSERT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of(kAlphabet), std::string::npos);
    const auto inside = ps::password_hash_from_storage(storage);
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, password_salt_digest("correct horse", salt));
    // The saved record must hold the same text as the one in memory.
    EXPECT_EQ(config_load().password, storage);

    // Again: the salt stays, the seal is fresh and stored.
    ASSERT_TRUE(set_permanent_password_storage("correct horse"));
    const auto [again, same_salt] = get_permanent_password_storage_and_salt();
    EXPECT_EQ(same_salt, salt);
    // The seals differ although password and salt are equal, so the shortcut for unchanged storage
    // does not apply and the new text has to reach the file.
    EXPECT_NE(again, storage);
    EXPECT_EQ(config_load().password, again);
    EXPECT_TRUE(is_permanent_password_set());
    // Neither the password nor the salt may show up in a log line.
    EXPECT_FALSE(logs.mentions("correct horse"));
    EXPECT_FALSE(logs.mentions(salt));
}

TEST_F(Passwords, RemovalAndTrustedDevices)
{
    // Called before the file is read, so that anything it saves is already in the text being
    // compared.
    get_id();
    const auto before = identity_file();
    // Removing a password that was never set succeeds and leaves the file as it was, byte for
    // byte.
    EXPECT_TRUE(set_permanent_password_storage(""));
    EXPECT_EQ(identity_file(), before);

    trust_one();
    ASSERT_TRUE(set_permanent_password_storage("one"));
    EXPECT_TRUE(load_trusted_devices().empty());
    // The first change emptied the list, so it is filled again to show that a removal empties it
    // too.
    trust_one();
    ASSERT_TRUE(set_permanent_password_storage(""));
    EXPECT_EQ(get_permanent_password_storage_and_salt().first, "");
    EXPECT_EQ(config_load().password, "");
    EXPECT_TRUE(load_trusted_devices().empty());
    EXPECT_FALSE(is_permanent_password_set());
}

// Runs the same steps with a plain and a salted preset, since matches_preset handles them on
// different paths.
TEST_F(Passwords, PresetPasswords)
{
    struct Case
    {
        const char* name;
        std::string preset;
        std::string salt;
    };
    const Case cases[] = {
        {"plain preset", "preset-pw", ""},
        {"hashed preset", hashed_preset("preset-pw", "pepper"), "pepper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        preset(c.preset, c.salt);
        EXPECT_TRUE(uses_preset_password());
        // While nothing is stored, the preset itself changes nothing.
        EXPECT_TRUE(set_permanent_password_storage("preset-pw"));
        EXPECT_EQ(get_permanent_password_storage_and_salt().first, "");
        // Another password is stored; then the preset is stored like any other.
        EXPECT_TRUE(set_permanent_password_storage("mine"));
        const auto mine = get_permanent_password_storage_and_salt().first;
        EXPECT_EQ(mine.size(), 118u);
        // Any stored password puts the preset out of force, even though the preset is still
        // configured.
        EXPECT_FALSE(uses_preset_password());
        EXPECT_TRUE(set_permanent_password_storage("preset-pw"));
        const auto [stored, salt] = get_permanent_password_storage_and_salt();
        // The stored digest uses the config's own salt, not the salt of the preset.
        EXPECT_EQ(*ps::password_hash_from_storage(stored), password_salt_digest("preset-pw", salt));
        // Leaves nothing stored, as the next case expects the preset to be in force from the
        // start.
        ASSERT_TRUE(set_permanent_password_storage(""));
    }
}

// Nothing is stored in this test, so is_permanent_password_set depends on the preset alone and
// both functions must agree. The 31-byte case has the same 46-character length as a right digest,
// so only the decoded size can refuse it.
TEST_F(Passwords, IsPermanentPasswordSet)
{
    const auto digest = hashed_preset("x", "s");
    struct Case
    {
        const char* name;
        std::string preset;
        std::string preset_salt;
        bool want;
    };
    const Case cases[] = {
        {"nothing", "", "", false},
        {"plain preset", "p", "", true},
        {"salted preset of the right form", digest, "s", true},
        {"salted preset that is no digest", "plain", "s", false},
        {"salted preset of 31 bytes", "00" + ps::base64_encode(std::string(31, 'a')), "s", false},
        {"a salt without a preset", "", "s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preset(c.preset, c.preset_salt);
        EXPECT_EQ(is_permanent_password_set(), c.want);
        EXPECT_EQ(is_preset_password_valid(), c.want);
    }
}

// Each case gives the verdict and the one error line expected, or null where nothing may be
// logged. A hash without its salt is refused silently; the two sealed texts that cannot be used
// are refused with a line each. The "01" text that does not open shows the fall-through to a plain
// password, which is accepted.
TEST_F(Passwords, StorageValidity)
{
    const auto hash = sealed_01("00" + ps::base64_encode(std::string(32, 'd')));
    struct Case
    {
        const char* name;
        std::string storage;
        bool salt_present;
        bool want;
        const char* line;
    };
    const Case cases[] = {
        {"empty", "", true, false, nullptr},
        {"hash with salt", hash, true, true, nullptr},
        {"hash without salt", hash, false, false, nullptr},
        {"one character", "x", false, true, nullptr},
        {"legacy plain", "hunter2", false, true, nullptr},
        {"legacy sealed", *ps::encrypt_secret_text("hunter2", 128, "password"), false, true, nullptr},
        {"01 that opens to no hash", sealed_01("not a hash"), true, false,
         "Permanent password storage looks current but cannot be decoded as a hash"},
        {"01 that does not open is a plain password", "01" + std::string(60, 'A'), true, true, nullptr},
        {"00 sealed elsewhere", "00" + std::string(56, 'A'), true, false,
         "Permanent password storage looks encrypted but cannot be decrypted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, an error from an earlier case would be counted against the next one.
        logs.clear();
        EXPECT_EQ(is_valid_password_storage(c.storage, c.salt_present), c.want);
        const auto lines = logs.texts_at_least(log::Level::Error);
        if (c.line) {
            // The count has to hold before the first line is read.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// Walks one config through the four situations set_salt_checked tells apart; each step starts from
// the salt the one before left behind.
TEST_F(Passwords, Salts)
{
    // No password: any salt is taken.
    set_salt_checked("first");
    EXPECT_EQ(salt_or_generate(), "first");

    // A hash with no salt: accepted with the warning.
    auto record = config_get();
    record.password = sealed_01("00" + ps::base64_encode(std::string(32, 'd')));
    record.salt = "";
    // config_set puts the record in place directly, since set_permanent_password_storage would
    // have made a salt along with the hash.
    config_set(record);
    // The hash decodes, but it cannot be checked without a salt. Adding one below makes the
    // password count as set.
    EXPECT_FALSE(is_permanent_password_set());
    set_salt_checked("second");
    EXPECT_EQ(logs.count(log::Level::Warn, "Salt is empty but permanent password is hashed and salt is empty"), 1u);
    EXPECT_EQ(config_load().salt, "second");
    EXPECT_TRUE(is_permanent_password_set());

    // A hash with a salt: refused.
    set_salt_checked("third");
    EXPECT_EQ(logs.count(log::Level::Error, "Refusing to set salt because permanent password is hashed"), 1u);
    // The refused salt must not have replaced the stored one.
    EXPECT_EQ(salt_or_generate(), "second");

    // A legacy plain password is not hashed: the salt changes.
    record = config_get();
    record.password = "p";
    config_set(record);
    set_salt_checked("fourth");
    EXPECT_EQ(config_get().salt, "fourth");
}

TEST_F(Passwords, GeneratedSaltIsStored)
{
    const auto salt = salt_or_generate();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of(kAlphabet), std::string::npos);
    EXPECT_EQ(config_load().salt, salt);
    // A second call returns the stored salt instead of making another.
    EXPECT_EQ(salt_or_generate(), salt);
}

// The options match by exact text, so "7" and "08" fall back to 6 characters and a lower-case "y"
// does not select digits.
TEST_F(Passwords, TemporaryPasswords)
{
    struct Case
    {
        const char* length_option;
        const char* numeric_option;
        std::size_t length;
        std::string_view alphabet;
    };
    const Case cases[] = {
        {"10", "", 10, kAlphabet}, {"8", "", 8, kAlphabet}, {"7", "", 6, kAlphabet},
        {"08", "", 6, kAlphabet},  {"", "Y", 6, kDigits},   {"10", "y", 10, kAlphabet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.length_option) + "/" + c.numeric_option);
        put(default_settings(), "temporary-password-length", c.length_option);
        put(default_settings(), "allow-numeric-one-time-password", c.numeric_option);
        // Repeated draws make it likely that a character from the wrong alphabet would show up.
        for (int i = 0; i < 20; ++i) {
            const auto password = generate_temporary_password();
            EXPECT_EQ(password.size(), c.length);
            EXPECT_EQ(password.find_first_not_of(c.alphabet), std::string::npos) << password;
        }
    }
    // The first read after the loop creates the password, so it is made with the options of the
    // last case; later reads return the same one.
    const auto current = temporary_password();
    EXPECT_EQ(temporary_password(), current);
    update_temporary_password();
    const auto renewed = temporary_password();
    // Ten again, because the length option of the last case is still set.
    EXPECT_EQ(renewed.size(), 10u);
    EXPECT_FALSE(logs.mentions(current));
    EXPECT_FALSE(logs.mentions(renewed));
    EXPECT_EQ(testing::read_file(config_file_path("")).find(renewed), std::string::npos);
    // Every character of the alphabet turns up: the draw covers it.
    const auto many = random_chars(2000, kAlphabet);
    // In 2000 draws each of the 32 characters is expected about 62 times. The chance that any one
    // is missing is below 1 in 10^26, so a failure points to the draw and not to bad luck.
    for (const char c : kAlphabet) {
        EXPECT_NE(many.find(c), std::string::npos) << c;
    }
}

// The first case allows hiding; the others each change a single option from it, so each of the
// three conditions is shown to be needed.
TEST_F(Passwords, HideCmAllowed)
{
    struct Case
    {
        const char* approve;
        const char* verification;
        const char* allow;
        bool want;
    };
    const Case cases[] = {
        {"password", "use-permanent-password", "Y", true}, {"password", "use-temporary-password", "Y", false},
        {"click", "use-permanent-password", "Y", false},   {"password", "use-permanent-password", "y", false},
        {"password", "use-permanent-password", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.approve) + "/" + c.verification + "/" + c.allow);
        put(default_settings(), "approve-mode", c.approve);
        put(default_settings(), "verification-method", c.verification);
        put(default_settings(), "allow-hide-cm", c.allow);
        EXPECT_EQ(hide_cm_allowed(), c.want);
    }
}

TEST_F(Passwords, ChangeDisabled)
{
    put(builtin_settings(), "disable-change-permanent-password", "Y");
    EXPECT_FALSE(set_permanent_password_storage("pw"));
    // The switch is tested before the password is looked at, so a removal is refused as well.
    EXPECT_FALSE(set_permanent_password_storage(""));
    EXPECT_EQ(get_permanent_password_storage_and_salt().first, "");
}

} // namespace
} // namespace qel_common::config
