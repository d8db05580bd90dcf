/*
 * Checks the settings, log and socket paths for tables of homes, application names and channel
 * postfixes, and the one-time move of the old settings directory. The path tests set the
 * environment, the account, the uids or the application name first and then compare whole path
 * strings. The Migration tests plant files at the old or new directory, trigger the move through
 * config_load, and judge it by the loaded values, the files on disk and the log lines. The move
 * runs at most once per process state, so in those tests the planting has to come before the first
 * load.
 */
#include "settings_paths.h"

#include "app_names.h"
#include "config.h"
#include "isolated_test.h"
#include "settings_file.h"
#include "system_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;

class SettingsPaths : public testing::IsolatedTest
{};

TEST_F(SettingsPaths, HomeSources)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> home_env;
        std::optional<std::string> account_home;
        std::string want_dir;
    };
    // The wanted directories end in a slash because config_dir joins them with an empty name. An
    // empty want_dir stands for an unknown home.
    const Case cases[] = {
        {"HOME set", "/Users/ann", "/var/root", "/Users/ann/Library/Preferences/com.varn.Varno/"},
        {"HOME empty uses the account", "", "/var/root", "/var/root/Library/Preferences/com.varn.Varno/"},
        {"HOME unset uses the account", std::nullopt, "/var/root", "/var/root/Library/Preferences/com.varn.Varno/"},
        {"account home empty", std::nullopt, "", ""},
        {"no home at all", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A HOME that is set but empty and a HOME that is unset are separate cases, so the empty
        // string must really be put into the environment.
        if (c.home_env) {
            setenv("HOME", c.home_env->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        platform().set_account(c.account_home, "root");
        EXPECT_EQ(config_dir("").string(), c.want_dir);
        const auto file = config_file_path("");
        EXPECT_EQ(file.string(), c.want_dir.empty() ? "" : c.want_dir + "Varno.toml");
        // Cuts the home back out of the wanted directory:
        // "/Users/ann/Library/Preferences/com.varn.Varno/" gives "/Users/ann", from which the log
        // directory is built.
        const std::string home = c.want_dir.empty() ? "" : c.want_dir.substr(0, c.want_dir.find("/Library"));
        EXPECT_EQ(log_dir().string(), home.empty() ? "" : home + "/Library/Logs/Varno");
    }
}

TEST_F(SettingsPaths, UnknownHomeLoadsSilentlyAndStoreFails)
{
    unsetenv("HOME");
    platform().set_account(std::nullopt, std::nullopt);
    EXPECT_EQ(config_load(), Config{});
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
    store_settings_file("2", TomlTable{});
    // The two blanks in the message are where the directory would be printed: it is empty here
    // because no home is known.
    EXPECT_EQ(
        logs.count(log::Level::Error, "Failed to store 2 config: Bad configuration directory:  is a root or prefix"),
        1u);
    EXPECT_TRUE(log_dir().empty());
}

TEST_F(SettingsPaths, FileNamesFromTheAppName)
{
    struct Case
    {
        const char* name;
        std::string app;
        std::string suffix;
        std::string want;
    };
    const std::string base = home().string() + "/Library/Preferences/";
    // Blanks become dashes only in the directory name, so "My App" gives "com.varn.My-App/My
    // App.toml". The suffix goes behind the whole name, even one with an extension: "Varno.beta"
    // and "2" give "Varno.beta2.toml".
    const Case cases[] = {
        {"identity", "Varno", "", base + "com.varn.Varno/Varno.toml"},
        {"network", "Varno", "2", base + "com.varn.Varno/Varno2.toml"},
        {"local", "Varno", "_local", base + "com.varn.Varno/Varno_local.toml"},
        {"blank only in the directory", "My App", "", base + "com.varn.My-App/My App.toml"},
        {"extension kept", "Varno.beta", "2", base + "com.varn.Varno.beta/Varno.beta2.toml"},
        {"empty name drops its dot", "", "2", base + "com.varn/2.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // config_file_path asks for the application name on each call, so the cases can share one
        // test.
        set_app_name(c.app);
        EXPECT_EQ(config_file_path(c.suffix).string(), c.want);
    }
}

TEST_F(SettingsPaths, ApplicationSupportInTheHomeIsReplacedToo)
{
    // The words occur in the home itself, and settings_dir_below replaces them there as well as in
    // the part it appends.
    setenv("HOME", "/Users/Application Support/ann", 1);
    EXPECT_EQ(config_dir("x").string(), "/Users/Preferences/ann/Library/Preferences/com.varn.Varno/x");
    // The log directory has no such replacement.
    EXPECT_EQ(log_dir().string(), "/Users/Application Support/ann/Library/Logs/Varno");
}

TEST_F(SettingsPaths, IpcDirectories)
{
    struct Case
    {
        const char* name;
        std::string postfix;
        std::string want;
    };
    const std::string tmp = (system_root() / "tmp").string();
    const Case cases[] = {
        {"daemon channel", "_service", tmp + "/Varno-service"},
        {"input channel of a session", "_uinput_1", tmp + "/Varno-service"},
        {"bare _uinput is per user", "_uinput", tmp + "/Varno-501"},
        {"main channel", "", tmp + "/Varno-501"},
        {"other postfix", "_cm", tmp + "/Varno-501"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc_dir(501, c.postfix), c.want);
    }
    // ipc_dir was given its uid above, but ipc_socket_path asks the platform for the effective
    // one. Both uids are 501, so the wanted directories stay the same as in the table.
    platform().set_uids(501, 501);
    EXPECT_EQ(ipc_socket_path(""), tmp + "/Varno-501/ipc");
    EXPECT_EQ(ipc_socket_path("_service"), tmp + "/Varno-service/ipc_service");
}

TEST_F(SettingsPaths, RealRootPathsOutsideTests)
{
    system_paths::set_root("/");
    EXPECT_EQ(ipc_dir(501, ""), "/tmp/Varno-501");
    // A protected channel ignores the uid, so 0 does not show up in the name.
    EXPECT_EQ(ipc_dir(0, "_service"), "/tmp/Varno-service");
}

class Migration : public testing::IsolatedTest
{
protected:
    fs::path preferences() const { return home() / "Library/Preferences"; }
    // Differs from new_dir only in the organisation prefix, "com.varnapp" against "com.varn", so
    // the move is a rename within one parent folder.
    fs::path old_dir() const { return preferences() / "com.varnapp.Varno"; }
    fs::path new_dir() const { return preferences() / "com.varn.Varno"; }
    static void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next call reads it.
        std::ofstream(path) << text;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Migration, OldDirectoryMovesOnceAtFirstAccess)
{
    write(old_dir() / "Varno.toml", "key_confirmed = true\n");
    // The value was written only below the old directory, so reading true shows that the move came
    // before the file was opened.
    EXPECT_TRUE(config_load().key_confirmed);
    EXPECT_FALSE(fs::exists(old_dir()));
    EXPECT_EQ(read(new_dir() / "Varno.toml"), "key_confirmed = true\n");
    EXPECT_EQ(logs.count(log::Level::Info, "Moved settings from " + old_dir().string() + " to " + new_dir().string()),
              1u);

    // Once per process: a second old directory stays where it is.
    fs::remove_all(new_dir());
    // The new directory was removed just before, so the existence check no longer stops a move:
    // only the flag does.
    write(old_dir() / "Varno.toml", "key_confirmed = true\n");
    EXPECT_FALSE(config_load().key_confirmed);
    EXPECT_TRUE(fs::exists(old_dir()));
}

TEST_F(Migration, NothingMovesWhenTheNewDirectoryExists)
{
    write(old_dir() / "Varno.toml", "key_confirmed = true\n");
    fs::create_directories(new_dir());
    // The empty new directory wins: the load finds no file in it and gives the default, and the
    // old file stays unread.
    EXPECT_FALSE(config_load().key_confirmed);
    EXPECT_EQ(read(old_dir() / "Varno.toml"), "key_confirmed = true\n");
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

TEST_F(Migration, PlainFileAtTheOldPathIsLeft)
{
    // Puts a regular file where the old directory would be. The directory check in
    // move_old_settings_dir turns it down before the rename, which is why nothing is logged.
    write(old_dir(), "not a directory");
    EXPECT_EQ(config_load(), Config{});
    EXPECT_TRUE(fs::is_regular_file(old_dir()));
    EXPECT_FALSE(fs::exists(new_dir()));
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

TEST_F(Migration, FailedRenameIsLoggedAndGivesDefaults)
{
    write(old_dir() / "Varno.toml", "key_confirmed = true\n");
    // A dangling link at the new path: the status query finds nothing, the rename refuses to
    // put a directory over a non-directory.
    fs::create_symlink(scratch() / "nowhere", new_dir());
    // The failed move does not stop the load: it finds no settings file through the dangling link
    // and returns the defaults, while the old file stays where it was.
    EXPECT_EQ(config_load(), Config{});
    EXPECT_TRUE(fs::exists(old_dir() / "Varno.toml"));
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to move settings from " + old_dir().string() + " to " +
                                                new_dir().string() + ": Not a directory"),
              1u);
    // Never retried in the same process.
    logs.clear();
    (void)config_file_path("");
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());
}

} // namespace
} // namespace qel_common::config
