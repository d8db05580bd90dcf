/*
 * Checks the listing reader, path joining, sort orders and the selection against small hand-made
 * inputs, plus a larger set of generated JSON cases. Sort results are compared by name, which
 * makes the expected order readable, while the selection tests compare pointers, because which
 * object is held is the very thing reconcile changes. Expected orders avoid ties or sort the names
 * first, since sortEntries promises no order for equal entries.
 */
#include "directory.h"

#include "ft_test_root.h"
#include "python_oracle.h"

#include <gtest/gtest.h>

namespace ui::ft {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

EntryPtr entry(std::string name, int kind, std::int64_t size = 0, std::int64_t modified = 0)
{
    return testing::makeEntry(std::move(name), kind, size, modified);
}

std::vector<std::string> names(const std::vector<EntryPtr>& entries)
{
    return testing::entryNames(entries);
}

// python3's json writes the cases; nlohmann-json's own reading of each value is the second opinion.
TEST(FtDirectoryJson, MixedTypesFromPythonAreAcceptedOnlyAsStrictIntegersAndTexts)
{
    const auto cases = testing::runPythonOracle(FT_LISTING_CASES, ordered_json::object());
    ASSERT_TRUE(cases.is_array());
    // Without a minimum, an empty array from the script would let the loop run zero times and the
    // test pass having checked nothing.
    ASSERT_GT(cases.size(), 40u);
    for (const auto& c : cases) {
        const auto text = c["text"].get<std::string>();
        const auto parsed = FileDirectory::fromJsonText(text);
        EXPECT_EQ(parsed.has_value(), c["accept"].get<bool>()) << c["name"] << ": " << text;
        if (!parsed) {
            EXPECT_EQ(parsed.error().code, kInvalidListing);
        }
        // The second opinion: whatever nlohmann reads as a non-integer number must be refused.
        const auto second = json::parse(text);
        // The parse above throws on malformed text, so each case has to be well-formed JSON even
        // when the listing is refused. A case without a first entry gets a null here, which the
        // object check skips; the reference keeps the temporary alive.
        const auto& first = second.contains("entries") && second["entries"].is_array() && !second["entries"].empty()
                                ? second["entries"][0]
                                : json();
        if (first.is_object() && first.contains("size") && first["size"].is_number_float()) {
            EXPECT_FALSE(parsed.has_value()) << c["name"];
        }
    }
}

TEST(FtDirectoryJson, KindsAndAnEmptyListing)
{
    // Kind 7 covers the open upper end of the file range, and kind 3 must be a drive without
    // counting as a file.
    const auto parsed = FileDirectory::fromJsonText(
        R"({"id":0,"path":"/x","entries":[{"entry_type":7,"modified_time":0,"name":"f","size":1},)"
        R"({"entry_type":3,"modified_time":0,"name":"C:","size":0},{"entry_type":0,"modified_time":0,"name":"d","size":0}]})");
    ASSERT_TRUE(parsed);
    const auto& entries = parsed->entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0]->isFile());
    EXPECT_FALSE(entries[0]->isDirectory());
    EXPECT_TRUE(entries[1]->isDrive());
    EXPECT_FALSE(entries[1]->isFile());
    EXPECT_TRUE(entries[2]->isDirectory());

    // Zero and an empty array are proper values, not missing ones, so this listing is accepted.
    const auto empty = FileDirectory::fromJsonText(R"({"id":0,"path":"/tmp","entries":[]})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->path, "/tmp");
    EXPECT_EQ(empty->id, 0);
    EXPECT_TRUE(empty->entries.empty());

    // These fail at different steps: the first at parsing, the second as valid JSON that is not an
    // object.
    EXPECT_FALSE(FileDirectory::fromJsonText("not json"));
    EXPECT_FALSE(FileDirectory::fromJsonText("[]"));
}

TEST(FtDirectoryJson, FormatJoinsByThePathRulesAndAnOddTimeHasNoDate)
{
    // The time is 2^62: it fits 64 bits, so the reader accepts it, yet it lies far beyond the date
    // range, so lastModified has to give nothing instead of overflowing.
    auto parsed = FileDirectory::fromJsonText(
        R"({"id":0,"path":"C:\\Users","entries":[{"entry_type":4,"modified_time":4611686018427387904,"name":"a","size":1}]})");
    ASSERT_TRUE(parsed);
    auto windows = *parsed;
    windows.format(true);
    EXPECT_EQ(windows.entries[0]->path, "C:\\Users\\a");
    EXPECT_FALSE(windows.entries[0]->lastModified());
    Entry recent;
    recent.modifiedAt = 1'700'000'000;
    EXPECT_EQ(recent.lastModified(), 1'700'000'000'000);
}

TEST(FtSort, ByNameBothDirections)
{
    // The case of the letters is mixed on purpose: by raw bytes "C" would come before "b". "A"
    // precedes "a.txt" because its lowered key is a prefix of the other.
    const std::vector<EntryPtr> entries = {entry("b", 1), entry("A", 4), entry("a.txt", 4), entry("C", 1)};
    EXPECT_EQ(names(sortEntries(entries, SortBy::name, true)), (std::vector<std::string>{"b", "C", "A", "a.txt"}));
    // Both groups turn round, but directories still come first.
    EXPECT_EQ(names(sortEntries(entries, SortBy::name, false)), (std::vector<std::string>{"C", "b", "a.txt", "A"}));
}

TEST(FtSort, BySizeTypeAndModified)
{
    const std::vector<EntryPtr> entries = {entry("z", 0), entry("small.b", 4, 1), entry("big.a", 4, 100), entry("y", 2),
                                           entry("mid.c", 4, 10)};
    // Ascending by size runs 100, 10, 1. The directories y and z have no size of interest and go
    // by name.
    EXPECT_EQ(names(sortEntries(entries, SortBy::size, true)),
              (std::vector<std::string>{"y", "z", "big.a", "mid.c", "small.b"}));
    EXPECT_EQ(names(sortEntries(entries, SortBy::size, false)),
              (std::vector<std::string>{"z", "y", "small.b", "mid.c", "big.a"}));
    EXPECT_EQ(names(sortEntries(entries, SortBy::type, true)),
              (std::vector<std::string>{"y", "z", "big.a", "small.b", "mid.c"}));

    // Directories and files interleave by time here, unlike in the other orders. The 2^62 entry
    // has no valid date but still sorts as the newest.
    const std::vector<EntryPtr> dated = {entry("old", 1, 0, 10), entry("new", 4, 0, 30), entry("mid", 1, 0, 20),
                                         entry("huge", 4, 0, std::int64_t(1) << 62)};
    EXPECT_EQ(names(sortEntries(dated, SortBy::modified, true)),
              (std::vector<std::string>{"huge", "new", "mid", "old"}));
    EXPECT_EQ(names(sortEntries(dated, SortBy::modified, false)),
              (std::vector<std::string>{"old", "mid", "new", "huge"}));
}

TEST(FtSort, ADriveListKeepsEveryDrive)
{
    const std::vector<EntryPtr> drives = {entry("D:", 3), entry("C:", 3), entry("E:", 3)};
    for (auto by : {SortBy::size, SortBy::type, SortBy::name, SortBy::modified}) {
        for (bool ascending : {true, false}) {
            auto sorted = names(sortEntries(drives, by, ascending));
            // All the drives have time 0, so by modified they tie and may come out in any order;
            // sorting the names leaves just the check that none was lost.
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::vector<std::string>{"C:", "D:", "E:"}));
        }
    }
    // By size the order is defined after all, because drives are grouped with directories and
    // sorted by name.
    EXPECT_EQ(names(sortEntries(drives, SortBy::size, true)), (std::vector<std::string>{"C:", "D:", "E:"}));
}

TEST(FtSelection, AddSelectAllAndValid)
{
    SelectedItems selection(true);
    const auto drive = entry("C:", 3);
    const auto file = entry("f", 4);
    selection.add(drive);
    EXPECT_TRUE(selection.items.empty());
    selection.add(file);
    selection.add(file);
    EXPECT_EQ(selection.items.size(), 1u);
    EXPECT_TRUE(selection.valid());

    // selectAll takes drives that add would refuse, so the list has two items and is still not
    // valid.
    selection.selectAll({drive, entry("D:", 3)});
    EXPECT_EQ(selection.items.size(), 2u);
    EXPECT_FALSE(selection.valid());
    selection.clear();
    EXPECT_FALSE(selection.valid());
}

TEST(FtSelection, ReconcileFollowsPathsAndKinds)
{
    SelectedItems selection(false);
    const auto kept = entry("keep", 4);
    const auto renamed = entry("old", 4);
    const auto changed = entry("kind", 4);
    // One entry for each outcome: same path and kind, path gone, and same path with another kind.
    selection.selectAll({kept, renamed, changed});

    const auto newKept = entry("keep", 4);
    const auto newRenamed = entry("new", 4);
    const auto newChanged = entry("kind", 1);
    int announced = 0;
    // Connected after selectAll, so the count covers reconcile alone.
    QObject::connect(&selection.items, &RxBase::changed, [&] { ++announced; });
    // The new listing has another order than the selection, so matching by position would pick the
    // wrong entry.
    selection.reconcile({newRenamed, newChanged, newKept});
    ASSERT_EQ(selection.items.size(), 1u);
    // The selection has to hold the object from the new listing; keeping the old one would leave
    // it pointing at an entry the pane no longer shows.
    EXPECT_EQ(selection.items[0], newKept);
    EXPECT_NE(selection.items[0], kept);
    EXPECT_EQ(announced, 1);
}

} // namespace
} // namespace ui::ft
