/*
 * Drives a FileModel in tests without a real session or widgets. The model's dialog calls land in
 * ScriptedDialogs, where a coroutine stays suspended until the test settles its result through
 * answer() or submitRename(). dispatch() feeds events to the model, and settle() and advance()
 * then run the work these leave pending on the fixture's scheduler.
 */
#include "ft_test_root.h"

#include <control.h>

#include <gtest/gtest.h>

namespace ui::ft::testing {

// The question is shared between the `asked` list and this coroutine, so it stays valid for the
// test after the answer has resumed the coroutine.
Task<std::optional<bool>> ScriptedDialogs::ask(std::string kind, FileConfirmRequest request)
{
    auto question = std::make_shared<Question>(m_scheduler, std::move(kind), std::move(request));
    asked.push_back(question);
    co_return co_await question->answer.wait();
}

Task<std::optional<bool>> ScriptedDialogs::confirmOverwrite(FileConfirmRequest request)
{
    return ask("overwrite", std::move(request));
}

Task<std::optional<bool>> ScriptedDialogs::confirmRemove(FileConfirmRequest request)
{
    return ask("remove", std::move(request));
}

// Returns when `closed` is settled, which submitRename() does once a text is accepted.
Task<void> ScriptedDialogs::askRename(RenameRequest request)
{
    auto box = std::make_shared<RenameBox>(m_scheduler, std::move(request));
    renames.push_back(box);
    co_await box->closed.wait();
}

std::vector<std::shared_ptr<ScriptedDialogs::Question>> ScriptedDialogs::open() const
{
    std::vector<std::shared_ptr<Question>> out;
    for (const auto& question : asked) {
        if (!question->answer.settled()) {
            out.push_back(question);
        }
    }
    return out;
}

// With no open question it records a test failure and returns, so a dialog that did not appear is
// reported here.
void ScriptedDialogs::answer(std::optional<bool> value, std::optional<bool> forAll)
{
    const auto waiting = open();
    if (waiting.empty()) {
        ADD_FAILURE() << "no question is open";
        return;
    }
    auto& question = *waiting.front();
    // The tick is delivered before the answer is settled, so the waiting code already finds it
    // when it resumes.
    if (forAll && question.request.onForAllChanged) {
        question.request.onForAllChanged(*forAll);
    }
    question.answer.settle(value);
}

FtTestRoot::FtTestRoot(std::string platform, std::string version)
    : dialogs([this]() -> Scheduler& {
        // `dialogs` needs a scheduler while the members are still being built, so the fixture is
        // initialised here, not in the constructor's body. This relies on `fixture` being declared
        // before `dialogs`.
        fixture.init();
        return *fixture.scheduler;
    }())
    , peer{std::move(platform), std::move(version)}
{
    ffi = FFI::create(*fixture.instance, bridge::SessionId::parse("00000000-0000-4000-8000-000000000063"));
    ffi->id = "987654321";
    FileSessionLinks links;
    links.dialogs = [this](FFI&) -> FileTransferDialogs* { return &dialogs; };
    // Returns a copy of `peer` at the time of the call, so a test can change the peer after
    // construction.
    links.peerInfo = [this](FFI&) { return peer; };
    model = std::make_unique<FileModel>(*fixture.instance, ffi, std::move(links));
}

FtTestRoot::~FtTestRoot()
{
    // Tasks are closed before the model goes, and the model before this root's reference to the
    // FFI. The dialogs and peer that the links reach through `this` are members and outlive both.
    tasks.close();
    model.reset();
    ffi.reset();
}

void FtTestRoot::settle()
{
    // Work run in one round can post to the core again, so the two steps alternate. Six rounds
    // bound the loop; a longer chain goes on at the next settle().
    for (int round = 0; round < 6; ++round) {
        standin_core::drain();
        fixture.scheduler->runPending();
    }
}

void FtTestRoot::advance(std::int64_t ms)
{
    // Settling first lets pending work set its timers before the clock moves; settling again runs
    // what the move made due.
    settle();
    fixture.scheduler->advance(ms);
    settle();
}

std::vector<std::string> FtTestRoot::callsOf(std::string_view method) const
{
    std::vector<std::string> out;
    // The parenthesis makes the match cover the whole method name: "send" does not find
    // "sendFiles(...)".
    const auto prefix = std::string(method) + "(";
    for (const auto& call : standin_core::formattedCalls()) {
        if (call.starts_with(prefix)) {
            out.push_back(call);
        }
    }
    return out;
}

void FtTestRoot::dispatch(const std::string& json)
{
    const auto event = EventMap::parse(json);
    const auto name = event.value("name", "");
    if (name == "file_dir") {
        model->receiveFileDir(event);
    } else if (name == "empty_dirs") {
        model->receiveEmptyDirs(event);
    } else if (name == "job_error") {
        model->handleJobError(event);
    } else if (name == "override_file_confirm") {
        model->postOverrideFileConfirm(event);
    } else if (name == "job_progress") {
        model->jobController.tryUpdateJobProgress(event);
    } else if (name == "update_folder_files") {
        // Names not listed here are ignored. A finished job refreshes the listings just when
        // jobDone() returns true.
        model->jobController.updateFolderFiles(event);
    } else if (name == "job_done" && model->jobController.jobDone(event)) {
        spawn(model->refreshAll());
    }
}

void FtTestRoot::submitRename(const std::string& text)
{
    auto box = dialogs.renames.back();
    // The box and the text are parameters, not captures: parameters are copied into the
    // coroutine's frame, while the lambda object is gone once this statement ends. A rejected text
    // adds an error and leaves the box open for another try.
    spawn([](std::shared_ptr<ScriptedDialogs::RenameBox> box, std::string text) -> Task<void> {
        auto error = co_await box->request.submit(text);
        if (error) {
            box->errors.push_back(*error);
        } else {
            box->closed.settle(true);
        }
    }(box, text));
    settle();
}

std::string listingJson(const std::string& path, const std::vector<TestEntry>& entries, std::int64_t id)
{
    EventMap list = EventMap::array();
    for (const auto& entry : entries) {
        list.push_back({{"entry_type", entry.kind},
                        {"modified_time", entry.modified},
                        {"name", entry.name},
                        {"size", entry.size}});
    }
    return EventMap{{"id", id}, {"path", path}, {"entries", list}}.dump();
}

EventMap fileDirEvent(const std::string& json, bool isLocal)
{
    // The listing travels as JSON text inside the event, and the flag as the text "true" or
    // "false".
    return {{"name", "file_dir"}, {"value", json}, {"is_local", isLocal ? "true" : "false"}};
}

EntryPtr makeEntry(std::string name, int kind, std::int64_t size, std::int64_t modified)
{
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->path = "/d/" + name;
    e->entryKind = kind;
    e->size = size;
    e->modifiedAt = modified;
    return e;
}

std::vector<std::string> entryNames(const std::vector<EntryPtr>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e->name);
    }
    return out;
}

} // namespace ui::ft::testing
