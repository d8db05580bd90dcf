/*
 * Drives the overwrite queue of a FileModel from posted events to the calls the core receives,
 * with scripted dialog answers in place of a user. The fixture starts the loop and registers one
 * batch of two jobs; a test posts questions, calls tick so the loop picks them up, answers the
 * open dialog and settles the coroutines. Dialogs and calls accumulate over a test, so later
 * expectations count from its start. The last two tests cover refresh order, closing and the model
 * that a session root owns.
 */
#include "file_model.h"

#include "ft_test_root.h"

#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

namespace ui::ft {
namespace {

class FtOverwriteQueue : public ::testing::Test
{
protected:
    FtOverwriteQueue()
    {
        root.model->evtLoop.onReady();
        batch = addBatch(2);
    }
    JobController& jobs() { return root.model->jobController; }
    // Registers the new jobs together, so that one for-all answer covers the returned ids and no
    // others.
    std::vector<std::int32_t> addBatch(int size)
    {
        std::vector<std::int32_t> ids;
        for (int i = 0; i < size; ++i) {
            Entry e;
            e.path = "/src/" + std::to_string(i);
            ids.push_back(jobs().addTransferJob(e, false));
        }
        jobs().registerTransferConflictBatch(ids);
        return ids;
    }
    void question(std::int32_t id, std::string fileNum = "0")
    {
        root.model->postOverrideFileConfirm({{"id", std::to_string(id)},
                                             {"file_num", fileNum},
                                             {"read_path", "/dst/" + std::to_string(id)},
                                             {"is_identical", "false"},
                                             {"is_upload", "true"}});
    }
    // The loop's next check and what it leads to.
    void tick() { root.advance(100); }
    // "(id, fileNum, needOverride, remember, isUpload)" of every answer sent.
    std::vector<std::string> answers() const
    {
        std::vector<std::string> out;
        const auto prefix = "sessionSetConfirmOverrideFile(" + root.sessionText() + ", ";
        for (const auto& call : root.callsOf("sessionSetConfirmOverrideFile")) {
            // Cuts the call's name, the session and the closing bracket: for job 5, a call ending
            // in "5, 0, true, false, true)" leaves "5, 0, true, false, true".
            out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
        }
        return out;
    }
    std::string id(int i) const { return std::to_string(batch[std::size_t(i)]); }

    testing::FtTestRoot root;
    ui::testing::LogCapture logs;
    std::vector<std::int32_t> batch;
};

// Both questions are queued before the tick, yet one dialog opens; the second follows the first
// answer without another tick. The empty answer is sent as needOverride false, and remember stays
// false because for-all was not ticked.
TEST_F(FtOverwriteQueue, TheSecondDialogOpensOnlyAfterTheFirstAnswer)
{
    question(batch[0]);
    question(batch[1]);
    tick();
    ASSERT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_EQ(root.dialogs.asked[0]->request.content, "/dst/" + id(0));
    EXPECT_TRUE(root.dialogs.asked[0]->request.showCheckbox);
    EXPECT_FALSE(root.dialogs.asked[0]->request.forAll);
    root.dialogs.answer(true);
    root.settle();
    ASSERT_EQ(root.dialogs.asked.size(), 2u);
    root.dialogs.answer(std::nullopt);
    root.settle();
    EXPECT_EQ(answers(),
              (std::vector<std::string>{id(0) + ", 0, true, false, true", id(1) + ", 0, false, false, true"}));
}

TEST_F(FtOverwriteQueue, ForAllWithOkAndWithSkip)
{
    question(batch[0]);
    question(batch[1]);
    tick();
    root.dialogs.answer(true, true);
    root.settle();
    // The second job is answered without a dialog, and with remember true, because
    // doForAllConflicts keeps its value until a dialog resets it.
    EXPECT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_EQ(answers(), (std::vector<std::string>{id(0) + ", 0, true, true, true", id(1) + ", 0, true, true, true"}));

    const auto skipped = addBatch(2);
    question(skipped[0]);
    question(skipped[1]);
    tick();
    ASSERT_EQ(root.dialogs.asked.size(), 2u);
    // The new batch drops the old answer, and its dialog starts unticked although the one before
    // was ticked.
    EXPECT_FALSE(root.dialogs.asked[1]->request.forAll);
    root.dialogs.answer(std::nullopt, true);
    root.settle();
    EXPECT_EQ(root.dialogs.asked.size(), 2u);
    const auto sent = answers();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], std::to_string(skipped[1]) + ", 0, false, true, true");
}

// False cancels both jobs, hence two sessionCancelJob calls and no answer. The second question was
// queued while its job was still active, so it is dropped on consumption, with the inactive-job
// log and not the stale one.
TEST_F(FtOverwriteQueue, CancelEndsTheWholeBatch)
{
    question(batch[0]);
    question(batch[1]);
    tick();
    root.dialogs.answer(false);
    root.settle();
    EXPECT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(root.callsOf("sessionCancelJob").size(), 2u);
    EXPECT_EQ(logs.countPrefix("Ignore override confirm for inactive job: "), 1u);
    EXPECT_EQ(jobs().job(batch[1])->err, "cancel");
}

TEST_F(FtOverwriteQueue, ARememberedAnswerServesItsBatchEvenAfterTheQueueDrained)
{
    question(batch[0]);
    tick();
    root.dialogs.answer(true, true);
    root.settle();
    // Gives the loop a turn with nothing queued, so the next question has to be answered from what
    // jobController remembers.
    tick();
    question(batch[1]);
    tick();
    EXPECT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_EQ(answers().back(), id(1) + ", 0, true, true, true");

    // Another batch asks again.
    const auto other = addBatch(1);
    question(other[0]);
    tick();
    ASSERT_EQ(root.dialogs.asked.size(), 2u);
    EXPECT_FALSE(root.dialogs.asked[1]->request.forAll);
}

TEST_F(FtOverwriteQueue, StaleAndMalformedQuestionsAreLoggedAndTheQueueGoesOn)
{
    // An unknown job and an id that does not parse are both refused on posting and are not queued.
    question(424242);
    root.model->postOverrideFileConfirm({{"id", "x"}});
    EXPECT_EQ(logs.countPrefix("Ignore stale override confirm event: "), 2u);

    // file_num is parsed only after the dialog is answered, so the bad question still opens one;
    // its failure then lets the next question through.
    question(batch[0], "x");
    question(batch[1]);
    tick();
    root.dialogs.answer(true);
    root.settle();
    EXPECT_EQ(logs.count("Failed to answer override confirm: file_num is not an integer: x, job id: " + id(0)), 1u);
    ASSERT_EQ(root.dialogs.asked.size(), 2u);
    root.dialogs.answer(true);
    root.settle();
    EXPECT_EQ(answers(), (std::vector<std::string>{id(1) + ", 0, true, false, true"}));

    // A failing core call ends only its own question.
    const auto more = addBatch(2);
    standin_core::queueAnswer("wire_session_set_confirm_override_file", standin_core::Answer::failure("refused"));
    question(more[0]);
    question(more[1]);
    tick();
    root.dialogs.answer(true);
    root.settle();
    EXPECT_EQ(logs.count("Failed to answer override confirm: refused, job id: " + std::to_string(more[0])), 1u);
    root.dialogs.answer(true);
    root.settle();
    // One answer from before plus two here: the refused call is recorded too.
    EXPECT_EQ(answers().size(), 3u);
    tick();
    EXPECT_TRUE(root.model->evtLoop.running());
}

// The questions still pass the job checks, because the job table outlives the root. With no
// dialogs the answer is empty, so each runs on as a skip until the missing session id ends it with
// a log.
TEST_F(FtOverwriteQueue, AGoneRootAnswersNothingAndTheLoopGoesOn)
{
    question(batch[0]);
    question(batch[1]);
    root.dropRoot();
    tick();
    EXPECT_TRUE(root.dialogs.asked.empty());
    EXPECT_EQ(logs.count("Failed to answer override confirm: the session is gone, job id: " + id(0)), 1u);
    EXPECT_EQ(logs.count("Failed to answer override confirm: the session is gone, job id: " + id(1)), 1u);
    EXPECT_TRUE(root.model->evtLoop.running());
}

// The test spawns refreshAll itself, after jobDone has returned true. The second job's question is
// posted but not ticked before close, so a dialog afterwards would mean that the loop was still
// consuming.
TEST_F(FtOverwriteQueue, JobDoneRereadsBothPanesLocalFirstAndCloseStopsTheLoop)
{
    auto& model = *root.model;
    EXPECT_TRUE(model.jobController.jobDone({{"id", id(0)}, {"file_num", "0"}}));
    root.spawn(model.refreshAll());
    root.settle();
    const auto calls = root.fixture.core.calls();
    const auto local = std::find_if(calls.begin(), calls.end(),
                                    [](const auto& c) { return c.starts_with("sessionReadLocalDirSync"); });
    const auto remote =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("sessionReadRemoteDir"); });
    ASSERT_NE(local, calls.end());
    ASSERT_NE(remote, calls.end());
    EXPECT_LT(local, remote);

    question(batch[1]);
    root.spawn(model.close());
    root.settle();
    tick();
    EXPECT_TRUE(root.dialogs.asked.empty());
    EXPECT_FALSE(model.evtLoop.running());
}

// Every session root owns a file model: it sends for the root's session, reads the root's peer
// information and asks through the dialogs its window hands in.
TEST_F(FtOverwriteQueue, TheSessionRootsOwnModelServesTheRootsSession)
{
    auto& own = root.ffi->fileModel;
    EXPECT_EQ(own.sessionId(), root.ffi->sessionId);
    root.ffi->ffiModel.pi().platform = "Windows";
    root.ffi->ffiModel.pi().version = "1.3.0";
    EXPECT_EQ(own.session().peerInfo().platform, "Windows");
    EXPECT_EQ(own.session().peerInfo().version, "1.3.0");
    // No window has handed in links yet, so dialogs is null while the peer information comes from
    // the root's own fields.
    EXPECT_EQ(own.session().dialogs(), nullptr);

    FileSessionLinks links;
    links.dialogs = [this](FFI&) -> FileTransferDialogs* { return &root.dialogs; };
    own.setLinks(std::move(links));
    // The fixture started the loop of root.model only; the root's own model has a separate one.
    own.evtLoop.onReady();
    Entry e;
    e.path = "/src/own";
    const auto job = own.jobController.addTransferJob(e, false);
    own.jobController.registerTransferConflictBatch({job});
    own.postOverrideFileConfirm({{"id", std::to_string(job)},
                                 {"file_num", "0"},
                                 {"read_path", "/dst/own"},
                                 {"is_identical", "false"},
                                 {"is_upload", "true"}});
    tick();
    root.dialogs.answer(true);
    root.settle();
    EXPECT_EQ(answers(), (std::vector<std::string>{std::to_string(job) + ", 0, true, false, true"}));
}

} // namespace
} // namespace ui::ft
