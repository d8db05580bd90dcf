/*
 * Checks the file pane's rules as plain function calls, with no widget involved: how clicks and
 * typed keys change a selection, how columns resize, and what crumbs, buttons and cells show. The
 * list tests share a fixture that builds five entries in memory and starts with an empty
 * selection, so a test changes its own copy and not its neighbour's. Time is passed in as numbers
 * or moved by a manual clock, so no test waits for a timeout. The date tests at the end differ:
 * they change the process's time zone, compare with the output of the date command, and put the
 * zone back afterwards.
 */
#include "file_pane_rules.h"

#include <ft_test_root.h>
#include <log_capture.h>
#include <scheduler.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <ctime>
#include <map>

namespace ui::ft {
namespace {

// The defaults give an ordinary file row. The tests below pass kind 3 for a drive and kind 1 for a
// directory.
EntryPtr entry(const std::string& name, int kind = 4, std::int64_t modified = 0)
{
    return testing::makeEntry(name, kind, 0, modified);
}

std::vector<std::string> names(const std::vector<EntryPtr>& entries)
{
    return testing::entryNames(entries);
}

// a b c d e, with "x" in the names of b and d; the filter "x" shows b and d.
class FtPaneList : public ::testing::Test
{
protected:
    FtPaneList()
    {
        for (const char* name : {"a", "bx", "c", "dx", "e"}) {
            folder.push_back(entry(name));
        }
    }
    // Returns the folder's own pointer, not a new entry of that name. That matters where entries
    // are told apart by object, as the double-click tracker does. An unknown name gives null.
    EntryPtr at(const std::string& name)
    {
        for (const auto& e : folder) {
            if (e->name == name) {
                return e;
            }
        }
        return nullptr;
    }
    void select(std::initializer_list<const char*> which)
    {
        selection.clear();
        for (const char* name : which) {
            selection.add(at(name));
        }
    }

    std::vector<EntryPtr> folder;
    SelectedItems selection{true};
};

TEST_F(FtPaneList, ClicksChangeTheSelectionByTheKeysHeld)
{
    // One row is a selection before the click, the click itself and the names expected afterwards.
    // The names are compared in order: a shift click from dx back to a must give a, bx, c, dx, not
    // dx first.
    struct Case
    {
        std::vector<const char*> before;
        const char* clicked;
        Qt::KeyboardModifiers keys;
        const char* filter;
        std::vector<std::string> after;
    };
    // Control wins when both keys are held: with a selected, control and shift on c give a and c,
    // without the bx that a range would include.
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    const Case cases[] = {
        {{"a"}, "c", {}, "", {"c"}},
        {{"a"}, "c", ctrl, "", {"a", "c"}},
        {{"a", "c"}, "a", ctrl, "", {"c"}},
        {{}, "c", shift, "", {"c"}},
        {{"bx"}, "dx", shift, "", {"bx", "c", "dx"}},
        {{"dx"}, "a", shift, "", {"a", "bx", "c", "dx"}},
        {{"a"}, "c", ctrl | shift, "", {"a", "c"}},
        {{"bx"}, "dx", {}, "x", {"dx"}},
        {{"bx"}, "dx", ctrl, "x", {"bx", "dx"}},
        // a and e are hidden by the filter: the range is over the shown entries only.
        {{"a", "bx"}, "dx", shift, "x", {"bx", "dx"}},
        {{"a"}, "dx", shift, "x", {"dx"}},
        {{"a"}, "bx", ctrl | shift, "x", {"a", "bx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clicked) + " filter '" + c.filter + "' keys " + std::to_string(int(c.keys)));
        // The rows share one selection, so it is emptied first; otherwise a row would start from
        // the result of the one before.
        selection.clear();
        for (const char* name : c.before) {
            selection.add(at(name));
        }
        // The click gets the filtered list, not the folder. With filter "x" that list is bx, dx,
        // so a shift click from bx to dx leaves out c, which lies between them in the folder.
        const auto shown = shownEntries(folder, c.filter);
        onSelectedChanged(selection, shown, at(c.clicked), clickKeys(c.keys, KeyPlatform::linuxDesktop));
        EXPECT_EQ(names(selection.items.get()), c.after);
    }
}

// Qt swaps the two modifiers on macOS: there ControlModifier is the Command key and MetaModifier
// the Control key. The same physical key therefore arrives as a different modifier on each
// platform. The last case holds shift as well, and control still wins.
TEST_F(FtPaneList, TheControlKeyIsThePhysicalOneOnEachPlatform)
{
    EXPECT_EQ(clickKeys(Qt::MetaModifier, KeyPlatform::macOS), ClickKeys::control);
    EXPECT_EQ(clickKeys(Qt::ControlModifier, KeyPlatform::macOS), ClickKeys::plain) << "Cmd";
    EXPECT_EQ(clickKeys(Qt::ControlModifier, KeyPlatform::linuxDesktop), ClickKeys::control);
    EXPECT_EQ(clickKeys(Qt::MetaModifier, KeyPlatform::linuxDesktop), ClickKeys::plain) << "Super";
    EXPECT_EQ(clickKeys(Qt::MetaModifier | Qt::ShiftModifier, KeyPlatform::macOS), ClickKeys::control);
}

TEST_F(FtPaneList, DrivesStayOutOfTheSelection)
{
    // Both click paths are tried because they change a selection differently: control adds to it,
    // a plain click replaces it.
    const std::vector<EntryPtr> drives = {entry("C:", 3), entry("D:", 3)};
    SelectedItems remote{false};
    onSelectedChanged(remote, drives, drives[0], ClickKeys::control);
    EXPECT_TRUE(remote.items.empty()) << "Control adds no drive";
    onSelectedChanged(remote, drives, drives[1], ClickKeys::plain);
    EXPECT_TRUE(remote.items.empty()) << "a plain click on a drive empties the selection";
}

TEST_F(FtPaneList, DoubleClicksPairTheSameEntryWithinTheInterval)
{
    // Times are in milliseconds and the limit is exclusive: the click at 10,400 comes 400 after
    // the first and pairs, the one at 10,900 comes exactly 500 after that and does not. The click
    // on c then breaks the chain, so a at 11,100 counts as a first click and a at 11,200 completes
    // the pair.
    DoubleClickTracker clicks(10'000, 500);
    EXPECT_FALSE(clicks.check(at("a"), 10'000, 500)) << "the first click, even at creation time";
    EXPECT_TRUE(clicks.check(at("a"), 10'400, 500));
    EXPECT_FALSE(clicks.check(at("a"), 10'900, 500)) << "500 ms is too late";
    EXPECT_FALSE(clicks.check(at("c"), 11'000, 500)) << "another row";
    EXPECT_FALSE(clicks.check(at("a"), 11'100, 500)) << "back on a: a first click again";

    // A re-read: the same name, a new object.
    auto reread = entry("a");
    EXPECT_TRUE(clicks.check(at("a"), 11'200, 500));
    EXPECT_FALSE(clicks.check(reread, 11'300, 500)) << "no pair across a re-read";
    EXPECT_TRUE(clicks.check(reread, 11'400, 500));
}

TEST_F(FtPaneList, TypeToSelectSearchesStepsAndWraps)
{
    // Three names besides Delta and its capital start with other letters or follow it, so repeated
    // "d" has to pass over alpha and echo: Delta, dog, dune, then Delta again.
    std::vector<EntryPtr> files;
    for (const char* name : {"alpha", "Delta", "dog", "echo", "dune"}) {
        files.push_back(entry(name));
    }
    ManualScheduler clock;
    TimeoutStringBuffer buffer(clock);
    SelectedItems chosen{true};
    // Plays one key press through the whole chain: the buffer turns the key into an action,
    // typeToSelect picks a target or asks for an empty selection, and jumpToEntry applies the
    // target. The list is passed as both folder and shown rows because no filter is set. The
    // result is the selected name, or an empty string for no selection.
    const auto type = [&](const char* key) -> std::string {
        const auto action = buffer.input(key);
        const auto result = typeToSelect(action, buffer.text().toStdString(), files, chosen);
        if (result.target) {
            jumpToEntry(chosen, files, files, result.target);
        } else if (result.clearSelection) {
            chosen.clear();
        }
        return chosen.items.empty() ? "" : chosen.items[0]->name;
    };
    ui::testing::LogCapture log;
    EXPECT_EQ(type("d"), "Delta") << "lower-cased match";
    EXPECT_EQ(type("d"), "dog") << "the same key steps to the next";
    EXPECT_EQ(type("d"), "dune");
    EXPECT_EQ(type("d"), "Delta") << "wraps to the first";
    EXPECT_EQ(log.count("restart search from head"), 1u);
    // The pause ends the typed text. Delta is selected at this point, so a repeated "d" would step
    // to dog; getting Delta shows that the search began afresh. The "o" that follows in time
    // extends the text to "do".
    clock.advance(1501);
    EXPECT_EQ(type("d"), "Delta");
    EXPECT_EQ(type("o"), "dog") << "\"do\"";
    // Without this pause the next key would search for "doz" instead of "z".
    clock.advance(1501);
    EXPECT_EQ(type("z"), "") << "no match empties the selection";
    EXPECT_EQ(log.count("searching for z"), 1u);
}

TEST_F(FtPaneList, AJumpSelectsAndScrollsOnlyToAShownRow)
{
    // The filter leaves bx at row 0 and dx at row 1, so the expected 1 is a row among the shown
    // entries; in the folder dx is at index 3.
    const auto shown = shownEntries(folder, "x");
    ui::testing::LogCapture log;
    EXPECT_EQ(jumpToEntry(selection, folder, shown, at("dx")), 1) << "its row among the shown entries";
    EXPECT_EQ(names(selection.items.get()), std::vector<std::string>{"dx"});
    EXPECT_EQ(jumpToEntry(selection, folder, shown, at("e")), std::nullopt) << "hidden by the filter: no scroll";
    EXPECT_EQ(names(selection.items.get()), std::vector<std::string>{"e"}) << "but selected";
    // This entry is in neither list, unlike e, which is in the folder but hidden. It clears the
    // selection and is logged as not valid.
    EXPECT_EQ(jumpToEntry(selection, folder, shown, entry("gone")), std::nullopt);
    EXPECT_TRUE(selection.items.empty());
    EXPECT_EQ(log.count("entry is not valid: /d/gone"), 1u);
    EXPECT_EQ(log.count("focused on e"), 1u);
}

TEST_F(FtPaneList, ColumnWidthsScaleWithTheWindowAndDragsStopAtTheMinimum)
{
    // A drag moves width from one column to its neighbour, so their sum stays: 115 and 115 become
    // 155 and 75 after 40. Doubling the window then doubles every width, dragged or not, and the
    // minimum stays a third of an undragged column.
    ColumnWidths widths;
    widths.handleColumnProportions(1000);
    EXPECT_DOUBLE_EQ(widths.name, 115);
    EXPECT_DOUBLE_EQ(widths.modified, 115);
    EXPECT_DOUBLE_EQ(widths.size, 115);
    EXPECT_DOUBLE_EQ(widths.minimum, 115.0 / 3);

    EXPECT_TRUE(widths.onDrag(widths.name, widths.modified, 40));
    EXPECT_DOUBLE_EQ(widths.name, 155);
    EXPECT_DOUBLE_EQ(widths.modified, 75);
    widths.handleColumnProportions(2000);
    EXPECT_DOUBLE_EQ(widths.name, 310);
    EXPECT_DOUBLE_EQ(widths.modified, 150);
    EXPECT_DOUBLE_EQ(widths.size, 230);
    EXPECT_DOUBLE_EQ(widths.minimum, 230.0 / 3);
    widths.handleColumnProportions(2000);
    EXPECT_DOUBLE_EQ(widths.name, 310) << "the same width changes nothing";

    // Modified is 150 and the minimum 76.7: 73.3 more would leave it at the minimum.
    const double stop = 150 - widths.minimum;
    // The limit is strict: a column that would land exactly on the minimum is refused and neither
    // width changes. One pixel less is accepted and leaves Modified at the minimum plus 1. The
    // last drag is therefore -1 and tests the same limit with the left column shrinking.
    EXPECT_FALSE(widths.onDrag(widths.name, widths.modified, stop));
    EXPECT_DOUBLE_EQ(widths.modified, 150) << "the border stays";
    EXPECT_TRUE(widths.onDrag(widths.name, widths.modified, stop - 1));
    EXPECT_FALSE(widths.onDrag(widths.modified, widths.size, -(widths.modified - widths.minimum)));
}

TEST_F(FtPaneList, RenameIsOfferedForNoDriveToPeersOfTheMinimumVersion)
{
    struct Case
    {
        int kind;
        int versionCmp;
        bool offered;
    };
    // A version comparison of 0 is already enough, and -1 is not. The drive is refused even at 1,
    // so its kind is tested apart from the version.
    for (const auto& c : {Case{4, 0, true}, Case{1, 1, true}, Case{4, -1, false}, Case{3, 1, false}}) {
        EXPECT_EQ(offersRename(*entry("x", c.kind), c.versionCmp), c.offered) << c.kind << " " << c.versionCmp;
    }
}

TEST_F(FtPaneList, TheHeaderFlipsTheSortedColumnAndStartsAnotherAscending)
{
    EXPECT_FALSE(nextSortAscending(SortBy::name, SortBy::name, true));
    EXPECT_TRUE(nextSortAscending(SortBy::name, SortBy::name, false));
    // The columns differ here, so the old direction is dropped: false still gives ascending.
    EXPECT_TRUE(nextSortAscending(SortBy::size, SortBy::name, false));
}

TEST_F(FtPaneList, CrumbsFollowThePanesPathRules)
{
    const auto posix = breadCrumbItems("/Users/a", false);
    // The size is asserted before indexing, so a short result ends the test instead of reading
    // past the end.
    ASSERT_EQ(posix.size(), 3u);
    EXPECT_EQ(posix[0].label, "/");
    EXPECT_EQ(posix[1].label, "Users");
    EXPECT_EQ(posix[1].path, "/Users") << "the middle crumb opens /Users";
    EXPECT_EQ(posix[2].path, "/Users/a");
    // With the Windows rules "/" is the list of drives, a single crumb. A path such as C:\Users\a
    // has no crumb for that list: its three crumbs begin at the drive.
    const auto drives = breadCrumbItems("/", true);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_TRUE(drives[0].thisPC);
    EXPECT_EQ(drives[0].path, "/");
    const auto windows = breadCrumbItems("C:\\Users\\a", true);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[1].path, "C:\\Users");
    EXPECT_TRUE(breadCrumbItems("", false).empty()) << "no crumb, no drop-down";
}

TEST_F(FtPaneList, TransferAndDeleteFollowTheSelection)
{
    // Enabled and faded are separate answers. Faded means nothing is selected; enabled needs at
    // least one entry that is not a drive. A lone drive is therefore neither enabled nor faded.
    struct Case
    {
        std::vector<EntryPtr> selected;
        bool enabled;
        bool faded;
    };
    const auto drive = entry("C:", 3);
    const Case cases[] = {
        {{}, false, true},
        {{drive}, false, false},
        {{at("a")}, true, false},
        {{drive, at("a")}, true, false},
    };
    for (const auto& c : cases) {
        SelectedItems items{true};
        // Set directly: a drive reaches a selection through selectAll.
        items.selectAll(c.selected);
        EXPECT_EQ(transferButtonLook(items).enabled, c.enabled) << c.selected.size();
        EXPECT_EQ(transferButtonLook(items).faded, c.faded) << c.selected.size();
        EXPECT_EQ(deleteEnabled(items), c.enabled);
    }
}

TEST_F(FtPaneList, CellTexts)
{
    // A drive gets a single space even though its time is valid. The next case is a file whose
    // time is too far off for a date, and it gets an empty text.
    EXPECT_EQ(modifiedCellText(*entry("C:", 3, 1'700'000'000)), " ");
    EXPECT_EQ(modifiedCellText(*entry("x", 4, std::int64_t(1) << 62)), "") << "no date";
    EXPECT_EQ(sizeCellText(*entry("dir", 1)), "");
    EXPECT_EQ(sizeCellText(*entry("C:", 3)), "");
    EXPECT_FALSE(sizeCellText(*entry("f", 4)).empty());
}

// The Modified cell against coreutils date, around the changes of daylight saving time.
class FtPaneDateFormat : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. An
        // empty m_saved means that TZ was not set at all, which TearDown restores with unsetenv.
        if (const char* tz = std::getenv("TZ")) {
            m_saved = tz;
        }
        setenv("TZ", GetParam(), 1);
        // The C library keeps the zone it has read, so it has to be told to read TZ again, here
        // and after the restore.
        tzset();
    }
    void TearDown() override
    {
        if (m_saved) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> m_saved;
};

TEST_P(FtPaneDateFormat, MatchesCoreutilsDate)
{
    // Both zones' changes of 2024 and 2025, a second either side, and a few plain times.
    const std::vector<std::int64_t> times = {
        1711846799, 1711846800, 1711846801, 1729990799, 1729990800, 1729990801, // Berlin 2024
        1710048599, 1710048600, 1710048601, 1730604599, 1730604600, 1730604601, // St. John's 2024
        1743296400, 1761440400, 1741498200, 1762054200,                         // 2025
        0,          86399,      951782400,  1709210096,
    };
    // In Berlin 1711846799 is 01:59:59 and the next second is 03:00:00; in autumn 1729990799 is
    // 02:59:59 and the next second is 02:00:00 again. An offset taken from the wrong side of a
    // change would be an hour off.
    for (const auto secs : times) {
        QProcess date;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child process is given the zone by name, so both sides format the same second in the
        // same zone.
        env.insert("TZ", GetParam());
        date.setProcessEnvironment(env);
        date.start("date", {"-d", "@" + QString::number(secs), "+%F %T"});
        ASSERT_TRUE(date.waitForFinished(10'000)) << "coreutils date is needed";
        const auto expected = QString::fromUtf8(date.readAllStandardOutput()).trimmed().toStdString();
        const auto cell = modifiedCellText(*entry("f", 4, secs));
        // The cell carries three trailing spaces that date does not print. This is asserted first
        // because size() - 3 would wrap around on a shorter text.
        ASSERT_TRUE(cell.ends_with("   "));
        EXPECT_EQ(cell.substr(0, cell.size() - 3), expected) << secs;
    }
}

// Test names may not contain a slash, so the first six characters are used: "Europe" and "Americ".
// Names must also be unique, so a second zone starting with the same six letters needs another
// scheme.
INSTANTIATE_TEST_SUITE_P(Zones, FtPaneDateFormat, ::testing::Values("Europe/Berlin", "America/St_Johns"),
                         [](const auto& info) { return std::string(info.param).substr(0, 6); });

} // namespace
} // namespace ui::ft
