// Trusted devices: the rows as the core lists them, the days left, and the management dialog's
// selection and deletion against the stand-in core.

#include "trusted_devices.h"

#include <dialog_fixture.h>
#include <log_capture.h>

#include <QCheckBox>

#include <chrono>

namespace ui {
namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kDay = 86'400'000;

// The table counts the days from the system clock, not from the fixture's scheduler, so the dialog
// tests must date their rows from the same clock.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Builds an element with the five members the parser requires. The user name differs from the id,
// so a cell in the wrong column shows.
nlohmann::json row(std::vector<int> hwid, std::int64_t time, const std::string& id)
{
    return {{"hwid", hwid}, {"time", time}, {"id", id}, {"name", "user " + id}, {"platform", "Linux"}};
}

// The cases rest on a validity of 90 days. With 59.5 days left, adding half a day gives exactly
// 60; one millisecond less gives 59.99… and the division cuts it to 59. The last case would
// overflow 64 bits if the validity were added to the time directly.
TEST(TrustedDevices, DaysRemainingRoundHalfUpAndStopAtZero)
{
    // A fixed present, so the half-day edges do not move with the clock.
    const std::int64_t now = 1'767'225'600'000;
    struct Case
    {
        const char* name;
        std::int64_t time;
        const char* days;
    };
    const Case cases[] = {
        {"trusted 90 days ago", now - 90 * kDay, "0"},
        {"trusted 30 days ago", now - 30 * kDay, "60"},
        {"59.5 days left", now - 30 * kDay - kDay / 2, "60"},
        {"a millisecond under 59.5", now - 30 * kDay - kDay / 2 - 1, "59"},
        {"expired long ago", now - 400 * kDay, "0"},
        {"trusted just now", now, "90"},
        {"the far end of time", INT64_MAX, "106751970803"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrustedDevice device;
        device.time = c.time;
        EXPECT_EQ(device.daysRemaining(now), c.days);
    }
}

// Reading stops at the first bad element and sorting comes afterwards. With the third element bad,
// a (100) and b (300) have been read and come out as b, a; with the second bad, a alone is left
// although c is well formed.
TEST(TrustedDevices, RowsBeforeABadElementAreKeptNewestFirst)
{
    const nlohmann::json three = {row({1}, 100, "a"), row({2}, 300, "b"), row({3}, 200, "c")};
    nlohmann::json badMiddle = three;
    badMiddle[1]["time"] = "yesterday";
    nlohmann::json notObject = three;
    notObject[1] = 42;
    nlohmann::json bigByte = three;
    // 256 is the first value that no longer fits a byte.
    bigByte[2]["hwid"] = {1, 256};
    nlohmann::json noName = three;
    noName[0].erase("name");

    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> ids;
        bool error;
    };
    // Empty text counts as an empty list without an error, while a JSON object is an error even
    // though it parses.
    const Case cases[] = {
        {"empty", "", {}, false},
        {"three rows", three.dump(), {"b", "c", "a"}, false},
        {"time as text in the middle", badMiddle.dump(), {"a"}, true},
        {"an element that is no object", notObject.dump(), {"a"}, true},
        {"a byte past 255", bigByte.dump(), {"b", "a"}, true},
        {"a member missing", noName.dump(), {}, true},
        {"not JSON", "[{", {}, true},
        {"an object, not a list", row({1}, 1, "a").dump(), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = parseTrustedDevices(c.text);
        std::vector<std::string> ids;
        for (const auto& d : rows.devices) {
            ids.push_back(d.id);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(rows.error.has_value(), c.error);
    }
}

// Drives the real dialog with a scripted answer of the core. The script is cleared in the
// destructor, which runs while the base's `f` still exists.
class TrustedDevicesDialog : public testing::DialogFixture
{
protected:
    ~TrustedDevicesDialog() override { f.core.clearScript("mainGetTrustedDevices"); }

    void open(const nlohmann::json& devices)
    {
        // No devices are sent as empty text rather than "[]", the form the parser treats as an
        // empty list.
        f.core.answer("mainGetTrustedDevices", devices.empty() ? std::string() : devices.dump());
        instance().spawn(manageTrustedDeviceDialog(instance()));
        settle();
        ASSERT_NE(dialog(), nullptr);
    }
    QList<QCheckBox*> rows() { return dialog()->findChildren<QCheckBox*>("deviceRow"); }
    QCheckBox* selectAll() { return part<QCheckBox>("selectAll"); }
    // Reads the ID column. The labels are created row by row, so their order is the order on
    // screen.
    std::vector<std::string> shownIds()
    {
        std::vector<std::string> ids;
        for (auto* cell : dialog()->findChildren<QLabel*>("deviceCell1")) {
            ids.push_back(cell->text().toStdString());
        }
        return ids;
    }
    // Delete, then OK in the confirmation over the dialog.
    void confirmDelete()
    {
        press("Delete");
        auto frames = window()->findChildren<CustomAlertDialog*>();
        ASSERT_EQ(frames.size(), 2);
        QLabel* question = nullptr;
        QPushButton* ok = nullptr;
        for (auto* frame : frames) {
            // Both dialogs are open and the search order does not tell which is on top. The
            // management dialog has at least the select-all box, so the one without a check box is
            // the confirmation.
            if (!frame->findChild<QCheckBox*>()) {
                question = frame->findChild<QLabel*>();
                ok = frame->findChild<QPushButton*>("dialogButton:OK");
            }
        }
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), "Confirm Delete?");
        ASSERT_NE(ok, nullptr);
        ok->click();
        settle();
    }
    // Collects both kinds of deletion call, so comparing with a single entry also proves that the
    // other kind was not sent.
    std::vector<std::string> deletions()
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            if (call.starts_with("mainRemoveTrustedDevices") || call.starts_with("mainClearTrustedDevices")) {
                out.push_back(call);
            }
        }
        return out;
    }
};

TEST_F(TrustedDevicesDialog, AnEmptyListShowsOnlyTheHeaderWithNothingToDelete)
{
    open(nlohmann::json::array());
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), "Manage trusted devices");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(selectAll()->isChecked());
    EXPECT_FALSE(button("Delete")->isEnabled());
    std::vector<std::string> headers;
    // The header labels are the table's only labels when there are no rows; the select-all column
    // has a check box instead.
    for (auto* label : part<QWidget>("trustedDevicesTable")->findChildren<QLabel*>()) {
        headers.push_back(label->text().toStdString());
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Platform", "ID", "Username", "Days remaining"}));
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(TrustedDevicesDialog, EveryRowSelectedClearsAllWithOneCall)
{
    const std::int64_t now = nowMs();
    // Given oldest first to make the sort visible. The row from 30 days ago ends up last with 60
    // days; the moments that pass before the table reads the clock vanish in the rounding.
    open({row({1, 2}, now - 30 * kDay, "111"), row({3}, now - kDay, "222")});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"222", "111"})) << "newest first";
    EXPECT_EQ(dialog()->findChildren<QLabel*>("deviceCell3").back()->text(), "60");
    selectAll()->click();
    settle();
    EXPECT_TRUE(rows()[0]->isChecked() && rows()[1]->isChecked());
    EXPECT_TRUE(button("Delete")->isEnabled());
    // One of two selected is no longer the whole list, so select-all must lose its mark without
    // having been clicked.
    rows()[0]->click();
    settle();
    EXPECT_FALSE(selectAll()->isChecked()) << "recomputed from the selection";
    rows()[0]->click();
    settle();
    EXPECT_TRUE(selectAll()->isChecked());

    confirmDelete();
    EXPECT_EQ(deletions(), std::vector<std::string>{"mainClearTrustedDevices()"});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(selectAll()->isChecked());
    EXPECT_FALSE(button("Delete")->isEnabled());
}

TEST_F(TrustedDevicesDialog, OneOfThreeSendsItsBytesAndLeavesTwoRows)
{
    const std::int64_t now = nowMs();
    open({row({10, 20, 255}, now - 3 * kDay, "111"), row({7}, now - 2 * kDay, "222"), row({8}, now - kDay, "333")});
    // Newest first the rows are 333, 222, 111, so index 2 is the device with the bytes 10, 20,
    // 255.
    rows()[2]->click();
    settle();
    confirmDelete();
    EXPECT_EQ(deletions(), std::vector<std::string>{"mainRemoveTrustedDevices([[10,20,255]])"});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"333", "222"}));
    EXPECT_FALSE(button("Delete")->isEnabled()) << "the selection is empty again";
}

// Rows are matched by the identity of their byte list, not by its content. Selecting "second" must
// leave its twin unmarked, and deleting it must leave the twin in the table, though the call
// carries nothing but the bytes.
TEST_F(TrustedDevicesDialog, RowsWithEqualBytesAreSelectedOneByOne)
{
    const std::int64_t now = nowMs();
    open({row({5, 5}, now - kDay, "first"), row({5, 5}, now - 2 * kDay, "second"), row({6}, now - 3 * kDay, "x")});
    rows()[1]->click();
    settle();
    EXPECT_FALSE(rows()[0]->isChecked()) << "equal bytes, another row";
    EXPECT_TRUE(rows()[1]->isChecked());
    confirmDelete();
    EXPECT_EQ(deletions(), std::vector<std::string>{"mainRemoveTrustedDevices([[5,5]])"});
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"first", "x"}));
}

TEST_F(TrustedDevicesDialog, UnreadableDataShowsTheRowsReadAndLogsTheError)
{
    // Has to exist before open, since the warning is written while the list is loading.
    testing::LogCapture log;
    const std::int64_t now = nowMs();
    nlohmann::json devices = {row({1}, now, "kept"), row({2}, now, "bad"), row({3}, now, "after")};
    // Element 1 is spoilt, so "after" is dropped too although it is valid; the warning names the
    // index in the core's list.
    devices[1]["time"] = "now";
    open(devices);
    EXPECT_EQ(shownIds(), std::vector<std::string>{"kept"});
    EXPECT_EQ(log.countPrefix("trusted devices not read to the end: element 1"), 1u);
}

} // namespace
} // namespace ui
