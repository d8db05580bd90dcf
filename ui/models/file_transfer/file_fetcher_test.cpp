/*
 * Exercises the fetcher through a model built by the test root. Reads run as spawned coroutines,
 * answers and errors enter through the model's receive and handle methods, and root.advance moves
 * time so that limits can be hit to the millisecond. root.settle lets queued work finish before a
 * check. Recorded core calls show how many requests were really sent.
 */
#include "file_fetcher.h"

#include "ft_test_root.h"

#include <control.h>

#include <gtest/gtest.h>

namespace ui::ft {
namespace {

using testing::fileDirEvent;
using testing::listingJson;

// A slot has two layers: the optional is empty while the read is pending, and the result inside
// holds a listing or an error. So **slot tests success and ***slot is the listing pointer.
class FtFetcher : public ::testing::Test
{
protected:
    // Starts a read; its result lands in the returned slot.
    std::shared_ptr<std::optional<DirectoryResult>> read(std::string path, bool showHidden = false)
    {
        auto slot = std::make_shared<std::optional<DirectoryResult>>();
        // The lambda captures nothing and takes its data as parameters. Parameters live in the
        // coroutine frame, whereas captures would die with the temporary lambda while the read is
        // still suspended.
        root.spawn([](FileFetcher& fetcher, std::string path, bool hidden,
                      std::shared_ptr<std::optional<DirectoryResult>> slot) -> Task<void> {
            *slot = co_await fetcher.fetchDirectory(path, false, hidden);
        }(fetcher(), std::move(path), showHidden, slot));
        root.settle();
        return slot;
    }
    // With the default id of 0 the event is matched by path as a remote listing.
    void answer(const std::string& path, std::int64_t id = 0)
    {
        root.model->receiveFileDir(fileDirEvent(listingJson(path, {{"f", 4, 1}}, id), false));
        root.settle();
    }
    FileFetcher& fetcher() { return root.model->fileFetcher; }
    // A pending read and a successful one both give "(no error)", so tests for those states check
    // the slot itself.
    static std::string error(const std::shared_ptr<std::optional<DirectoryResult>>& slot)
    {
        return slot->has_value() && !**slot ? (*slot)->error().message : "(no error)";
    }

    testing::FtTestRoot root;
};

TEST_F(FtFetcher, TwoCallersShareOneRemoteRequest)
{
    auto first = read("/x");
    auto second = read("/x");
    // The second caller found a pending entry with the same flag and joined it instead of sending.
    EXPECT_EQ(root.callsOf("sessionReadRemoteDir").size(), 1u);
    EXPECT_TRUE(fetcher().hasPendingRemoteRead("/x"));
    answer("/x");
    ASSERT_TRUE(first->has_value() && **first);
    ASSERT_TRUE(second->has_value() && **second);
    // Compares the shared pointers, so both callers hold the same listing object and not equal
    // copies.
    EXPECT_EQ(***first, ***second);
    EXPECT_FALSE(fetcher().hasPendingRemoteRead("/x"));
}

TEST_F(FtFetcher, TheOtherHiddenFlagWaitsForTheFirstReadOrFailsAcrossAGeneration)
{
    auto plain = read("/x", false);
    auto hidden = read("/x", true);
    // Only the hidden=false request is out; the other caller waits for it to end.
    EXPECT_EQ(root.callsOf("sessionReadRemoteDir"),
              (std::vector<std::string>{"sessionReadRemoteDir(" + root.sessionText() + ", /x, false)"}));
    answer("/x");
    EXPECT_TRUE(plain->has_value() && **plain);
    // The first answer must not satisfy the caller that wanted hidden entries. It only frees the
    // path, after which that caller sends its own request.
    EXPECT_FALSE(hidden->has_value());
    EXPECT_EQ(root.callsOf("sessionReadRemoteDir").back(),
              "sessionReadRemoteDir(" + root.sessionText() + ", /x, true)");
    answer("/x");
    EXPECT_TRUE(hidden->has_value() && **hidden);

    auto before = read("/y", false);
    auto waiting = read("/y", true);
    // One caller waits on the result and the other on the end of that read; both must fail with
    // the same message.
    fetcher().beginRemoteSession();
    root.settle();
    EXPECT_EQ(error(before), FileFetcher::kSessionChanged);
    EXPECT_EQ(error(waiting), FileFetcher::kSessionChanged);
    // Three requests in all: two for /x, one per flag, and one for /y. The waiting /y caller gave
    // up without sending.
    EXPECT_EQ(root.callsOf("sessionReadRemoteDir").size(), 3u);
}

TEST_F(FtFetcher, TheHomeAnswerCompletesTheEmptyPathOnlyWhenItIsTheOneRead)
{
    auto home = read("");
    EXPECT_TRUE(fetcher().isLikelyRemoteHomeResponse("/Users/a"));
    // No read is pending under /Users/a, so the listing goes to the empty path, and the caller
    // learns the real path from it.
    answer("/Users/a");
    ASSERT_TRUE(home->has_value() && **home);
    EXPECT_EQ((***home)->path, "/Users/a");

    auto again = read("");
    auto other = read("/x");
    EXPECT_FALSE(fetcher().isLikelyRemoteHomeResponse("/Users/a"));
    // With two reads pending the answer could belong to neither, so both stay open.
    answer("/Users/a");
    EXPECT_FALSE(again->has_value());
    EXPECT_FALSE(other->has_value());
    // Answers with id 0 from this computer or with an empty path are not the peer's.
    root.model->receiveFileDir(fileDirEvent(listingJson("/x", {}), true));
    root.model->receiveFileDir(fileDirEvent(listingJson("", {}), false));
    root.settle();
    EXPECT_FALSE(other->has_value());
    // Neither read was completed by the dropped answers, so their timers are still running and
    // both expire.
    root.advance(30'000);
    EXPECT_EQ(error(again), "Failed to read dir, timeout");
    EXPECT_EQ(error(other), "Failed to read dir, timeout");
}

TEST_F(FtFetcher, TimeLimitsInVirtualTime)
{
    auto remote = read("/slow");
    // The limit is 30,000 ms: nothing happens at 29,999 and the next millisecond ends the read.
    root.advance(29'999);
    EXPECT_FALSE(remote->has_value());
    root.advance(1);
    EXPECT_EQ(error(remote), "Failed to read dir, timeout");
    // The timeout removed the entry, so this late answer finds no read and the stored error stays.
    answer("/slow");
    EXPECT_EQ(error(remote), "Failed to read dir, timeout");

    std::optional<DirectoryListResult> empty;
    std::optional<DirectoryResult> tree;
    root.spawn([](FileFetcher& f, std::optional<DirectoryListResult>& out) -> Task<void> {
        out = co_await f.readEmptyDirs("/e", false, false);
    }(fetcher(), empty));
    root.spawn([](FileFetcher& f, std::optional<DirectoryResult>& out) -> Task<void> {
        out = co_await f.fetchDirectoryRecursiveToRemove(7, "/t", false);
    }(fetcher(), tree));
    // Both kinds of read have a limit of 2,000 ms, so one step short of it leaves them pending.
    root.advance(1'999);
    EXPECT_FALSE(empty.has_value());
    EXPECT_FALSE(tree.has_value());
    root.advance(1);
    ASSERT_TRUE(empty && !*empty);
    EXPECT_EQ(empty->error().message, "Failed to read empty dirs, timeout");
    ASSERT_TRUE(tree && !*tree);
    EXPECT_EQ(tree->error().message, "Failed to read dir, timeout");
    // isLocal was false, so the first flag after the path is true.
    EXPECT_EQ(
        root.callsOf("sessionReadDirToRemoveRecursive"),
        (std::vector<std::string>{"sessionReadDirToRemoveRecursive(" + root.sessionText() + ", 7, /t, true, true)"}));
}

TEST_F(FtFetcher, JobErrorWithIdZeroFailsOnlyASingleRead)
{
    auto one = read("/a");
    // Id 0 names no recursive read, so the error goes to the sole pending remote listing.
    root.model->handleJobError({{"id", "0"}, {"err", "no such dir"}});
    root.settle();
    EXPECT_EQ(error(one), "no such dir");

    auto unknown = read("/u");
    // The id may also be a number, and an error without text still ends the read, with a default
    // message.
    root.model->handleJobError({{"id", 0}});
    root.settle();
    EXPECT_EQ(error(unknown), "Unknown error");

    auto a = read("/a");
    auto b = read("/b");
    // With /a and /b pending there is no telling which one failed, so neither is touched.
    root.model->handleJobError({{"id", "0"}, {"err", "x"}});
    root.settle();
    EXPECT_FALSE(a->has_value());
    EXPECT_FALSE(b->has_value());

    std::optional<DirectoryResult> tree;
    root.spawn([](FileFetcher& f, std::optional<DirectoryResult>& out) -> Task<void> {
        // Even for a local directory the recursive read stays pending until an event with its id
        // arrives, here an error.
        out = co_await f.fetchDirectoryRecursiveToRemove(9, "/t", true);
    }(fetcher(), tree));
    root.settle();
    root.model->handleJobError({{"id", "9"}, {"err", "denied"}});
    root.settle();
    ASSERT_TRUE(tree && !*tree);
    EXPECT_EQ(tree->error().message, "denied");
}

TEST_F(FtFetcher, AnAnswerPostedBeforeTheSendReturnsCompletesTheRead)
{
    auto& model = *root.model;
    standin_core::setAnswerFunction("wire_session_read_remote_dir", [&model](const standin_core::RecordedCall& call) {
        model.receiveFileDir(fileDirEvent(listingJson(call.arguments.at(1).bytes, {}), false));
        return standin_core::Answer::value(standin_core::CoreValue::null());
    });
    standin_core::setAnswerFunction("wire_session_read_remote_empty_dirs_recursive_sync",
                                    [&model](const standin_core::RecordedCall& call) {
                                        const nlohmann::ordered_json value = {
                                            {"path", call.arguments.at(1).bytes},
                                            {"empty_dirs", {nlohmann::ordered_json::parse(listingJson("/e/sub", {}))}}};
                                        model.receiveEmptyDirs({{"value", value.dump()}, {"is_local", "false"}});
                                        return standin_core::Answer::value(standin_core::CoreValue::null());
                                    });
    standin_core::setAnswerFunction(
        "wire_session_read_dir_to_remove_recursive", [&model](const standin_core::RecordedCall& call) {
            // Id 5 is that of the recursive read started below. The event is marked local although
            // the read is remote, which does not matter because positive ids are matched by id
            // alone.
            model.receiveFileDir(fileDirEvent(listingJson(call.arguments.at(3).bytes, {{"f", 4, 3}}, 5), true));
            return standin_core::Answer::value(standin_core::CoreValue::null());
        });
    auto listing = read("/now");
    ASSERT_TRUE(listing->has_value() && **listing);
    EXPECT_EQ((***listing)->path, "/now");

    std::optional<DirectoryListResult> empty;
    std::optional<DirectoryResult> tree;
    root.spawn([](FileFetcher& f, std::optional<DirectoryListResult>& out) -> Task<void> {
        out = co_await f.readEmptyDirs("/e", false, false);
    }(fetcher(), empty));
    root.spawn([](FileFetcher& f, std::optional<DirectoryResult>& out) -> Task<void> {
        out = co_await f.fetchDirectoryRecursiveToRemove(5, "/t", false);
    }(fetcher(), tree));
    root.settle();
    ASSERT_TRUE(empty && *empty);
    ASSERT_EQ((*empty)->size(), 1u);
    // The listing is the element of empty_dirs, not the requested path /e, which only serves as
    // the key.
    EXPECT_EQ((**empty)[0]->path, "/e/sub");
    ASSERT_TRUE(tree && *tree);
    EXPECT_EQ((**tree)->entries.size(), 1u);
}

TEST_F(FtFetcher, AFailedSendFailsAtOnceAndALateTimerNeverRemovesANewerRead)
{
    root.fixture.core.fail("sessionReadRemoteDir", "peer unreachable");
    auto failed = read("/x");
    EXPECT_EQ(error(failed), "peer unreachable");
    // A failed send leaves no entry behind, so the same path can be read again right away.
    EXPECT_FALSE(fetcher().hasPendingRemoteRead("/x"));
    root.fixture.core.clearScript("sessionReadRemoteDir");

    auto first = read("/x");
    // Counted from the first read, it is answered at 20,000 ms and the newer one starts then, with
    // its own limit at 50,000.
    root.advance(20'000);
    answer("/x");
    auto newer = read("/x");
    // Now at 30,000 ms, where only the first read would have expired; the newer read has used
    // 10,000 of its time.
    root.advance(10'000); // the first read's time limit passes
    EXPECT_TRUE(fetcher().hasPendingRemoteRead("/x"));
    EXPECT_FALSE(newer->has_value());
    // Reaches 50,000 ms, the newer read's own limit.
    root.advance(20'000);
    EXPECT_EQ(error(newer), "Failed to read dir, timeout");
}

TEST_F(FtFetcher, LocalReadsAreTheCoresAnswer)
{
    // The scripted reply is the whole answer, so the read finishes without any event from the
    // model.
    root.fixture.core.answer("sessionReadLocalDirSync", listingJson("/l", {{"a", 4, 1}, {"b", 1}}));
    std::optional<DirectoryResult> local;
    root.spawn([](FileFetcher& f, std::optional<DirectoryResult>& out) -> Task<void> {
        out = co_await f.fetchDirectory("/l", true, true);
    }(fetcher(), local));
    root.settle();
    ASSERT_TRUE(local && *local);
    EXPECT_EQ((**local)->entries.size(), 2u);
    // The entry has nothing but a name, which makes the decoder reject the listing. The slot still
    // holds the earlier success, so the check below also shows that it was overwritten.
    root.fixture.core.answer("sessionReadLocalDirSync", R"({"id":0,"path":"/l","entries":[{"name":"a"}]})");
    root.spawn([](FileFetcher& f, std::optional<DirectoryResult>& out) -> Task<void> {
        out = co_await f.fetchDirectory("/l", true, true);
    }(fetcher(), local));
    root.settle();
    ASSERT_TRUE(local && !*local);
    // The decoder's error code reaches the caller unchanged instead of being wrapped in the
    // fetcher's own.
    EXPECT_EQ(local->error().code, kInvalidListing);
}

} // namespace
} // namespace ui::ft
