#include "files.h"
#include "isolated_test.h"
#include "option_scopes.h"
#include "settings_paths.h"
#include "ui_local_config.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

class UiLocalConfigRecord : public testing::IsolatedTest
{
protected:
    std::filesystem::path file() const { return config_file_path("_local"); }
};

TEST_F(UiLocalConfigRecord, ReaderTable)
{
    const std::string rest = "kb_layout_type = 'ISO'\n[ui_options]\nwide = 'Y'\n";
    auto with = [](auto change) {
        UiLocalConfig record;
        record.kb_layout_type = "ISO";
        record.ui_options = {{"wide", "Y"}};
        change(record);
        return record;
    };
    struct Case
    {
        const char* name;
        std::string text;
        UiLocalConfig want;
    };
    const Case cases[] = {
        {"remote_id a number, fav two texts", "remote_id = 5\nfav = ['1', '2']\n" + rest, with([](UiLocalConfig& r) {
             r.fav = {"1", "2"};
         })},
        {"size of three", "size = [1, 2, 3]\n" + rest, with([](UiLocalConfig&) {})},
        {"size of five", "size = [1, 2, 3, 4, 5]\n" + rest, with([](UiLocalConfig&) {})},
        {"size with 2147483648", "size = [1, 2, 3, 2147483648]\n" + rest, with([](UiLocalConfig&) {})},
        {"size with a float", "size = [1, 2, 3, 4.0]\n" + rest, with([](UiLocalConfig&) {})},
        {"size at the 32-bit ends", "size = [-1, 0, 7, 2147483647]\n" + rest, with([](UiLocalConfig& r) {
             r.size = {-1, 0, 7, 2147483647};
         })},
        {"fav with an integer", "fav = ['1', 2]\n" + rest, with([](UiLocalConfig&) {})},
        {"one integer in options empties it, ui_options still read",
         "remote_id = '42'\n[options]\ntheme = 'dark'\nn = 1\n[ui_options]\nwide = 'Y'\n",
         [] {
             UiLocalConfig record;
             record.remote_id = "42";
             record.ui_options = {{"wide", "Y"}};
             return record;
         }()},
        {"unknown keys skipped", "extra = {a = 1}\n" + rest, with([](UiLocalConfig&) {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(file(), c.text);
        EXPECT_EQ(ui_local_config_load(), c.want);
    }
    EXPECT_TRUE(logs.texts_at_least(log::Level::Warn).empty());

    testing::write_file(file(), "size = [");
    EXPECT_EQ(ui_local_config_load(), UiLocalConfig{});
    const auto lines = logs.texts_at_least(log::Level::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Failed to load config '" + file().string() + "': ", 0), 0u) << lines[0];
    EXPECT_EQ(testing::read_file(file()), "size = [");
}

TEST_F(UiLocalConfigRecord, StoreWritesEveryPlainKeyAndDropsUnknownOnes)
{
    ui_local_config_store(UiLocalConfig{});
    EXPECT_EQ(testing::read_file(file()), "remote_id = ''\nkb_layout_type = ''\nsize = [\n    0,\n    0,\n    0,\n"
                                          "    0,\n]\nfav = []\n\n[options]\n\n[ui_options]\n");

    testing::write_file(file(), "remote_id = '7'\nlater = 'x'\nfav = ['9']\n");
    EXPECT_EQ(get_local_option("theme"), "");
    set_local_option("theme", "dark");
    UiLocalConfig want;
    want.remote_id = "7";
    want.fav = {"9"};
    want.options = {{"theme", "dark"}};
    EXPECT_EQ(ui_local_config_load(), want);
    EXPECT_EQ(testing::read_file(file()).find("later"), std::string::npos);
}

TEST_F(UiLocalConfigRecord, NoFileIsNotCreatedByReading)
{
    EXPECT_EQ(get_local_option("lang"), "");
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(logs.texts().empty());
}

} // namespace
} // namespace qel_common::config
