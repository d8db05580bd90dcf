/*
 * Checks the network record against a real settings file below the test's own home. Tests write
 * raw TOML or call the setters, then compare two views: config2_load shows the file with its
 * secrets still sealed, while config2_get and the getters show the opened record in memory. Raw
 * text has to be written before the first getter or setter runs, because the record is loaded
 * once. Captured log lines show refusals and that secrets do not leak into messages.
 */
#include "config2.h"
#include "config2_toml.h"
#include "files.h"
#include "isolated_test.h"
#include "option_maps.h"
#include "password_security/secret_text.h"
#include "settings_paths.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

namespace ps = password_security;
using testing::read_file;
using testing::write_file;

// 40 bytes that no machine key opens: the "00" shape of a secret sealed elsewhere.
const std::string kForeignSealed = "00" + std::string(52, 'A') + "AAAA";

class Config2Record : public testing::IsolatedTest
{
protected:
    std::filesystem::path file() const { return config_file_path("2"); }
    void write(const std::string& text) const { write_file(file(), text); }
    // Checks the `decrypted` flag as well, because a text that cannot be opened comes back as it
    // is and could otherwise pass for the expected value.
    std::string opened(std::string_view sealed) const
    {
        const auto secret = ps::decrypt_secret_text(sealed);
        EXPECT_TRUE(secret.decrypted) << sealed;
        return secret.value;
    }
};

TEST_F(Config2Record, ReaderTable)
{
    // Ends inside the [options] table, so each case puts its own keys in front; a key appended
    // after it would become an option.
    const std::string rest = "rendezvous_server = 'rs.example.net'\nnat_type = 1\nserial = 7\n"
                             "trusted_devices = 'T'\n[options]\nlang = 'de'\n";
    Config2 full;
    full.rendezvous_server = "rs.example.net";
    full.nat_type = 1;
    full.serial = 7;
    full.trusted_devices = "T";
    full.options = {{"lang", "de"}};
    auto with = [&](std::optional<Socks5Server> socks) {
        auto record = full;
        record.socks = std::move(socks);
        return record;
    };
    struct Case
    {
        const char* name;
        std::string text;
        Config2 want;
        bool load_failed;
    };
    const Case cases[] = {
        {"socks as a table, unknown and mistyped keys",
         "socks = {proxy = 'socks5://h:1', username = 'u', x = 1, "
         "password = 2}\n" +
             rest,
         with(Socks5Server{"socks5://h:1", "u", ""}), false},
        {"socks as an array of three", "socks = ['socks5://h:1', 'u', 'p']\n" + rest,
         with(Socks5Server{"socks5://h:1", "u", "p"}), false},
        {"socks as an array of one", "socks = ['socks5://h:1']\n" + rest, with(Socks5Server{"socks5://h:1", "", ""}),
         false},
        {"socks as an empty array, a number in it", "socks = [1]\n" + rest, with(Socks5Server{}), false},
        {"socks as an array of four", "socks = ['a', 'b', 'c', 'd']\n" + rest, Config2{}, true},
        {"socks as a string", "socks = 'socks5://h:1'\n" + rest, Config2{}, true},
        {"socks as a boolean", "socks = true\n" + rest, Config2{}, true},
        {"nat_type a string, serial above 32 bits",
         "nat_type = 'x'\nserial = 4294967296\nrendezvous_server = 'rs.example.net'\ntrusted_devices = 'T'\n"
         "[options]\nlang = 'de'\n",
         [&] {
             // The string and 4294967296, which is 2^32 and does not fit the field, both read as 0
             // without spoiling the rest.
             auto record = full;
             record.nat_type = 0;
             record.serial = 0;
             return record;
         }(),
         false},
        {"one integer in options",
         "rendezvous_server = 'rs.example.net'\nnat_type = 1\nserial = 7\n"
         "trusted_devices = 'T'\n[options]\nlang = 'de'\nn = 5\n",
         [&] {
             // The integer `n` costs the valid `lang` entry too: the options map is taken whole or
             // left empty.
             auto record = full;
             record.options.clear();
             return record;
         }(),
         false},
        {"unknown keys skipped", "future = [1, 2]\n" + rest, full, false},
        {"empty file", "", Config2{}, false},
        {"a key given twice", "serial = 1\nserial = 2\n", Config2{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        write(c.text);
        EXPECT_EQ(config2_load(), c.want);
        // A rejected document logs exactly one error; a field that merely falls back to its
        // default logs none.
        EXPECT_EQ(logs.texts_at_least(log::Level::Error).size(), c.load_failed ? 1u : 0u);
    }
}

TEST_F(Config2Record, NoFileAndSerials)
{
    EXPECT_EQ(config2_get(), Config2{});
    EXPECT_EQ(get_serial(), 3);
    EXPECT_EQ(get_nat_type(), 0);
    EXPECT_EQ(get_unlock_pin(), "");
    // Reading defaults must not create the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    // Each stored value differs from the one before it, starting from 0, so every set_serial
    // really writes. The file keeps the raw number while get_serial raises it to at least 3.
    const std::pair<std::int32_t, std::int32_t> serials[] = {{4, 4}, {0, 3}, {3, 3}, {-7, 3}, {2147483647, 2147483647}};
    for (const auto& [stored, served] : serials) {
        set_serial(stored);
        EXPECT_EQ(get_serial(), served) << stored;
        EXPECT_EQ(config2_load().serial, stored);
    }
}

TEST_F(Config2Record, SecretsAreSealedOnceAndKeepTheirTexts)
{
    write("unlock_pin = '1234'\n[socks]\nproxy = 'http://h:3128'\nusername = 'u'\npassword = 'pw'\n");
    // A plain PIN works as it is and is sealed in the file at first use.
    EXPECT_EQ(get_unlock_pin(), "1234");
    const auto first = config2_load();
    EXPECT_EQ(opened(first.unlock_pin), "1234");
    EXPECT_EQ(opened(first.socks->password), "pw");
    EXPECT_EQ(config2_get().socks->password, "pw");

    // Stores that leave the secrets alone leave their texts alone.
    set_nat_type(2);
    set_serial(9);
    // The sealed texts themselves are compared; opening them would give the same secrets even
    // after a needless new sealing.
    const auto second = config2_load();
    EXPECT_EQ(second.unlock_pin, first.unlock_pin);
    EXPECT_EQ(second.socks->password, first.socks->password);
    EXPECT_EQ(second.nat_type, 2);

    // A user value that merely has the sealed shape is sealed like any other.
    auto record = config2_get();
    // Set through the record, this text is the user's plain password, so it must be sealed and
    // open to itself again.
    record.socks->password = kForeignSealed;
    EXPECT_TRUE(config2_set(record));
    const auto third = config2_load();
    EXPECT_NE(third.socks->password, kForeignSealed);
    EXPECT_EQ(opened(third.socks->password), kForeignSealed);
    EXPECT_EQ(logs.count("Duplicate encryption!"), 0u);
    EXPECT_FALSE(logs.mentions("1234"));
    EXPECT_FALSE(logs.mentions("pw"));
}

TEST_F(Config2Record, AForeignSealedPinIsKeptAsRead)
{
    write("unlock_pin = '" + kForeignSealed + "'\n");
    EXPECT_EQ(get_unlock_pin(), kForeignSealed);
    // Nothing to seal: the first use does not write.
    EXPECT_EQ(read_file(file()), "unlock_pin = '" + kForeignSealed + "'\n");
    // The PIN in memory equals the text in the file, so each store keeps that text and logs the
    // error once more: one after this change, two after the next.
    set_nat_type(1);
    EXPECT_EQ(config2_load().unlock_pin, kForeignSealed);
    EXPECT_EQ(logs.count(log::Level::Error, "Duplicate encryption!"), 1u);
    set_nat_type(2);
    EXPECT_EQ(logs.count(log::Level::Error, "Duplicate encryption!"), 2u);
}

TEST_F(Config2Record, OverLongSecretsAreRefused)
{
    set_unlock_pin("1234");
    const auto stored = config2_load().unlock_pin;
    // One character over the limit of 128.
    const std::string long_pin(129, '7');
    set_unlock_pin(long_pin);
    EXPECT_EQ(logs.count(log::Level::Error, "Refusing to store unlock_pin: longer than 128 characters"), 1u);
    EXPECT_EQ(get_unlock_pin(), "1234");
    EXPECT_EQ(config2_load().unlock_pin, stored);

    // A whole record carrying one keeps it in memory and writes what was stored.
    auto record = config2_get();
    // config2_set does not check lengths. The store refuses just the PIN and falls back to its
    // earlier sealed text, while nat_type from the same record still reaches the file.
    record.unlock_pin = long_pin;
    record.nat_type = 1;
    EXPECT_TRUE(config2_set(record));
    EXPECT_EQ(get_unlock_pin(), long_pin);
    EXPECT_EQ(config2_load().unlock_pin, stored);
    EXPECT_EQ(config2_load().nat_type, 1);
    EXPECT_FALSE(logs.mentions(long_pin));

    set_unlock_pin(std::string(128, '7'));
    EXPECT_EQ(opened(config2_load().unlock_pin), std::string(128, '7'));

    // The limit counts characters, not bytes.
    std::string accents;
    // Each round adds one character of two bytes, giving 128 characters in 256 bytes, which is
    // still accepted. The four-byte character appended further down makes 129.
    for (int i = 0; i < 128; ++i) {
        accents += "\xC3\xA9";
    }
    set_unlock_pin(accents);
    EXPECT_EQ(get_unlock_pin(), accents);
    set_unlock_pin(accents + "\xF0\x9F\x98\x80");
    EXPECT_EQ(get_unlock_pin(), accents);
    // Refused by the setter twice and once by the store of the whole record.
    EXPECT_EQ(logs.count(log::Level::Error, "Refusing to store unlock_pin: longer than 128 characters"), 3u);
}

TEST(SecretCharCount, CountsCharactersAtAnyAlignment)
{
    // Five characters of 1, 2, 3, 4 and 1 bytes, 11 bytes in all. The leads of 0, 1, 3 and 7 bytes
    // shift where the longer ones fall; seven before 19 repeats must count 7 + 95 = 102.
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    for (std::size_t repeat = 0; repeat < 20; ++repeat) {
        std::string text;
        for (std::size_t i = 0; i < repeat; ++i) {
            text += mixed;
        }
        for (const std::string& lead : {std::string(), std::string("x"), std::string("xyz"), std::string(7, 'q')}) {
            EXPECT_EQ(ps::char_count(lead + text), lead.size() + 5 * repeat) << repeat << " after " << lead.size();
        }
    }
}

TEST_F(Config2Record, SettersWriteOnlyChanges)
{
    // The record in memory already equals the defaults, so none of these four calls may write.
    EXPECT_FALSE(config2_set(Config2{}));
    set_nat_type(0);
    set_serial(0);
    set_unlock_pin("");
    EXPECT_FALSE(std::filesystem::exists(file()));

    set_nat_type(1);
    const auto written = read_file(file());
    // With the file gone, a needless store would show by creating it again.
    std::filesystem::remove(file());
    EXPECT_FALSE(config2_set(config2_get()));
    set_nat_type(1);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(written, "rendezvous_server = ''\nnat_type = 1\nserial = 0\nunlock_pin = ''\ntrusted_devices = ''\n"
                       "\n[options]\n");
}

TEST_F(Config2Record, DisabledPin)
{
    set_unlock_pin("1234");
    {
        // The block ends the writer's life before get_unlock_pin looks at the setting.
        OptionMapsWriter writer{&builtin_settings()};
        writer.set(builtin_settings(), "disable-unlock-pin", "Y");
    }
    EXPECT_EQ(get_unlock_pin(), "");
    set_unlock_pin("5678");
    // config2_get does not apply the disabled check, so it shows that the old PIN is still held
    // and that "5678" was ignored.
    EXPECT_EQ(config2_get().unlock_pin, "1234");
}

} // namespace
} // namespace qel_common::config
