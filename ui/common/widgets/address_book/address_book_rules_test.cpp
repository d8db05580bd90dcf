// The tag filter, the tag and book orders and the Add-Tag split of the address-book panel.

#include "address_book_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using Names = std::vector<std::string>;

// Each row goes through hitTag, which builds a new TagFilter, so the constructor's split of the
// selection is tested together with hit.
TEST(AbTagFilter, SelectionAgainstPeerTags)
{
    struct Case
    {
        Names selected;
        bool intersection;
        Names peerTags;
        bool shown;
    };
    // In the rows that pair "Untagged" with "x" in intersection, a peer without tags passes by
    // "Untagged" alone; tags "x", "y" pass because "x" is the only name left to carry, and "y"
    // fails with 0 of 1. In the last row the selected "x", "x" shrinks to a set of one, so a peer
    // with a single "x" is not turned away by the size check.
    const std::vector<Case> cases = {
        {{}, false, {}, true},
        {{}, true, {"x"}, true},
        {{"Untagged"}, false, {}, true},
        {{"Untagged"}, false, {"x"}, false},
        {{"Untagged"}, true, {"x"}, false},
        {{"Untagged", "x"}, false, {}, true},
        {{"Untagged", "x"}, false, {"x"}, true},
        {{"Untagged", "x"}, false, {"y"}, false},
        {{"Untagged", "x"}, true, {}, true},
        {{"Untagged", "x"}, true, {"x", "y"}, true},
        {{"Untagged", "x"}, true, {"y"}, false},
        {{"x", "y"}, true, {"x", "y"}, true},
        {{"x", "y"}, true, {"x"}, false},
        {{"x", "y"}, true, {}, false},
        {{"x", "y"}, false, {"y"}, true},
        {{"x", "y"}, false, {"z"}, false},
        {{"x", "y"}, false, {}, false},
        // Names compare exactly.
        {{"X"}, false, {"x"}, false},
        // A tag the peer carries twice counts once towards the intersection.
        {{"x", "y"}, true, {"x", "x"}, false},
        {{"x", "x"}, true, {"x"}, true},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace tells which selection, mode and tags
        // failed.
        SCOPED_TRACE(testing::PrintToString(c.selected) + (c.intersection ? " all of " : " any of ") +
                     testing::PrintToString(c.peerTags));
        EXPECT_EQ(hitTag(c.selected, c.peerTags, c.intersection), c.shown);
    }
}

TEST(AbTagList, UntaggedFirstAndSortByCodeUnits)
{
    // Without sorting the book's own order stays, and "Untagged" is still put in front.
    EXPECT_EQ(abTagNames({"b", "a", "B"}, false), (Names{"Untagged", "b", "a", "B"}));
    // Upper case comes first in code units: "B" is 0x42, "a" is 0x61 and "b" is 0x62.
    EXPECT_EQ(abTagNames({"b", "a", "B"}, true), (Names{"Untagged", "B", "a", "b"}));
    EXPECT_EQ(abTagNames({}, true), (Names{"Untagged"}));
    // U+1F600 is a surrogate pair, so it sorts before U+FF21 in code units (UTF-8 bytes differ).
    EXPECT_EQ(abTagNames({"\uFF21", "\U0001F600"}, true), (Names{"Untagged", "\U0001F600", "\uFF21"}));
}

TEST(AbBookSelector, ItemsPersonalFirstThenSeparatorThenLowerCasedOrder)
{
    EXPECT_EQ(abBookSelectorItems({"b", "My address book", "A"}), (Names{"My address book", "", "A", "b"}));
    // A personal book on its own gets no separator, as nothing follows it.
    EXPECT_EQ(abBookSelectorItems({"My address book"}), (Names{"My address book"}));
    // Without a personal book there is neither its entry nor a separator.
    EXPECT_EQ(abBookSelectorItems({"b", "A"}), (Names{"A", "b"}));
    EXPECT_EQ(abBookSelectorItems({}), Names{});
}

// The entries depend on the two flags alone; the book's name in a row only labels a failure.
TEST(AbTagHeaderMenu, EntriesPerBook)
{
    struct Case
    {
        const char* book;
        bool legacy;
        bool writable;
        Names entries;
    };
    // Expected for each writable book outside legacy mode. The empty string is the divider ahead
    // of the web console entry.
    const Names all = {
        "Add ID", "Add Tag",           "Unselect all tags", "Sync with recent sessions", "Filter by intersection",
        "",       "ab_web_console_tip"};
    // The legacy row has "Sort tags" and ends without the divider. The read-only rows lose the add
    // and sync entries, and also the divider with its console entry, which needs a writable book.
    const std::vector<Case> cases = {
        {"legacy",
         true,
         true,
         {"Add ID", "Add Tag", "Unselect all tags", "Sort tags", "Sync with recent sessions",
          "Filter by intersection"}},
        {"personal", false, true, all},
        {"shared rule 1", false, false, {"Unselect all tags", "Filter by intersection"}},
        {"shared rule 2", false, true, all},
        {"shared rule 3", false, true, all},
        {"placeholder", false, false, {"Unselect all tags", "Filter by intersection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        EXPECT_EQ(abTagMenuEntries(c.legacy, c.writable), c.entries);
    }
}

TEST(AbPermissionRow, IconsPerBook)
{
    using Icons = std::vector<AbPermissionIcon>;
    // The personal flag is tested before the rule, so rule 0 plays no part here.
    EXPECT_EQ(abPermissionIcons(false, true, 0, ""), (Icons{{"cloud_off", "Personal"}}));
    EXPECT_EQ(abPermissionIcons(false, false, 1, "ann"),
              (Icons{{"visibility", "Read-only"}, {"person", "Owner", ": ann"}}));
    EXPECT_EQ(abPermissionIcons(false, false, 2, ""), (Icons{{"edit", "Read/Write"}}));
    EXPECT_EQ(abPermissionIcons(false, false, 3, ""), (Icons{{"security", "Full Control"}}));
    // A rule outside 1 to 3 adds no icon, but the owner's icon does not depend on the rule: the
    // next line gets it alone.
    EXPECT_EQ(abPermissionIcons(false, false, 5, ""), Icons{});
    EXPECT_EQ(abPermissionIcons(false, false, 5, "bo"), (Icons{{"person", "Owner", ": bo"}}));
    // Legacy mode wins over a rule and an owner that would each give an icon otherwise.
    EXPECT_EQ(abPermissionIcons(true, false, 3, "bo"), Icons{});
}

TEST(AbAddTagDialog, TextSplitsIntoNames)
{
    struct Case
    {
        QString text;
        Names names;
    };
    // In the first row ", " and the two spaces each form one run, so no empty name arises between
    // the letters. The blank text is trimmed to nothing, and the single empty part its split
    // leaves is skipped; ";;" likewise leaves only empty parts.
    const std::vector<Case> cases = {
        {"a, b;c  d", {"a", "b", "c", "d"}},
        {"one\ntwo\n\nthree", {"one", "two", "three"}},
        {"   ", {}},
        {",a,", {"a"}},
        {";;", {}},
        // A no-break space separates as a space does.
        {QString("x") + QChar(0x00A0) + "y", {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitTagNames(c.text), c.names);
    }
}

TEST(AbAddTagDialog, UntaggedAndItsTranslationAreRefusedInThatOrder)
{
    EXPECT_EQ(refusedTagName({"x", "Untagged"}, "Sans tag"), "Untagged");
    // The translation stands first in the list, yet "Untagged" is returned, since it is searched
    // for through the whole list before the translation is.
    EXPECT_EQ(refusedTagName({"Sans tag", "Untagged"}, "Sans tag"), "Untagged");
    EXPECT_EQ(refusedTagName({"x", "Sans tag"}, "Sans tag"), "Sans tag");
    // Lower-case "untagged" is an ordinary name because the comparison is exact; nothing refused
    // gives an empty optional.
    EXPECT_EQ(refusedTagName({"untagged", "x"}, "Sans tag"), std::nullopt);
}

} // namespace
} // namespace ui
