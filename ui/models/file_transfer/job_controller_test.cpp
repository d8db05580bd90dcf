/*
 * Feeds job events, shaped as the core sends them, to the session's JobController and checks the
 * table rows, the core calls, the log and the message boxes that result. Most cases add jobs first
 * and then name them by the returned id in each event, so the order of calls within a case
 * matters. Coroutines are started with root.spawn and driven on by root.settle, while root.advance
 * moves the clock for the timed cases. The last case formats plain JobProgress values without
 * going through a controller.
 */
#include "job_controller.h"

#include "ft_test_root.h"

#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace ui::ft {
namespace {

Entry fileEntry(std::string path, std::int64_t size = 0)
{
    Entry e;
    e.path = std::move(path);
    e.size = size;
    return e;
}

class FtJobs : public ::testing::Test
{
protected:
    // The controller belongs to the model that root holds, so each case gets a fresh table, fresh
    // batch numbers and no pending waiter.
    JobController& jobs() { return root.model->jobController; }
    // Dereferences the lookup without a check, so the id must already be in the table. The row is
    // looked up anew on each call and shows what the latest event left.
    JobProgress& row(std::int32_t id) { return *jobs().job(id); }

    testing::FtTestRoot root;
    ui::testing::LogCapture logs;
};

TEST_F(FtJobs, ProgressEventsUpdateTheirRowAndStopAtTheFirstBadValue)
{
    const auto id = jobs().addTransferJob(fileEntry("/a", 100), false);
    EXPECT_EQ(row(id).state, JobState::inProgress);
    // Attached after the row is added, so that it counts only the refreshes caused by the events
    // below.
    QSignalSpy changed(&jobs().jobTable, &QAbstractItemModel::dataChanged);
    const auto idText = std::to_string(id);
    jobs().tryUpdateJobProgress({{"id", idText}, {"file_num", "2"}, {"speed", "1.5"}, {"finished_size", "40"}});
    EXPECT_EQ(row(id).fileNum, 2);
    EXPECT_DOUBLE_EQ(row(id).speed, 1.5);
    EXPECT_EQ(row(id).finishedSize, 40);
    EXPECT_TRUE(row(id).hasProgress);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);

    // Fields set before the bad value keep their new values.
    jobs().tryUpdateJobProgress({{"id", idText}, {"file_num", "3"}, {"speed", "fast"}, {"finished_size", "50"}});
    EXPECT_EQ(row(id).fileNum, 3);
    EXPECT_EQ(row(id).finishedSize, 40);
    EXPECT_EQ(logs.countPrefix("Failed to tryUpdateJobProgress, evt: "), 1u);
    // Neither an id without a row nor an id that is no integer may touch the table. Together these
    // two calls add one log line, which takes the count from 1 to 2.
    jobs().tryUpdateJobProgress({{"id", "999999"}, {"file_num", "1"}, {"speed", "1"}, {"finished_size", "1"}});
    jobs().tryUpdateJobProgress({{"id", "x"}});
    EXPECT_EQ(logs.countPrefix("Failed to tryUpdateJobProgress, evt: "), 2u);
    // This covers the half-applied event too: it moved fileNum to 3 but announced no refresh.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FtJobs, JobDoneByType)
{
    const auto file = jobs().addDeleteFileJob(fileEntry("/f"), true);
    // With 3 entries and file numbers counted from zero, this removal ends at file number 2.
    const auto dir = jobs().addDeleteDirJob(fileEntry("/d"), true, 3);
    const auto transfer = jobs().addTransferJob(fileEntry("/t", 10), false);
    jobs().registerTransferConflictBatch({transfer});

    EXPECT_TRUE(jobs().jobDone({{"id", std::to_string(file)}}));
    EXPECT_EQ(row(file).state, JobState::done);

    struct Step
    {
        std::string fileNum;
        bool result;
        JobState state;
        std::int64_t recorded;
    };
    // The steps share one row and build on each other. File 1 of 0 to 2 is recorded but leaves the
    // job open, the unreadable number reports false and keeps the recorded 1, and file 2 finishes
    // the job.
    const Step steps[] = {{"1", false, JobState::none, 1},
                          {"0", true, JobState::none, 1}, // a late event: reported true, nothing changes
                          {"x", false, JobState::none, 1},
                          {"2", true, JobState::done, 2}};
    for (const auto& step : steps) {
        EXPECT_EQ(jobs().jobDone({{"id", std::to_string(dir)}, {"file_num", step.fileNum}}), step.result)
            << step.fileNum;
        EXPECT_EQ(row(dir).state, step.state) << step.fileNum;
        EXPECT_EQ(row(dir).fileNum, step.recorded) << step.fileNum;
    }

    // A finished transfer needs no file_num. The event's speed of 9 is not taken over, and the job
    // leaves its conflict batch.
    EXPECT_TRUE(jobs().jobDone({{"id", std::to_string(transfer)}, {"speed", "9"}}));
    EXPECT_EQ(row(transfer).state, JobState::done);
    EXPECT_EQ(row(transfer).fileNum, 0);
    EXPECT_EQ(row(transfer).speed, 0);
    EXPECT_FALSE(jobs().hasTransferConflictJob(transfer));

    // An unknown id leaves its batch and asks for a re-read.
    jobs().registerTransferConflictBatch({424242});
    EXPECT_TRUE(jobs().jobDone({{"id", "424242"}}));
    EXPECT_FALSE(jobs().hasTransferConflictJob(424242));
}

TEST_F(FtJobs, JobErrorsSkippedCancelledAndTheRemovalWaiter)
{
    const auto skipped = jobs().addTransferJob(fileEntry("/s", 70), false);
    // The err text "skipped" ends the job as done instead of failed, and finishedSize rises to the
    // entry's full 70 bytes.
    jobs().jobError({{"id", std::to_string(skipped)}, {"err", "skipped"}, {"file_num", "1"}});
    EXPECT_EQ(row(skipped).state, JobState::done);
    EXPECT_EQ(row(skipped).finishedSize, 70);
    EXPECT_EQ(row(skipped).display(root.model->instance), "Skipped");

    const auto failed = jobs().addTransferJob(fileEntry("/e"), false);
    // The id is an integer here and a text elsewhere; both forms have to find the row.
    jobs().jobError({{"id", failed}, {"err", "disk full"}, {"file_num", "4"}});
    EXPECT_EQ(row(failed).state, JobState::error);
    EXPECT_EQ(row(failed).err, "disk full");
    EXPECT_EQ(row(failed).fileNum, 4);

    const auto cancelled = jobs().addTransferJob(fileEntry("/c"), false);
    // Stands for a job the user has already cancelled: updateJobStatus sets err to "cancel". The
    // late core error must then change neither the state nor that text, or the status line would
    // stop reading "Cancel".
    jobs().updateJobStatus(cancelled, std::nullopt, JobState::done);
    jobs().jobError({{"id", std::to_string(cancelled)}, {"err", "late"}});
    EXPECT_EQ(row(cancelled).state, JobState::done);
    EXPECT_EQ(row(cancelled).err, "cancel");
    EXPECT_EQ(row(cancelled).display(root.model->instance), "Cancel");

    std::optional<CoreResult<EventMap>> waited;
    // The lambda takes the controller and the result as parameters and captures nothing, because
    // the closure is a temporary that is gone after this statement while the coroutine may still
    // be suspended. The referenced objects outlive the settle call below.
    root.spawn([](JobController& jobs, std::optional<CoreResult<EventMap>>& out) -> Task<void> {
        out = co_await jobs.jobResultListener.start();
    }(jobs(), waited));
    const auto dir = jobs().addDeleteDirJob(fileEntry("/d"), false, 2);
    // The waiter has to be listening before this event arrives, as it only receives a result that
    // comes while it is pending.
    jobs().jobError({{"id", std::to_string(dir)}, {"err", "denied"}, {"file_num", "1"}});
    root.settle();
    // A failed removal still completes the wait successfully: the result holds the event itself,
    // and the failure is read from its "err" value. An error result is kept for the listener's own
    // refusals and timeouts.
    ASSERT_TRUE(waited && *waited);
    EXPECT_EQ((**waited)["err"], "denied");

    jobs().jobError({{"id", "nope"}, {"err", "x"}});
    EXPECT_EQ(logs.countPrefix("Ignore job error with invalid id: "), 1u);
}

TEST_F(FtJobs, BatchesStartAtOneAndCancellingGoesOnPastAFailure)
{
    // An empty batch uses up no number, so the first real batch below still gets 1.
    jobs().registerTransferConflictBatch({});
    const auto a = jobs().addTransferJob(fileEntry("/a"), false);
    const auto b = jobs().addTransferJob(fileEntry("/b"), false);
    const auto c = jobs().addTransferJob(fileEntry("/c"), false);
    jobs().registerTransferConflictBatch({a, b});
    jobs().registerTransferConflictBatch({c});
    EXPECT_EQ(jobs().transferConflictBatchId(a), 1);
    EXPECT_EQ(jobs().transferConflictBatchId(b), 1);
    EXPECT_EQ(jobs().transferConflictBatchId(c), 2);

    // Naming one job of the batch is enough for the answer to hold for the batch as a whole, and
    // batch 2 stays without one.
    jobs().rememberTransferConflictBatch(a, true);
    EXPECT_EQ(jobs().transferConflictRememberOverrideConfirm(1), true);
    EXPECT_EQ(jobs().transferConflictRememberOverrideConfirm(2), std::nullopt);

    // The queued failure meets the first cancel call, which is the one for a. The loop must log it
    // and still go on to b.
    standin_core::queueAnswer("wire_session_cancel_job", standin_core::Answer::failure("already gone"));
    QSignalSpy changed(&jobs().jobTable, &QAbstractItemModel::dataChanged);
    // Cancelling through b takes in the whole batch, in the order the ids were registered.
    root.spawn(jobs().cancelTransferConflictBatch(b));
    root.settle();
    const auto sid = root.sessionText();
    EXPECT_EQ(root.callsOf("sessionCancelJob"),
              (std::vector<std::string>{"sessionCancelJob(" + sid + ", " + std::to_string(a) + ")",
                                        "sessionCancelJob(" + sid + ", " + std::to_string(b) + ")"}));
    EXPECT_EQ(logs.count("Failed to cancel transfer job " + std::to_string(a) + " in conflict batch: already gone"),
              1u);
    // The job whose core call failed is marked cancelled just like the other one and leaves the
    // batch as well.
    for (auto id : {a, b}) {
        EXPECT_EQ(row(id).state, JobState::done);
        EXPECT_EQ(row(id).err, "cancel");
        EXPECT_FALSE(jobs().hasTransferConflictJob(id));
    }
    EXPECT_EQ(row(c).state, JobState::inProgress);
    // The remembered answer goes once its batch has lost its last job, so it can't be applied to a
    // later one.
    EXPECT_EQ(jobs().rememberedBatchId(), std::nullopt);
    // One refresh spans the table, rather than one per cancelled job. Its bottom row is 2, the row
    // of c, although c itself didn't change.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
}

TEST_F(FtJobs, LoadLastJobWithAndWithoutAutoStart)
{
    const auto sid = root.sessionText();
    const auto existing = jobs().addTransferJob(fileEntry("/r/kept"), true);
    // The saved id matches a row that is still in the table, so the job is restored into that row
    // and no second one is added. For a remote job the core call names the remote path first, as
    // the source.
    const nlohmann::ordered_json kept = {{"id", existing},      {"remote", "/r/kept"}, {"to", "/l/kept"},
                                         {"show_hidden", true}, {"file_num", 2},       {"is_remote", true},
                                         {"auto_start", true}};
    root.spawn(jobs().loadLastJob({{"value", kept.dump()}}));
    root.settle();
    EXPECT_EQ(jobs().jobTable.size(), 1u);
    const auto idText = std::to_string(existing);
    EXPECT_EQ(root.callsOf("sessionAddJob"), (std::vector<std::string>{"sessionAddJob(" + sid + ", " + idText +
                                                                       ", /r/kept, /l/kept, 2, true, true)"}));
    EXPECT_EQ(root.callsOf("sessionResumeJob"),
              (std::vector<std::string>{"sessionResumeJob(" + sid + ", " + idText + ", true)"}));
    EXPECT_TRUE(jobs().hasTransferConflictJob(existing));

    // Without an id a new row is added. It stays paused and no resume call is made, even though
    // auto_start is true. As the job is not remote, source and target swap: "/l/up" comes first
    // and becomes the job's name.
    const nlohmann::ordered_json paused = {{"remote", "/r/up"}, {"to", "/l/up"},      {"show_hidden", false},
                                           {"file_num", 0},     {"is_remote", false}, {"auto_start", true}};
    root.spawn(jobs().loadLastJob({{"value", paused.dump()}}));
    root.settle();
    ASSERT_EQ(jobs().jobTable.size(), 2u);
    const auto& added = *jobs().jobTable.rows()[1];
    EXPECT_EQ(added.state, JobState::paused);
    EXPECT_EQ(added.jobName, "/l/up");
    EXPECT_EQ(root.callsOf("sessionAddJob").back(),
              "sessionAddJob(" + sid + ", " + std::to_string(added.id) + ", /l/up, /r/up, 0, false, false)");
    EXPECT_EQ(root.callsOf("sessionResumeJob").size(), 1u);

    // show_hidden is a text where a boolean is expected, so the description is rejected before a
    // row is added.
    root.spawn(jobs().loadLastJob(
        {{"value", R"({"remote":"/r","to":"/l","show_hidden":"yes","file_num":0,"is_remote":false})"}}));
    root.settle();
    EXPECT_EQ(jobs().jobTable.size(), 2u);
}

TEST_F(FtJobs, TheOneWayTipIsShownOncePerThreeSeconds)
{
    const nlohmann::ordered_json tip = {{"id", "5"}, {"err", "one-way-file-transfer-tip"}};
    // Moves past the 3000 ms interval first so that the first tip isn't held back. The second tip
    // comes 2999 ms after the shown one and is dropped, while the third comes 3001 ms after it and
    // is shown.
    root.advance(3001);
    jobs().jobError(tip);
    root.advance(2999);
    jobs().jobError(tip);
    ASSERT_EQ(root.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(root.dialogs.messageBoxes[0],
              (std::vector<std::string>{"custom-nocancel", "Error", "one-way-file-transfer-tip", ""}));
    root.advance(2);
    jobs().jobError(tip);
    EXPECT_EQ(root.dialogs.messageBoxes.size(), 2u);
    // The dropped tip is logged all the same: three log lines against two boxes.
    EXPECT_EQ(logs.countPrefix("jobError "), 3u);
}

TEST_F(FtJobs, TheResultListenerRefusesASecondWaitAndTimesOut)
{
    std::optional<CoreResult<EventMap>> first;
    std::optional<CoreResult<EventMap>> second;
    root.spawn([](JobController& jobs, std::optional<CoreResult<EventMap>>& a,
                  std::optional<CoreResult<EventMap>>& b) -> Task<void> {
        // The call itself takes the listener's only slot, before the task is awaited. Otherwise
        // the next start would get the slot and b would not be refused.
        auto firstWait = jobs.jobResultListener.start();
        b = co_await jobs.jobResultListener.start();
        a = co_await std::move(firstWait);
    }(jobs(), first, second));
    root.settle();
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(second->error().message, "Already start listen");
    // The wait is still open at 4999 ms and ends at exactly 5000 ms. The slot is free again
    // afterwards.
    root.advance(4999);
    EXPECT_FALSE(first);
    root.advance(1);
    ASSERT_TRUE(first && !*first);
    EXPECT_EQ(first->error().message, "Time out");
    EXPECT_FALSE(jobs().jobResultListener.pending());
}

TEST_F(FtJobs, FallbackIdsComeFromTheTopOfTheRange)
{
    const auto fromCore = JobID::next(root.model->instance);
    EXPECT_GE(fromCore, 101);
    EXPECT_LT(fromCore, 1'000'000);
    // Three ways for the core to give no usable id: a failed call, a text that is no integer, and
    // an integer below 1. Each is logged and answered from the fallback counter, whose range lies
    // far above the core ids accepted earlier in this test.
    for (const auto& script : {std::string("fail"), std::string("12.5"), std::string("0")}) {
        if (script == "fail") {
            root.fixture.core.fail("mainGetCommonSync", "core down");
        } else {
            root.fixture.core.answer("mainGetCommonSync", script);
        }
        const auto id = JobID::next(root.model->instance);
        EXPECT_GE(id, 2'000'000'000) << script;
    }
    EXPECT_EQ(logs.countPrefix("Failed to get transfer job id: "), 3u);
}

TEST_F(FtJobs, FolderFilesAreClampedToTheIntegerRange)
{
    const auto id = jobs().addTransferJob(fileEntry("/dir"), false);
    // The folder details are JSON text inside the event. 1e300 is far beyond 64 bits, and
    // converting such a double directly would be undefined, so it has to be clamped first. A
    // fraction is cut off, so 12.9 becomes 12.
    jobs().updateFolderFiles(
        {{"info", nlohmann::ordered_json{{"id", id}, {"num_entries", 4}, {"total_size", 1e300}}.dump()}});
    EXPECT_EQ(row(id).entryCount, 4);
    EXPECT_EQ(row(id).totalSize, std::numeric_limits<std::int64_t>::max());
    jobs().updateFolderFiles(
        {{"info", nlohmann::ordered_json{{"id", id}, {"num_entries", 5}, {"total_size", 12.9}}.dump()}});
    EXPECT_EQ(row(id).totalSize, 12);
    jobs().updateFolderFiles({{"info", "{"}});
    EXPECT_EQ(logs.countPrefix("update folder files: "), 2u);
}

TEST(FtJobStatus, StatusLinesAndPercent)
{
    testing::FtTestRoot root;
    auto& instance = root.model->instance;
    constexpr std::int64_t kMb = 1024 * 1024;
    JobProgress job;
    job.type = JobType::transfer;
    job.state = JobState::inProgress;
    EXPECT_EQ(job.getStatus(instance), "0/0 files");
    EXPECT_EQ(job.percentText(), "0%");

    job.entryCount = 10;
    job.fileNum = 2;
    job.hasProgress = true;
    job.totalSize = 20 * kMb;
    job.finishedSize = 5 * kMb;
    // File number 2 is the third file, hence 3/10. The percentage comes from the sizes, 5 of 20
    // MB, not from the file count.
    EXPECT_EQ(job.getStatus(instance), "3/10 files, 5.00 MB / 20.00 MB");
    EXPECT_EQ(job.percentText(), "25%");

    job.state = JobState::done;
    EXPECT_EQ(job.getStatus(instance), "Finished, 10/10 files, 20.00 MB");
    EXPECT_EQ(job.finishedSize, job.totalSize);

    JobProgress dir;
    dir.type = JobType::deleteDir;
    dir.entryCount = 3;
    dir.fileNum = 1;
    dir.totalSize = 2048;
    // File number 1 is shown as it is here, unlike the running transfer above, where 2 reads as 3.
    EXPECT_EQ(dir.getStatus(instance), "1/3 files, 2.00 KB");
    dir.state = JobState::error;
    EXPECT_EQ(dir.getStatus(instance), "Error 1/3 files, 2.00 KB");

    JobProgress file;
    file.type = JobType::deleteFile;
    EXPECT_EQ(file.getStatus(instance), "Waiting");
    // A set err takes precedence over the state, which is still none and would read "Waiting".
    file.err = "cancel";
    EXPECT_EQ(file.getStatus(instance), "Cancel");
}

} // namespace
} // namespace ui::ft
