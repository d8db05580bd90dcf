/*
 * Runs check_update_bundle_files on small bundles built on disk and compares its complete error
 * text with the expected one. The fixture writes one plain file and one framework holding a
 * versioned binary; a case adds a single entry to that tree, checks it, and removes it before the
 * next. The walk stops at the first failure, so an entry left behind could hide the result of the
 * case after it.
 */
#include "bundle_files.h"

#include "files.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace libtarnwick::updater {
namespace {

namespace fs = std::filesystem;

class BundleStagingFiles : public qel_common::testing::IsolatedTest
{
protected:
    fs::path bundle() const { return scratch() / "X.app"; }
    fs::path framework() const { return bundle() / "Contents/Frameworks/F.framework"; }

    void SetUp() override
    {
        IsolatedTest::SetUp();
        qel_common::testing::write_file(bundle() / "Contents/Info.plist", "<plist/>");
        qel_common::testing::write_file(framework() / "Versions/A/F", "code");
    }

    // Folds success into an empty string, so one comparison covers both outcomes. No root is
    // passed in, so only a "*.framework" folder met during the walk can supply one.
    std::string check() const
    {
        const auto result = check_update_bundle_files(bundle(), std::nullopt);
        return result ? "" : result.error().text;
    }
};

TEST_F(BundleStagingFiles, LinksPassOnlyWhenTheyStayInsideTheirFramework)
{
    struct Case
    {
        const char* name;
        fs::path link;
        std::string target;
        std::string want; // "" passes; "@" stands for the link's path
    };
    // Relative targets start from the link's own folder. From Versions/A, "../../.." climbs past
    // Versions and F.framework to Frameworks, one level outside the root. From Versions, ".." is
    // F.framework itself, which passes because the root counts as inside.
    const Case cases[] = {
        {"Current to its sibling", "Versions/Current", "A", ""},
        {"top-level link through Current", "F", "Versions/A/F", ""},
        {"to the framework itself", "Versions/Self", "..", ""},
        {"absolute inside", "Versions/Abs", "", ""},
        {"to /etc", "Versions/A/etc", "/etc", "[root-update] symlink in update bundle: @"},
        {"three levels up", "Versions/A/up", "../../..", "[root-update] symlink in update bundle: @"},
        {"to a sibling framework", "Versions/A/other", "../../../G.framework",
         "[root-update] symlink in update bundle: @"},
        {"dangling", "Versions/A/gone", "nothing-here", "No such file or directory"},
    };
    // G.framework has to exist, or resolving the link would end in a system error before the
    // inside test is reached.
    fs::create_directories(framework().parent_path() / "G.framework");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = framework() / c.link;
        const auto target = c.target.empty() ? (framework() / "Versions/A").string() : c.target;
        fs::create_symlink(target, link);
        auto want = c.want;
        if (const auto at = want.find('@'); at != std::string::npos) {
            want.replace(at, 1, link.string());
        }
        EXPECT_EQ(check(), want);
        fs::remove(link);
    }
}

TEST_F(BundleStagingFiles, LinksOutsideAnyFrameworkFailWhateverTheyPointTo)
{
    // Seen from Contents/Resources, the three relative targets dangle, yet they give the same
    // error as /etc: the walk tests for an enclosing framework before it resolves the target.
    for (const char* target : {"Info.plist", "../Contents", "/etc", "missing"}) {
        SCOPED_TRACE(target);
        const auto link = bundle() / "Contents/Resources/link";
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
        EXPECT_EQ(check(), "[root-update] symlink outside framework: " + link.string());
        fs::remove(link);
    }
}

// A link named like a framework is no framework: it would count as inside what it points to.
TEST_F(BundleStagingFiles, LinkNamedLikeAFrameworkIsCheckedAgainstItsEnclosingFramework)
{
    const auto outside = bundle() / "Contents/Frameworks/Evil.framework";
    fs::create_symlink("/etc", outside);
    EXPECT_EQ(check(), "[root-update] symlink outside framework: " + outside.string());
    fs::remove(outside);

    // This link does have an enclosing framework, so it gets as far as check_link and fails
    // because of its target.
    const auto inside = framework() / "Versions/A/Nested.framework";
    fs::create_symlink("/etc", inside);
    EXPECT_EQ(check(), "[root-update] symlink in update bundle: " + inside.string());
}

TEST_F(BundleStagingFiles, OtherKindsAndUnreadablePathsFail)
{
    const auto pipe = bundle() / "Contents/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(check(), "[root-update] unsupported file in update bundle: " + pipe.string());
    fs::remove(pipe);

    EXPECT_EQ(check(), "");
    // The top path has no status from a folder listing, so the walk's own lstat reports the
    // missing bundle.
    const auto missing = check_update_bundle_files(scratch() / "none.app", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

} // namespace
} // namespace libtarnwick::updater
