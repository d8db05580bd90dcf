/*
 * Runs the settings load and store against real files in an isolated home and checks the resulting
 * bytes, modes, directory entries and log lines. The store tests put obstacles in the way, such as
 * a planted link, a hostile umask or a directory at the target, and expect either a complete file
 * or one logged failure without leftovers. The last two tests cover the TOML emitter alone: its
 * exact layout, and that the parser reads back what it wrote.
 */
#include "settings_file.h"

#include "config.h"
#include "config_toml.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "settings_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;

// The helpers handle files as raw bytes, modes and names, so the expectations do not depend on the
// code under test.
class SettingsStore : public testing::IsolatedTest
{
protected:
    static void write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before the load that follows. Binary mode keeps them as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned mode_of(const fs::path& path)
    {
        // The word struct is needed because stat is also the name of the function called below.
        struct stat status
        {};
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        // The mask keeps the set-id and sticky bits as well, so a stray one would fail the
        // comparison.
        return status.st_mode & 07777;
    }
    static std::vector<std::string> names_in(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order; sorting makes the result comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Emitted as the single line enc_id = 'x', which the store tests compare byte for byte.
    static TomlTable small_document()
    {
        TomlTable document;
        document.add("enc_id", "x");
        return document;
    }
};

TEST_F(SettingsStore, LoadOutcomes)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool want_confirmed;
        // Empty means that the load must log nothing at all.
        std::string want_error;
    };
    // Several refused documents begin with a valid key_confirmed = true and still expect false: a
    // refused file gives the defaults, not the part that could be read. Repeated keys and tables
    // count as bad TOML.
    const Case cases[] = {
        {"plain", "key_confirmed = true\n", true, ""},
        {"byte-order mark", "\xEF\xBB\xBFkey_confirmed = true\n", true, ""},
        {"empty document", "", false, ""},
        {"not UTF-8", "key_confirmed = true\nsalt = '\xFF'\n", false, "Failed to read configuration file"},
        {"not TOML", "key_confirmed = = true\n", false, "Bad TOML data"},
        {"key given twice", "key_confirmed = true\nkey_confirmed = true\n", false, "Bad TOML data"},
        {"table given twice", "[keys_confirmed]\n[keys_confirmed]\n", false, "Bad TOML data"},
    };
    const auto path = config_file_path("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        write(path, c.bytes);
        EXPECT_EQ(config_load().key_confirmed, c.want_confirmed);
        if (c.want_error.empty()) {
            EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
        } else {
            EXPECT_EQ(logs.texts_at_least(log::Level::Debug),
                      std::vector<std::string>{"Failed to load config '" + path.string() + "': " + c.want_error});
        }
        // A load never rewrites the file.
        EXPECT_EQ(read(path), c.bytes);
    }
}

TEST_F(SettingsStore, MissingFileIsSilentAndCreatesNothing)
{
    EXPECT_EQ(config_load(), Config{});
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
    // The settings directory lies below this folder, so its absence shows that a load creates no
    // directories.
    EXPECT_FALSE(fs::exists(home() / "Library"));
}

TEST_F(SettingsStore, UnreadableFileIsLogged)
{
    const auto path = config_file_path("");
    // A directory can be opened for reading, but reading from it fails. The error thus comes from
    // read_whole_file and not from the open.
    fs::create_directories(path);
    EXPECT_EQ(config_load(), Config{});
    EXPECT_EQ(
        logs.texts_at_least(log::Level::Debug),
        std::vector<std::string>{"Failed to load config '" + path.string() + "': Failed to read configuration file"});
}

TEST_F(SettingsStore, StoredFileIsOwnerOnlyWhateverTheMask)
{
    // Mask 0 takes nothing away, while 0277 would leave a file created with 0600 at 0400. Both
    // must end at 0600.
    for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        // Starts without an old file, so the mode seen belongs to the one just stored.
        fs::remove_all(home() / "Library");
        const mode_t saved = umask(mask);
        store_settings_file("", small_document());
        // The mask belongs to the whole process, so it is put back before an expectation can fail.
        umask(saved);
        const auto path = config_file_path("");
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(read(path), "enc_id = 'x'\n");
        // The settings file alone: the temporary has been renamed, not copied.
        EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"Varno.toml"});
    }
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

TEST_F(SettingsStore, PlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    // With a fake clock the test can work out the first temporary name in advance: process id,
    // thread id and nanoseconds, joined by underscores.
    auto fake = std::make_shared<testing::FakeClock>();
    set_clock(fake);
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(fake->system_now().time_since_epoch()).count();
    const auto dir = config_file_path("").parent_path();
    fs::create_directories(dir);
    const auto planted =
        dir / (std::to_string(getpid()) + "_" + std::to_string(gettid()) + "_" + std::to_string(nanos));
    const auto target = scratch() / "target";
    // The link dangles on purpose. An open that followed it would create the target, which the
    // check below would find.
    fs::create_symlink(target, planted);

    store_settings_file("", small_document());

    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(read(config_file_path("")), "enc_id = 'x'\n");
    // The planted link and the settings file; the temporary of the second attempt is gone.
    EXPECT_EQ(names_in(dir).size(), 2u);
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

TEST_F(SettingsStore, ClockBeforeTheEpochStillStores)
{
    auto fake = std::make_shared<testing::FakeClock>();
    // 100 seconds before the epoch makes the nanosecond count negative, and the store must still
    // get a usable name from it.
    fake->set_system_now(std::chrono::system_clock::time_point{std::chrono::seconds{-100}});
    set_clock(fake);
    store_settings_file("", small_document());
    // The second store shows that the first left nothing that blocks the next.
    store_settings_file("", small_document());
    EXPECT_EQ(read(config_file_path("")), "enc_id = 'x'\n");
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

TEST_F(SettingsStore, FailuresAreLoggedWithTheSuffix)
{
    struct Case
    {
        const char* name;
        std::string suffix;
        // Gets the path of the settings file and puts the obstacle in place before the store.
        std::function<void(const fs::path& file)> arrange;
        std::string want;
    };
    // The first two cases fail while the directories are made, before a temporary exists. The
    // third fails at the rename, when the temporary is fully written and has to be removed. An
    // empty suffix leaves two blanks in the message.
    const Case cases[] = {
        {"a file where the directory must be", "",
         [](const fs::path& file) { write(file.parent_path(), "in the way"); },
         "Failed to store  config: Failed to create directory"},
        {"a file where an ancestor must be", "2", [this](const fs::path&) { write(home() / "Library", "in the way"); },
         "Failed to store 2 config: Failed to create directory"},
        {"a directory where the file must be", "_local",
         [](const fs::path& file) { fs::create_directories(file / "inside"); },
         "Failed to store _local config: Failed to write configuration file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the obstacle of the case before.
        fs::remove_all(home() / "Library");
        logs.clear();
        const auto file = config_file_path(c.suffix);
        c.arrange(file);
        store_settings_file(c.suffix, small_document());
        EXPECT_EQ(logs.texts_at_least(log::Level::Debug), std::vector<std::string>{c.want});
        // A failed store leaves no temporary file behind.
        if (fs::is_directory(file.parent_path())) {
            // Only the third case gets here, since in the others the parent is a file or lies
            // below one. The one name allowed is the directory standing at the settings path.
            for (const auto& name : names_in(file.parent_path())) {
                EXPECT_EQ(name, file.filename().string());
            }
        }
    }
}

TEST_F(SettingsStore, StoreReplacesTheOldFileWhole)
{
    const auto path = config_file_path("");
    // Much longer than the 13 bytes that replace it, so writing over it in place without
    // truncation would show.
    write(path, "key_confirmed = true\nsomething = 'long enough to leave a tail if truncation failed'\n");
    store_settings_file("", small_document());
    EXPECT_EQ(read(path), "enc_id = 'x'\n");
}

// Keys keep the order in which they were added, except that a table's plain values come before its
// subtables. A value printed after a header would belong to that header's table.
TEST(TomlEmitter, PrettyStyleInTheGivenOrder)
{
    TomlTable flags;
    flags.add("plain-key_1", true);
    flags.add("needs quotes", false);
    // An empty key is legal in TOML but only in quotes.
    flags.add("", true);
    TomlTable nested;
    nested.add("inner", "v");
    TomlTable with_nested;
    with_nested.add("z", std::int64_t{-3});
    with_nested.add("child", nested);
    TomlTable document;
    // Single quotes are the default because they need no escapes. A single quote or a control
    // character in the text forces double quotes.
    document.add("literal", "it is \"fine\"");
    document.add("quote", "it's");
    document.add("controls", std::string("a\tb\nc\x01\x7F\\", 9));
    document.add("empty", "");
    // Arrays put each item on its own line with a trailing comma, indented by depth; an empty one
    // stays on one line.
    document.add("pair", TomlArray{TomlArray{std::int64_t{1}, std::int64_t{2}}, TomlArray{}});
    document.add("flags", flags);
    // A table without entries still gets its header, or it would be lost on reading.
    document.add("no_entries", TomlTable{});
    document.add("outer", with_nested);
    // Added last, yet expected before [flags].
    document.add("after_tables", std::int64_t{7});
    EXPECT_EQ(emit_toml(document), "literal = 'it is \"fine\"'\n"
                                   "quote = \"it's\"\n"
                                   "controls = \"a\\tb\\nc\\u0001\\u007F\\\\\\u0000\"\n"
                                   "empty = ''\n"
                                   "pair = [\n"
                                   "    [\n"
                                   "        1,\n"
                                   "        2,\n"
                                   "    ],\n"
                                   "    [],\n"
                                   "]\n"
                                   "after_tables = 7\n"
                                   "\n"
                                   "[flags]\n"
                                   "plain-key_1 = true\n"
                                   "'needs quotes' = false\n"
                                   "'' = true\n"
                                   "\n"
                                   "[no_entries]\n"
                                   "\n"
                                   "[outer]\n"
                                   "z = -3\n"
                                   "\n"
                                   "[outer.child]\n"
                                   "inner = 'v'\n");
}

TEST(TomlEmitter, WhatItWritesParsesBack)
{
    TomlTable flags;
    // Without quotes this would be a dotted key and come back as a table "a" holding "b".
    flags.add("a.b", true);
    flags.add("tab\there", false);
    flags.add("\xC3\xA9t\xC3\xA9", true);
    TomlTable document;
    // Holds both triple delimiters and a CR LF, so neither kind of quoting can take it unescaped
    // and a changed line end would show.
    document.add("s", std::string("'''\"\"\"\r\n", 8));
    document.add("u", "\xF0\x9F\x98\x80");
    // Not valid UTF-8, so it cannot come back unchanged. The emitter writes U+FFFD in its place,
    // which keeps the document readable.
    document.add("bad", "\xFF");
    document.add("flags", flags);
    const auto parsed = toml::parse(emit_toml(document));
    EXPECT_EQ(parsed["s"].value_or(std::string()), std::string("'''\"\"\"\r\n", 8));
    EXPECT_EQ(parsed["u"].value_or(std::string()), "\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed["bad"].value_or(std::string()), "\xEF\xBF\xBD");
    const auto* table = parsed["flags"].as_table();
    ASSERT_NE(table, nullptr);
    // Three entries mean that no key was split or merged.
    EXPECT_EQ(table->size(), 3u);
    EXPECT_TRUE((*table)["a.b"].value_or(false));
    EXPECT_TRUE(table->contains("tab\there"));
    EXPECT_TRUE((*table)["\xC3\xA9t\xC3\xA9"].value_or(false));
}

} // namespace
} // namespace qel_common::config
