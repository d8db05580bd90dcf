/*
 * Checks PathUtil in two ways. The first test pairs each sample path with each one of the same
 * system, sends the pairs to a Python script in a single run and compares split, join, dirname and
 * relative with the script's answers, matched by index. The second holds hand-written expectations
 * for getOtherSidePath and validName, which the script's answers do not cover.
 */
#include "path_util.h"

#include "python_oracle.h"

#include <gtest/gtest.h>

namespace ui::ft {
namespace {

using nlohmann::ordered_json;

// The samples sit on the edges of the rules: pathlib keeps exactly two leading slashes as a root
// of their own, while "///" collapses to "/".
const std::vector<std::string> kPosixPaths = {
    "",        ".",       "/",     "//",       "///",   "a",     "a/",           "a/b",
    "./a/./b", "/a",      "/a/b",  "/a/b/",    "/a//b", "//a/b", "/Users/a/src", "/Users/a/src/x/y",
    "../a",    "/a/../b", "a b/c", "/émoji/ü", "~",     "/tmp/", "x/y/z",
};
// Covers drive letters in both cases, "C:" with no root after it, a root with no drive, and share
// roots.
const std::vector<std::string> kWindowsPaths = {
    "",
    ".",
    "\\",
    "/",
    "C:",
    "C:\\",
    "c:\\",
    "C:/",
    "C:\\Users",
    "C:\\Users\\a\\",
    "C:/Users/a",
    "c:\\users",
    "C:a\\b",
    "D:\\dst",
    "D:\\dst\\x\\y",
    "a",
    "a\\b",
    "a/b\\c",
    "\\a\\b",
    "\\\\host\\share",
    "\\\\host\\share\\x",
    "C:\\a\\..\\b",
    "1:\\x",
};

TEST(FtPathUtil, SplitJoinDirnameAndRelativeMatchPathlib)
{
    ordered_json cases = ordered_json::array();
    for (bool windows : {false, true}) {
        const auto& paths = windows ? kWindowsPaths : kPosixPaths;
        for (const auto& a : paths) {
            for (const auto& b : paths) {
                cases.push_back({{"windows", windows}, {"a", a}, {"b", b}});
            }
        }
    }
    // 23 paths per system give 2 * 23 * 23 = 1058 pairs; the check keeps the loop below from
    // passing on an emptied list.
    ASSERT_GT(cases.size(), 500u);
    const auto answers = testing::runPythonOracle(FT_PATHLIB_ORACLE, cases);
    ASSERT_TRUE(answers.is_array());
    ASSERT_EQ(answers.size(), cases.size());
    int mismatches = 0;
    // Stops after 20 failing pairs, so one broken rule does not flood the log with hundreds of
    // messages.
    for (std::size_t i = 0; i < cases.size() && mismatches < 20; ++i) {
        const bool windows = cases[i]["windows"].get<bool>();
        const auto a = cases[i]["a"].get<std::string>();
        const auto b = cases[i]["b"].get<std::string>();
        const auto& want = answers[i];
        const auto where = std::string(windows ? "windows " : "posix ") + "a=\"" + a + "\" b=\"" + b + "\"";
        const auto split = PathUtil::split(a, windows);
        const auto wantSplit = want["split"].get<std::vector<std::string>>();
        const auto relative = PathUtil::relative(a, b, windows);
        // A JSON null stands for "b is no prefix of a" and must match an empty optional, not an
        // empty text.
        const std::optional<std::string> wantRelative =
            want["relative"].is_null() ? std::nullopt : std::optional(want["relative"].get<std::string>());
        const bool ok = split == wantSplit && PathUtil::join(a, b, windows) == want["join"].get<std::string>() &&
                        PathUtil::dirname(a, windows) == want["dirname"].get<std::string>() && relative == wantRelative;
        EXPECT_TRUE(ok) << where << ": join " << PathUtil::join(a, b, windows) << " vs " << want["join"] << ", dirname "
                        << PathUtil::dirname(a, windows) << " vs " << want["dirname"] << ", relative "
                        << relative.value_or("(none)") << " vs " << want["relative"];
        mismatches += ok ? 0 : 1;
    }
}

TEST(FtPathUtil, OtherSidePathsAndValidNames)
{
    EXPECT_EQ(PathUtil::getOtherSidePath("/Users/a/src", "/Users/a/src/x/y", false, "D:\\dst", true), "D:\\dst\\x\\y");
    EXPECT_EQ(PathUtil::getOtherSidePath("C:\\src", "C:\\src\\x\\y", true, "/home/b", false), "/home/b/x/y");
    // A path equal to its root has no parts left to join, so the other root comes back unchanged.
    EXPECT_EQ(PathUtil::getOtherSidePath("/a", "/a", false, "/b", false), "/b");
    EXPECT_FALSE(PathUtil::getOtherSidePath("/a", "/b/c", false, "/b", false));

    struct Name
    {
        std::string name;
        bool windows;
        bool posix;
    };
    // The explicit length 3 keeps the NUL inside the name; built from the bare literal, the string
    // would end after "a" and test a valid name.
    const Name names[] = {{"a:b", false, true},   {"", false, false},     {"a/b", false, false},
                          {"a\\b", false, true},  {"ok.txt", true, true}, {std::string("a\0b", 3), true, false},
                          {"a?", false, true},    {"<>", false, true},    {"a|b", false, true},
                          {"\"q\"", false, true}, {"*", false, true}};
    for (const auto& n : names) {
        EXPECT_EQ(PathUtil::validName(n.name, true), n.windows) << n.name;
        EXPECT_EQ(PathUtil::validName(n.name, false), n.posix) << n.name;
    }
}

} // namespace
} // namespace ui::ft
