/*
 * Checks the identity record against a real file in the test's home, with the network links, host
 * name and machine uid supplied by a fake platform. A typical test arranges platform and file,
 * triggers the first use, and then compares the record, the log lines and the file. The arranging
 * must come first, since loading and repair happen once; restart_process_state drops the state in
 * memory so that the next call behaves like a new process. Key pairs are stored by a detached
 * thread, so tests wait for it before they read the file.
 */
#include "config.h"

#include "config_toml.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "option_maps.h"
#include "password_security/base64.h"
#include "password_security/secret_text.h"
#include "settings_file.h"
#include "settings_paths.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;
namespace ps = password_security;

// An upper limit only: the wait ends as soon as the store threads have finished.
constexpr auto kWait = std::chrono::seconds{30};

// Computes the expected ID independently of the code under test. The remainder lies in 0 to
// 899999999, so adding 100000000 always gives nine digits with a first digit from 1 to 9.
std::string mac_id(std::uint64_t mac)
{
    return std::to_string(mac % 900000000 + 100000000);
}

// The fake's en0 address 02:42:AC:11:00:02.
const std::string kHardwareId = mac_id(0x0242AC110002ULL);

// The all-zero loopback address stands first to show that it is skipped. The en0 address is the
// number 2485377892354; its remainder 477892354 gives the ID 577892354.
const std::vector<LinkEntry> kDefaultLinks = {{"lo", {0, 0, 0, 0, 0, 0}},
                                              {"en0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}}};

// The expected record when a bad field falls back to its default: the salt beside it must survive.
Config with_salt()
{
    Config record;
    record.salt = "s";
    return record;
}

Config confirmed()
{
    Config record;
    record.key_confirmed = true;
    return record;
}

class IdentityRecord : public testing::IsolatedTest
{
protected:
    // The fake clock is set after the base set-up and has to be set again when a test restarts the
    // process state and depends on it.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(std::make_shared<testing::FakeClock>());
    }
    static fs::path file() { return config_file_path(""); }
    // Creates the settings directory first, because a fresh home need not have one. Existing
    // content is replaced.
    static void write_file(const std::string& text)
    {
        fs::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }
    // A missing file reads as "", which file_document parses as an empty table.
    static std::string file_text()
    {
        std::ifstream in(file());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static toml::table file_document() { return toml::parse(file_text()); }
    // Needed again after each restart of the process state, before the first use that should see
    // it.
    static void allow_hostname_id()
    {
        OptionMapsWriter writer{&builtin_settings()};
        writer.set(builtin_settings(), "allow-hostname-as-id", "Y");
    }
    // A "00" text sealed under a key this machine does not have.
    static std::string sealed_elsewhere(std::string_view plain)
    {
        std::uint8_t key[32] = {9};
        std::uint8_t nonce[24] = {};
        // secretbox output is 16 bytes longer than the plain text, for the authentication tag. Key
        // and nonce are fixed, so the same input gives the same text in each run.
        ps::Bytes box(plain.size() + 16);
        crypto_secretbox_easy(box.data(), reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), nonce,
                              key);
        return "00" + ps::base64_encode(box.data(), box.size());
    }
};

// Calls the reader on parsed text without touching the file. A key pair is taken whole or not at
// all: one byte of 300 drops both arrays. In the same way one flag that is not a boolean empties
// the map of flags, while key_confirmed beside it is kept.
TEST_F(IdentityRecord, ReaderIsLenientFieldByField)
{
    struct Case
    {
        const char* name;
        std::string text;
        Config want;
    };
    const Case cases[] = {
        {"every field",
         "id = '1'\nenc_id = 'e'\npassword = 'p'\nsalt = 's'\nkey_pair = [[1, 2], [3]]\n"
         "key_confirmed = true\n[keys_confirmed]\nk = true\n",
         Config{"1", "e", "p", "s", {{1, 2}, {3}}, true, {{"k", true}}}},
        {"byte out of range", "key_pair = [[300], [1]]\nsalt = 's'\n", with_salt()},
        {"negative byte", "key_pair = [[-1], [1]]\nsalt = 's'\n", with_salt()},
        {"one array only", "key_pair = [[1]]\nsalt = 's'\n", with_salt()},
        {"three arrays", "key_pair = [[1], [2], [3]]\nsalt = 's'\n", with_salt()},
        {"a string", "key_pair = 'ab'\nsalt = 's'\n", with_salt()},
        {"an element that is no array", "key_pair = [1, [2]]\nsalt = 's'\n", with_salt()},
        {"empty arrays", "key_pair = [[], []]\n", Config{}},
        {"one non-boolean flag", "key_confirmed = true\n[keys_confirmed]\na = true\nb = 1\n", confirmed()},
        {"flags not a table", "keys_confirmed = true\nsalt = 's'\n", with_salt()},
        {"texts of another type", "id = 5\nenc_id = true\npassword = [1]\nsalt = 's'\n", with_salt()},
        {"flag of another type", "key_confirmed = 'true'\nsalt = 's'\n", with_salt()},
        {"unknown keys skipped", "other = 1\n[more]\nx = 'y'\n", Config{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so nothing read earlier can hide a field that was not set.
        Config got;
        EXPECT_TRUE(read_config(toml::parse(c.text), got));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(IdentityRecord, NoFileMakesAHardwareIdAndStoresIt)
{
    EXPECT_EQ(get_id(), kHardwareId);
    EXPECT_EQ(logs.count(log::Level::Warn, "ID is invalid, generating new one"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Generated id " + kHardwareId), 1u);
    const auto document = file_document();
    // The file carries the ID only in sealed form, under `enc_id`.
    EXPECT_FALSE(document.contains("id"));
    EXPECT_EQ(ps::decrypt_secret_text(document["enc_id"].value_or(std::string())).value, kHardwareId);
    // The fallback "x" makes a missing key fail the check; the key must be there with an empty
    // text.
    EXPECT_EQ(document["password"].value_or(std::string("x")), "");
    EXPECT_EQ(document["salt"].value_or(std::string("x")), "");
    EXPECT_EQ(document["key_confirmed"].value_or(true), false);
    struct stat status
    {};
    ASSERT_EQ(stat(file().c_str(), &status), 0);
    // Only the owner may read or write the file, since it holds the secrets.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The same machine without a file gets the same ID again.
    fs::remove(file());
    restart_process_state();
    EXPECT_EQ(config_get().id, kHardwareId);
}

TEST_F(IdentityRecord, FirstUseRepairs)
{
    // Seals under the key of the running test, so the load can open it, in contrast to
    // sealed_elsewhere.
    const auto own_sealed = [](std::string_view id) { return *ps::encrypt_secret_text(id, 128, "id"); };
    struct Case
    {
        const char* name;
        // A function, because the text must be made inside the loop, after the restart and the
        // platform set-up for that case.
        std::function<std::string()> file;
        // Runs after the defaults are restored and before the first use; null where the defaults
        // will do.
        std::function<void(testing::FakePlatform&)> arrange;
        std::string want_id;
        std::vector<std::string> want_lines;
        // Whether the repair must write. An ID that opens from `enc_id` needs no store, whereas
        // one found under the old `id` key does, even though its value is unchanged.
        bool want_stored;
    };
    const Case cases[] = {
        {"own sealed ID",
         [&] { return "enc_id = '" + own_sealed("222333444") + "'\n"; },
         nullptr,
         "222333444",
         {},
         false},
        {"legacy plain ID", [] { return std::string("id = '123456789'\n"); }, nullptr, "123456789", {}, true},
        {"legacy sealed ID",
         [&] { return "id = '" + own_sealed("555666777") + "'\n"; },
         nullptr,
         "555666777",
         {},
         true},
        {"ID sealed on another machine",
         [&] { return "enc_id = '" + sealed_elsewhere("987654321") + "'\n"; },
         nullptr,
         kHardwareId,
         {"ID is invalid, generating new one", "Generated id " + kHardwareId},
         true},
        {"no MAC address",
         [] { return std::string(); },
         [](testing::FakePlatform& fake) {
             // Only a zero address is left, so no ID can be made: the failure is logged three
             // times, the ID stays empty and no file appears.
             fake.set_link_entries(std::vector<LinkEntry>{{"lo", {0, 0, 0, 0, 0, 0}}});
         },
         "",
         {"ID is invalid, generating new one", "Failed to generate new id", "Failed to generate new id",
          "Failed to generate new id"},
         false},
        {"interface list unreadable",
         [] { return std::string(); },
         [](testing::FakePlatform& fake) { fake.set_link_entries(make_error(ErrorKind::Other, "no list")); },
         "",
         {"ID is invalid, generating new one", "Failed to generate new id", "Failed to generate new id",
          "Failed to generate new id"},
         false},
        {"host name as ID",
         [] { return std::string(); },
         [](testing::FakePlatform& fake) {
             allow_hostname_id();
             fake.set_host_name(std::string("my mac"));
         },
         "my-mac",
         {"ID is invalid, generating new one"},
         true},
        {"host name unreadable",
         [] { return std::string(); },
         [](testing::FakePlatform& fake) {
             allow_hostname_id();
             // With the host name failing, the ID comes from the MAC address after all, and the
             // log says so.
             fake.set_host_name(make_error(ErrorKind::Other, "no name"));
         },
         kHardwareId,
         {"ID is invalid, generating new one", "Failed to get hostname, \"no name\", fallback to auto id",
          "Generated id " + kHardwareId},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        set_clock(std::make_shared<testing::FakeClock>());
        // Removes what the case before stored; the next two lines undo what it changed on the
        // platform.
        fs::remove_all(home() / "Library");
        platform().set_link_entries(kDefaultLinks);
        platform().set_host_name(std::string("test-host"));
        if (c.arrange) {
            c.arrange(platform());
        }
        const auto text = c.file();
        if (!text.empty()) {
            write_file(text);
        }
        // Drops lines logged while arranging, such as those from sealing the text, so the
        // comparison below sees the first use alone.
        logs.clear();
        EXPECT_EQ(config_get().id, c.want_id);
        EXPECT_EQ(logs.texts_at_least(log::Level::Info), c.want_lines);
        if (c.want_stored) {
            const auto document = file_document();
            EXPECT_FALSE(document.contains("id"));
            EXPECT_EQ(ps::decrypt_secret_text(document["enc_id"].value_or(std::string())).value, c.want_id);
        } else if (text.empty()) {
            // No store expected: either there is still no file, or the file written above is
            // unchanged to the byte.
            EXPECT_FALSE(fs::exists(file()));
        } else {
            EXPECT_EQ(file_text(), text);
        }
    }
}

// First use accepts an ID such as "my-mac", and config_get returns it as it is. get_id is
// stricter: it replaces whatever is not nine digits with a first digit above 0, and stores the
// replacement.
TEST_F(IdentityRecord, GetIdReplacesAnInvalidId)
{
    struct Case
    {
        const char* name;
        std::string stored_id;
        bool host_name_ids;
        // Else a random ID: the host name gives no valid one.
        bool want_hardware_id;
    };
    const Case cases[] = {
        {"host-name ID", "my-mac", true, false},
        {"leading zero", "012345678", false, true},
        {"ten digits", "1234567890", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        fs::remove_all(home() / "Library");
        if (c.host_name_ids) {
            allow_hostname_id();
            // This host name yields "my-mac" again, which is not valid, so get_id has to fall back
            // to a random number. The other cases get the ID from the MAC address.
            platform().set_host_name(std::string("my mac"));
        }
        write_file("enc_id = '" + *ps::encrypt_secret_text(c.stored_id, 128, "id") + "'\n");
        // Both kinds of confirmation are set beforehand, so that the checks below can show that a
        // replaced ID clears them.
        set_key_confirmed(true);
        {
            auto record = config_get();
            record.keys_confirmed["k"] = true;
            EXPECT_TRUE(config_set(record));
        }
        logs.clear();
        const auto id = get_id();
        EXPECT_TRUE(is_valid_id(id)) << id;
        EXPECT_EQ(id == kHardwareId, c.want_hardware_id);
        EXPECT_EQ(logs.count(log::Level::Info, "id " + c.stored_id + " is not nine digits, replaced by " + id), 1u);
        EXPECT_FALSE(get_key_confirmed());
        EXPECT_TRUE(config_get().keys_confirmed.empty());
        // A second call returns the same ID, so a random one is not drawn anew; after the restart
        // it must come from the file.
        EXPECT_EQ(get_id(), id);
        restart_process_state();
        EXPECT_EQ(config_get().id, id);
    }
}

// A host name that happens to be a valid ID passes both steps: the first use takes it, and get_id
// finds nothing to replace.
TEST_F(IdentityRecord, NineDigitHostNameIsKept)
{
    allow_hostname_id();
    platform().set_host_name(std::string("234567891"));
    EXPECT_EQ(get_id(), "234567891");
    EXPECT_EQ(logs.count(log::Level::Warn, "ID is invalid, generating new one"), 1u);
}

TEST_F(IdentityRecord, EmptyIdIsReplacedWithoutResettingTheKeyFlag)
{
    // Without links the first use cannot make an ID and leaves it empty. The setter below triggers
    // that first use, so its warnings are gone once the log is cleared.
    platform().set_link_entries(std::vector<LinkEntry>{});
    set_key_confirmed(true);
    logs.clear();
    const auto id = get_id();
    EXPECT_TRUE(is_valid_id(id));
    // Unlike an invalid ID, an empty one is replaced without clearing the flag and without a line
    // at Info or above.
    EXPECT_TRUE(get_key_confirmed());
    EXPECT_TRUE(logs.texts_at_least(log::Level::Info).empty());
}

TEST_F(IdentityRecord, ValidIds)
{
    struct Case
    {
        const char* id;
        bool valid;
    };
    // The last ID starts with a full-width digit: nine characters but 11 bytes, and not all of
    // them ASCII.
    const Case cases[] = {{"123456789", true},   {"999999999", true},  {"012345678", false}, {"12345678", false},
                          {"1234567890", false}, {"12345678a", false}, {"", false},          {"１23456789", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_valid_id(c.id), c.valid);
    }
    // Random output is sampled 200 times, as a single draw could miss a wrong range or a leading
    // zero.
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(is_valid_id(random_numeric_id()));
    }
}

TEST_F(IdentityRecord, NumericIdFromTheFirstNonZeroMac)
{
    // Zero and empty addresses are passed over. en1 then wins by its place in the list, although
    // en0 has a usable address as well.
    platform().set_link_entries(std::vector<LinkEntry>{{"lo", {0, 0, 0, 0, 0, 0}},
                                                       {"tun0", {}},
                                                       {"en1", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                                                       {"en0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}}});
    // 2^48 - 1 = 281474976710655, which is 876710655 modulo 900000000.
    EXPECT_EQ(generate_numeric_id(), std::optional<std::string>("976710655"));
    // The smallest usable address maps just above the lower end of the range: 1 + 100000000.
    platform().set_link_entries(std::vector<LinkEntry>{{"en0", {0, 0, 0, 0, 0, 1}}});
    EXPECT_EQ(generate_numeric_id(), std::optional<std::string>("100000001"));
}

TEST_F(IdentityRecord, StoresKeepTheSealedTextsOfUnchangedSecrets)
{
    const auto id = get_id();
    const auto first = file_document()["enc_id"].value_or(std::string());
    // Two real changes, hence two stores, after which the sealed ID must still be the same text
    // and not merely open to the same ID.
    set_key_confirmed(true);
    set_key_confirmed(false);
    EXPECT_EQ(file_document()["enc_id"].value_or(std::string()), first);

    auto record = config_get();
    // The record holds the password as plain text here; sealing it is the store's work.
    record.password = "plain password";
    EXPECT_TRUE(config_set(record));
    const auto sealed = file_document()["password"].value_or(std::string());
    EXPECT_TRUE(sealed.starts_with("00"));
    EXPECT_EQ(ps::decrypt_secret_text(sealed).value, "plain password");
    set_key_confirmed(true);
    // A store caused by another field must reuse the sealed password from the store before.
    EXPECT_EQ(file_document()["password"].value_or(std::string()), sealed);
    EXPECT_FALSE(logs.mentions("plain password"));
    EXPECT_EQ(config_get().id, id);
}

TEST_F(IdentityRecord, SettersWriteOnlyOnChange)
{
    (void)get_id();
    auto record = config_get();
    record.keys_confirmed["k"] = true;
    EXPECT_TRUE(config_set(record));
    // With the file removed, a store by one of the calls below would show by creating it again.
    fs::remove(file());
    EXPECT_FALSE(config_set(record));
    set_key_confirmed(false);
    set_id(record.id);
    EXPECT_FALSE(fs::exists(file()));
    // Setting the flag to the value it already has must leave the per-key confirmations alone too.
    EXPECT_EQ(config_get().keys_confirmed.size(), 1u);
}

TEST_F(IdentityRecord, OverLongIdIsRefused)
{
    const auto id = get_id();
    logs.clear();
    // One character over the limit. The refusal must log this one line and keep the old ID.
    set_id(std::string(129, '7'));
    EXPECT_EQ(config_get().id, id);
    EXPECT_EQ(logs.texts_at_least(log::Level::Info),
              std::vector<std::string>{"Refusing to store id: longer than 128 characters"});
    // set_id checks the length alone, so 128 digits are stored although get_id would not accept
    // them; config_get shows the raw value.
    set_id(std::string(128, '7'));
    EXPECT_EQ(config_get().id, std::string(128, '7'));
}

TEST_F(IdentityRecord, InvalidPasswordStorageIsClearedAtTheNextStore)
{
    // The ID opens normally, so the first use has nothing to repair and does not write. The
    // password storage cannot be opened here, which is only logged at that point.
    write_file("enc_id = '" + *ps::encrypt_secret_text("123456789", 128, "id") + "'\npassword = '" +
               sealed_elsewhere("other machine") + "'\nsalt = 'salt'\n");
    EXPECT_EQ(config_get().id, "123456789");
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to validate or decrypt permanent password storage: Invalid "
                                            "permanent password encrypted hash storage"),
              1u);
    // This change causes the first store, which empties the password and the salt together, since
    // neither is of use without the other.
    set_key_confirmed(true);
    EXPECT_EQ(logs.count(log::Level::Error, "Clearing invalid permanent password storage before storing config: "
                                            "Invalid permanent password encrypted hash storage"),
              1u);
    EXPECT_EQ(file_document()["password"].value_or(std::string("x")), "");
    EXPECT_EQ(file_document()["salt"].value_or(std::string("x")), "");
}

TEST_F(IdentityRecord, StoreFailureHasTwoBlanks)
{
    (void)get_id();
    fs::remove(file());
    // A directory with something in it stands at the file's path, so the settings file cannot be
    // put in place.
    fs::create_directories(file() / "in-the-way");
    logs.clear();
    set_key_confirmed(true);
    EXPECT_EQ(logs.texts_at_least(log::Level::Info),
              std::vector<std::string>{"Failed to store  config: Failed to write configuration file"});
    // The change stays in memory although it did not reach the file.
    EXPECT_TRUE(get_key_confirmed());
}

// Adds nothing to the fixture; it groups the tests that start store threads, which need
// wait_for_key_pair_stores before the file is looked at.
class KeyPairStore : public IdentityRecord
{};

TEST_F(KeyPairStore, FirstPairIsMadeCachedAndStored)
{
    const auto pair = get_key_pair();
    EXPECT_EQ(pair.secret_key.size(), 64u);
    EXPECT_EQ(pair.public_key.size(), 32u);
    // libsodium's layout: the secret key ends with the public key.
    EXPECT_TRUE(std::equal(pair.public_key.begin(), pair.public_key.end(), pair.secret_key.begin() + 32));
    EXPECT_EQ(logs.count(log::Level::Info, "Generated new keypair for id: "), 1u);
    // get_key_pair returns before the pair is in the record or the file; both are reliable only
    // after this wait.
    ASSERT_TRUE(wait_for_key_pair_stores(kWait));
    EXPECT_EQ(config_load().key_pair, pair);
    EXPECT_EQ(config_get().key_pair, pair);
    // Served without making another pair, which the unchanged count of log lines below confirms.
    EXPECT_EQ(get_key_pair(), pair);
    EXPECT_EQ(logs.count(log::Level::Info, "Generated new keypair for id: "), 1u);
    // A new process reads it from the file.
    restart_process_state();
    EXPECT_EQ(get_key_pair(), pair);
}

TEST_F(KeyPairStore, NewPairFromSyncEmptiesTheCache)
{
    const auto old_pair = get_key_pair();
    // Lets the old pair reach the record first; otherwise its store thread could still be running
    // when the new pair is set.
    ASSERT_TRUE(wait_for_key_pair_stores(kWait));
    auto record = config_get();
    // Recognisable filler with the right lengths of 64 and 32 bytes; it is stored and compared,
    // not used for signing.
    record.key_pair = KeyPair{std::vector<std::uint8_t>(64, 1), std::vector<std::uint8_t>(32, 2)};
    logs.clear();
    EXPECT_TRUE(config_set(record));
    EXPECT_EQ(logs.count(log::Level::Info, "key pair cache invalidated"), 1u);
    EXPECT_EQ(get_key_pair(), record.key_pair);
    EXPECT_NE(get_key_pair(), old_pair);

    // Another change with the same pair leaves the cache alone.
    logs.clear();
    // Flipping the flag guarantees a real change, so config_set stores while the pair stays the
    // same.
    record.key_confirmed = !record.key_confirmed;
    EXPECT_TRUE(config_set(record));
    EXPECT_EQ(logs.count("key pair cache invalidated"), 0u);
}

// Mixes ID changes, key-pair requests, flag changes and reads on 8 threads while the machine uid
// cannot be read. Stores then need the key pair as the fallback for the machine key, so the
// record's lock and the cache's lock are used together, and a wrong lock order could hang the
// test.
TEST_F(KeyPairStore, StressWithTheUidFailing)
{
    platform().fail_uuid_always();
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                // Adding the thread number shifts the sequence, so neighbouring threads do
                // different things in the same round.
                switch ((t + i) % 4) {
                case 0:
                    // Each thread has its own block of a thousand: thread 7 in round 21 sets
                    // 100007021. These IDs have nine digits, so get_id has no reason to replace
                    // them.
                    set_id(std::to_string(100000000 + t * 1000 + i));
                    break;
                case 1:
                    (void)get_key_pair();
                    break;
                case 2:
                    set_key_confirmed(i % 2 == 0);
                    break;
                default:
                    (void)config_get();
                    (void)get_id();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(wait_for_key_pair_stores(kWait));
    const auto pair = get_key_pair();
    EXPECT_EQ(pair.public_key.size(), 32u);
    // After all store threads have ended, the file must hold the very pair that callers are given.
    EXPECT_EQ(config_load().key_pair, pair);
    // The threads perform 200 operations, so a limit of 30 shows that the uid failure is not
    // logged by each of them.
    EXPECT_LE(
        logs.count(log::Level::Error, "Failed to get machine uid: " + std::string(testing::FakePlatform::kUuidError)),
        30u);
}

} // namespace
} // namespace qel_common::config
