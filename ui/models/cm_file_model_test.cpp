/*
 * Feeds the file log with events shaped like those of the running program, a JSON text under the
 * name of its kind, and reads back the rows, the unread counter and the captured log lines. A
 * shared fixture holds one connection and has its log on show, so most tests start from a single
 * event. Time moves only through the fixture's scheduler, and work put off to a later turn of the
 * event loop needs a run() before its result can be checked.
 */
#include "testing/cm_fixture.h"

#include <cm_file_model.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace ui {
namespace {

using testing::CmFixture;
using Json = nlohmann::ordered_json;

// The report is dumped to text first, because the model expects a JSON text under the key and not
// a nested object.
Json transfer(Json report)
{
    return {{"transfer", report.dump()}};
}

// The finished size doubles as the transferred count. `more` is written last, so it can replace a
// default as well as add a field: {"isRemote", false} turns the direction round.
Json report(int connId, int id, std::int64_t finished, std::int64_t total, Json more = Json::object())
{
    Json json = {{"connId", connId},       {"id", id},           {"dataSource", "/tmp/f"},
                 {"isRemote", true},       {"totalSize", total}, {"finishedSize", finished},
                 {"transferred", finished}};
    for (const auto& [key, value] : more.items()) {
        json[key] = value;
    }
    return json;
}

struct FileFixture : CmFixture
{
    // The client has to be held first, as events for unknown connections are dropped. The run()
    // lets the delayed switch of the shown log happen.
    FileFixture()
    {
        hold(1, "111");
        files().updateCurrentClientId(1);
        run();
    }
    // Throws when the connection has no log yet, which fails the test instead of reading a missing
    // table.
    const std::vector<CmFileLog>& rows(int connId = 1) { return files().jobTables.at(connId)->rows(); }
    int unread(int connId = 1) { return server().findClient(connId)->unreadChatMessageCount->get(); }
};

TEST(CmFileModel, ReportsCapTheSizeKeepTheStateWithoutATotalAndShowSkipped)
{
    FileFixture f;
    ASSERT_EQ(f.files().currentJobTable.get(), f.files().jobTables.at(1));
    f.files().onFileTransferLog(transfer(report(1, 5, 200, 100)));
    ASSERT_EQ(f.rows().size(), 1u);
    // 200 bytes reported of 100 are cut to 100, and a row that has reached its total counts as
    // done.
    EXPECT_EQ(f.rows()[0].finishedSize, 100);
    EXPECT_EQ(f.rows()[0].state, CmFileLogState::done);
    EXPECT_EQ(f.rows()[0].action, CmFileAction::remoteToLocal);
    EXPECT_EQ(f.rows()[0].fileName, "/tmp/f");

    f.files().onFileTransferLog(transfer(report(1, 6, 50, 0)));
    // With a total of 0 nothing can be said about progress, so the new row keeps the state it was
    // made with.
    EXPECT_EQ(f.rows()[1].state, CmFileLogState::none);
    EXPECT_EQ(f.rows()[1].display(*f.instance), "Waiting");

    // The same id updates row 1 instead of adding one; 10 of 100 bytes now give a state, and the
    // direction follows the newer report.
    f.files().onFileTransferLog(transfer(report(1, 6, 10, 100, {{"isRemote", false}})));
    EXPECT_EQ(f.rows()[1].state, CmFileLogState::inProgress);
    EXPECT_EQ(f.rows()[1].action, CmFileAction::localToRemote);

    const std::vector<std::pair<Json, std::string>> ends = {{{{"cancel", true}}, "Skipped"},
                                                            {{{"error", "skipped"}}, "Skipped"},
                                                            {{{"error", "disk full"}}, "Error"},
                                                            {{{"done", true}}, "Finished"}};
    int id = 10;
    for (const auto& [more, shown] : ends) {
        // 1 of 10 bytes would read as in progress, so the shown text must come from the extra
        // field.
        f.files().onFileTransferLog(transfer(report(1, id, 1, 10, more)));
        EXPECT_EQ(f.rows().back().display(*f.instance), shown) << more.dump();
        ++id;
    }
    EXPECT_EQ(f.rows().back().err, "");
    EXPECT_EQ(f.rows()[f.rows().size() - 2].err, "disk full");
}

TEST(CmFileModel, SpeedIsSampledOnlyAfterMoreThan999Ms)
{
    FileFixture f;
    struct Step
    {
        std::int64_t advanceMs;
        std::int64_t transferred;
        double speed;
    };
    // The first report starts the stopwatch; 999 ms is not more than 999.
    const std::vector<Step> steps = {{0, 100, 0}, {999, 300, 0}, {1, 700, 700}, {500, 900, 700}, {500, 1000, 300}};
    // Speed is the growth since the last sample. The reports at 0 and 999 ms take no sample, so at
    // 1000 ms it is 700 - 0; at 1500 ms it stays, and at 2000 ms it is 1000 - 700 = 300.
    for (const auto& step : steps) {
        f.scheduler->advance(step.advanceMs);
        f.files().onFileTransferLog(transfer(report(1, 5, step.transferred, 10'000)));
        EXPECT_EQ(f.rows()[0].speed, step.speed) << step.transferred;
        EXPECT_EQ(f.rows()[0].finishedSize, step.transferred);
    }
    // One decision per event: both reports of a list are sampled.
    f.scheduler->advance(1000);
    f.files().onFileTransferLog(
        {{"transfer", Json::array({report(1, 5, 1500, 10'000), report(1, 7, 50, 100)}).dump()}});
    // 1500 - 1000 for the known row; the row made by this very event counts from 0 and gets 50.
    EXPECT_EQ(f.rows()[0].speed, 500);
    EXPECT_EQ(f.rows()[1].speed, 50);
}

// A report on a row already there names that row; a new row names none. The shown log hears of
// each report once.
TEST(CmFileModel, AReportInPlaceNamesItsRow)
{
    FileFixture f;
    f.files().onFileTransferLog(transfer(report(1, 5, 10, 100)));
    f.files().onFileTransferLog(transfer(report(1, 7, 10, 100)));
    auto table = f.files().jobTables.at(1);
    std::vector<std::optional<std::size_t>> heard;
    // The row must be read inside the slot, since refreshRow() clears it as soon as the signal has
    // been delivered.
    const auto listening =
        QObject::connect(table.get(), &RxBase::changed, [&heard, &table] { heard.push_back(table->changedRow()); });
    f.files().onFileTransferLog(transfer(report(1, 7, 20, 100)));
    f.files().onFileTransferLog(transfer(report(1, 9, 1, 100)));
    QObject::disconnect(listening);
    // Id 7 sits at index 1 and is changed in place; id 9 is appended, so its signal carries no
    // row.
    EXPECT_EQ(heard, (std::vector<std::optional<std::size_t>>{1, std::nullopt}));
    EXPECT_FALSE(table->changedRow());
    EXPECT_EQ(f.rows()[1].finishedSize, 20);
}

TEST(CmFileModel, RenamesAndNewFoldersAppendDoneRows)
{
    FileFixture f;
    f.files().onFileTransferLog({{"rename", Json{{"connId", 1}, {"path", "a/b.txt"}, {"newName", "c.txt"}}.dump()}});
    f.files().onFileTransferLog({{"create_dir", Json{{"connId", 1}, {"id", 4}, {"path", "/new"}}.dump()}});
    ASSERT_EQ(f.rows().size(), 2u);
    EXPECT_EQ(f.rows()[0].fileName, "a/b.txt -> c.txt");
    EXPECT_EQ(f.rows()[0].action, CmFileAction::rename);
    EXPECT_EQ(f.rows()[1].action, CmFileAction::createDir);
    EXPECT_EQ(f.rows()[1].state, CmFileLogState::done);
    EXPECT_EQ(f.unread(), 2);
}

TEST(CmFileModel, RemovingAFolderCollapsesTheRowsInsideAndTheirUnreadCount)
{
    FileFixture f;
    auto remove = [&f](const std::string& path, bool dir) {
        f.files().onFileTransferLog({{"remove", Json{{"connId", 1}, {"id", 0}, {"path", path}, {"dir", dir}}.dump()}});
    };
    remove("/x/1", false);
    remove("/x/2", false);
    // Shares its first letters with "/x" but does not lie inside it, so it must outlive the
    // folder's removal.
    remove("/xy", false);
    EXPECT_EQ(f.unread(), 3);
    remove("/x", true);
    std::vector<std::string> names;
    for (const auto& row : f.rows()) {
        names.push_back(row.fileName);
    }
    // The rows of both files inside are gone, and the folder's own row comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"/xy", "/x"}));
    EXPECT_EQ(f.unread(), 2) << "3 - 2 + 1";

    // A counter below the rows removed is not lowered.
    f.server().findClient(1)->unreadChatMessageCount->set(0);
    remove("/y/1", false);
    remove("/y/2", false);
    f.server().findClient(1)->unreadChatMessageCount->set(1);
    remove("/y", true);
    // Two rows go while the counter stands at 1: it is left alone and only the folder's own row is
    // added, 1 + 1.
    EXPECT_EQ(f.unread(), 2);
}

TEST(CmFileModel, UnreadCountsStayStillWhileTheLogIsOnShow)
{
    FileFixture f;
    f.chat().isConnManager = true;
    f.instance->spawn(f.chat().toggleCMFilePage());
    f.run();
    ASSERT_TRUE(f.chat().isShowCMSidePage());
    f.files().onFileTransferLog(transfer(report(1, 5, 1, 10)));
    f.files().onFileTransferLog({{"remove", Json{{"connId", 1}, {"path", "/a"}}.dump()}});
    EXPECT_EQ(f.unread(), 0);
    // The second toggle hides the page again, so new rows count from here on.
    f.instance->spawn(f.chat().toggleCMFilePage());
    f.run();
    f.files().onFileTransferLog(transfer(report(1, 6, 1, 10)));
    f.files().onFileTransferLog(transfer(report(1, 6, 2, 10)));
    EXPECT_EQ(f.unread(), 1) << "a new row counts once";
}

TEST(CmFileModel, AHeldClientsLogExistsFromItsFirstEventAndAnUnknownConnectionsIsDropped)
{
    FileFixture f;
    // Held but never made current: its log has to come from the event itself.
    f.hold(2, "222");
    f.files().onFileTransferLog(transfer(report(2, 5, 1, 10)));
    ASSERT_TRUE(f.files().jobTables.contains(2));
    EXPECT_EQ(f.rows(2).size(), 1u);
    EXPECT_EQ(f.unread(2), 1);

    f.files().onFileTransferLog(transfer(report(7, 5, 1, 10)));
    f.files().onFileTransferLog({{"rename", Json{{"connId", 7}, {"path", "a"}, {"newName", "b"}}.dump()}});
    EXPECT_FALSE(f.files().jobTables.contains(7));
    // One line for the transfer and one for the rename.
    EXPECT_EQ(f.logs.count("jobTable should not be null"), 2u);
}

TEST(CmFileModel, ABadReportStopsItsEventButKeepsTheReportsBeforeIt)
{
    FileFixture f;
    // The second report carries a text where a boolean belongs; the third is well formed but must
    // not be reached.
    const Json reports =
        Json::array({report(1, 1, 1, 10), report(1, 2, 1, 10, {{"done", "yes"}}), report(1, 3, 1, 10)});
    f.files().onFileTransferLog({{"transfer", reports.dump()}});
    EXPECT_EQ(f.rows().size(), 1u);
    EXPECT_EQ(f.logs.countPrefix("onFileTransferLog:"), 1u);
    // Broken JSON, a payload that is no text, a list where an object belongs and an unknown kind:
    // none may add a row or throw out of the call.
    f.files().onFileTransferLog({{"transfer", "{"}});
    f.files().onFileTransferLog({{"transfer", 5}});
    f.files().onFileTransferLog({{"remove", "[1]"}});
    f.files().onFileTransferLog({{"other", "{}"}});
    EXPECT_EQ(f.rows().size(), 1u);
    // "id" of any type: its text form is read.
    f.files().onFileTransferLog(transfer(report(1, 0, 1, 10, {{"id", "1"}})));
    // The text "1" finds the row made for the number 1, so the log does not grow.
    EXPECT_EQ(f.rows().size(), 1u);
}

TEST(CmFileModel, TheShownLogSwitchesAfterATurn)
{
    FileFixture f;
    f.hold(2, "222");
    f.files().updateCurrentClientId(2);
    // Until the loop has turned, the window still shows the former connection's log.
    EXPECT_EQ(f.files().currentJobTable.get(), f.files().jobTables.at(1));
    f.run();
    EXPECT_EQ(f.files().currentJobTable.get(), f.files().jobTables.at(2));
    QSignalSpy refreshed(f.files().currentJobTable.get().get(), &RxBase::changed);
    f.files().onFileTransferLog(transfer(report(2, 5, 1, 10)));
    EXPECT_GE(refreshed.count(), 1);
}

} // namespace
} // namespace ui
