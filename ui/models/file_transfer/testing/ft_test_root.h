#pragma once

// The test root of the file models until the session root has its peer information and dialog
// widgets: a real FFI (its session id), scripted dialogs answered by the test through their
// results, and a peer information the test sets. Everything runs in virtual time against the
// stand-in core.

#include "file_model.h"

#include <app_harness.h>
#include <ffi.h>
#include <shared_result.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::ft::testing {

class ScriptedDialogs : public FileTransferDialogs
{
public:
    struct Question
    {
        Question(Scheduler& scheduler, std::string kind, FileConfirmRequest request)
            : kind(std::move(kind))
            , request(std::move(request))
            , answer(scheduler)
        {}
        std::string kind; // "overwrite" or "remove"
        FileConfirmRequest request;
        SharedResult<std::optional<bool>> answer;
    };
    struct RenameBox
    {
        explicit RenameBox(Scheduler& scheduler, RenameRequest request)
            : request(std::move(request))
            , closed(scheduler)
        {}
        RenameRequest request;
        std::vector<std::string> errors;
        SharedResult<bool> closed;
    };

    explicit ScriptedDialogs(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {}

    Task<std::optional<bool>> confirmOverwrite(FileConfirmRequest request) override;
    Task<std::optional<bool>> confirmRemove(FileConfirmRequest request) override;
    Task<void> askRename(RenameRequest request) override;
    void showLoading(const std::string& text) override { loading.push_back(text); }
    void dismissAll() override { ++dismissals; }
    void msgBox(const std::string& type, const std::string& title, const std::string& text,
                const std::string& link) override
    {
        messageBoxes.push_back({type, title, text, link});
    }

    // The questions not answered yet, oldest first.
    std::vector<std::shared_ptr<Question>> open() const;
    // Answers the oldest open question, ticking "Do this for all conflicts" first when asked.
    void answer(std::optional<bool> value, std::optional<bool> forAll = std::nullopt);

    std::vector<std::shared_ptr<Question>> asked;
    std::vector<std::shared_ptr<RenameBox>> renames;
    std::vector<std::string> loading;
    int dismissals = 0;
    std::vector<std::vector<std::string>> messageBoxes;

private:
    Task<std::optional<bool>> ask(std::string kind, FileConfirmRequest request);
    Scheduler& m_scheduler;
};

class FtTestRoot
{
public:
    explicit FtTestRoot(std::string platform = "Linux", std::string version = "1.4.0");
    ~FtTestRoot();

    // What the core posted and what that made due, without moving the clock.
    void settle();
    void advance(std::int64_t ms);
    void spawn(Task<void> task) { tasks.spawn(std::move(task)); }
    // Calls of one method, formatted, in call order.
    std::vector<std::string> callsOf(std::string_view method) const;
    std::string sessionText() const { return ffi->sessionId.toString(); }
    // The session root goes away; the model stays.
    void dropRoot() { ffi.reset(); }
    // Hands one event of the session's stream to the model's entry points, as the session root's
    // dispatcher will.
    void dispatch(const std::string& json);
    // Submits a text to the newest rename box.
    void submitRename(const std::string& text);

    ui::testing::InstanceFixture fixture;
    std::shared_ptr<FFI> ffi;
    ScriptedDialogs dialogs;
    FilePeerInfo peer;
    std::unique_ptr<FileModel> model;
    TaskSet tasks;
};

// A directory object of the core's JSON: entries as {name, kind, size, modified}.
struct TestEntry
{
    std::string name;
    int kind = 4;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};
std::string listingJson(const std::string& path, const std::vector<TestEntry>& entries, std::int64_t id = 0);
// An entry at /d/<name>.
EntryPtr makeEntry(std::string name, int kind, std::int64_t size = 0, std::int64_t modified = 0);
std::vector<std::string> entryNames(const std::vector<EntryPtr>& entries);
// The file_dir event of a listing.
EventMap fileDirEvent(const std::string& json, bool isLocal);

} // namespace ui::ft::testing
