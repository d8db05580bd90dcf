/*
 * Queues the core's overwrite questions, answers them one by one and routes directory and error
 * events to the fetcher, the panes and the job table. A question enters through
 * postOverrideFileConfirm, picks up a remembered answer in onPreConsume and reaches
 * overrideFileConfirm, which replays that answer or opens a dialog before calling the core. An
 * answer has three values: true overwrites, false cancels the batch, empty skips the file. A
 * for-all choice is kept twice, in evtLoop until its events clear and in jobController beyond
 * that.
 */
#include "file_model.h"

#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::file_transfer";

std::string optionalText(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : "null";
}

std::string optionalText(const std::optional<bool>& value)
{
    return value ? (*value ? "true" : "false") : "null";
}

std::optional<std::int32_t> eventId(const EventMap& evt)
{
    const auto text = eventText(evt, "id");
    return text ? parseInt32(*text) : std::nullopt;
}

} // namespace

// The callback reads overrideConfirm and skip through this when it runs, so it sees what
// onPreConsume wrote; the event has to stay alive until then.
FileDialogEvent::Callback FileDialogEvent::findCallback(FileDialogType type) const
{
    if (type != FileDialogType::overwrite) {
        return {};
    }
    return [this](const EventMap& data) -> Task<void> {
        auto model = this->model.lock();
        if (!model) {
            co_return;
        }
        co_await (*model)->overrideFileConfirm(data, overrideConfirm, skip);
    };
}

// Decides which answer the event carries. Say batch 7 follows batch 6: if 7 is the remembered one,
// its stored answer is loaded; if not, the answer from 6 is wiped and the user is asked again. A
// second question of batch 7 keeps what the first left.
Task<void> FileDialogEventLoop::onPreConsume(Event& base)
{
    auto& event = static_cast<FileDialogEvent&>(base);
    auto model = event.model.lock();
    const auto jobId = eventId(event.data);
    std::optional<std::int64_t> batch;
    if (model && jobId) {
        batch = (*model)->jobController.transferConflictBatchId(*jobId);
    }
    const bool remembered = batch && batch == (*model)->jobController.rememberedBatchId();
    if (batch != currentBatchId && !remembered) {
        overrideConfirm.reset();
        skip = false;
    }
    currentBatchId = batch;
    if (remembered) {
        overrideConfirm = (*model)->jobController.transferConflictRememberOverrideConfirm(batch);
        // A remembered batch without a value means skip for all, which has to be told apart from
        // not having been asked.
        skip = !overrideConfirm.has_value();
    }
    event.overrideConfirm = overrideConfirm;
    event.skip = skip;
    log::info(kLog, "FileDialogEventLoop: consuming<jobId: " + eventText(event.data, "id").value_or("null") +
                        " batchId: " + optionalText(batch) + " overrideConfirm: " + optionalText(overrideConfirm) +
                        ", skip: " + (skip ? "true" : "false") + ">");
    co_return;
}

// Wipes the loop's own copy; jobController keeps its one, from which onPreConsume can restore the
// answer for a later question of the same batch.
Task<void> FileDialogEventLoop::onEventsClear()
{
    currentBatchId.reset();
    overrideConfirm.reset();
    skip = false;
    co_return;
}

// Members are built in declaration order, so localController's lambda names a remoteController
// that does not exist yet and must not be called during construction. The session lambdas ask
// m_session on each call, which lets a later setParent take effect.
FileModel::FileModel(UiInstance& instance, std::weak_ptr<FFI> parent, FileSessionLinks links)
    : instance(instance)
    , m_session(std::move(parent), std::move(links))
    , m_self(std::make_shared<FileModel*>(this))
    , fileFetcher(instance, [this] { return m_session.sessionId(); })
    , jobController(
          instance, [this] { return m_session.sessionId(); }, [this] { return m_session.dialogs(); })
    , localController(
          instance, fileFetcher, [this] { return remoteController.directoryData(); }, m_session, true, jobController)
    , remoteController(
          instance, fileFetcher, [this] { return localController.directoryData(); }, m_session, false, jobController)
    , evtLoop(instance.scheduler())
{}

FileModel::~FileModel()
{
    evtLoop.close();
}

Task<void> FileModel::onReady()
{
    fileFetcher.beginRemoteSession();
    evtLoop.onReady();
    co_await localController.onReady();
    co_await remoteController.onReady();
}

void FileModel::receiveFileDir(const EventMap& evt)
{
    const auto isLocal = eventText(evt, "is_local");
    // A missing is_local compares unequal to "false", so only an explicitly remote listing sets
    // the remote pane's directory and home; the fetcher is told in either case.
    if (isLocal == "false") {
        remoteController.initDirAndHome(evt);
    }
    fileFetcher.tryCompleteTask(eventText(evt, "value"), isLocal);
}

void FileModel::receiveEmptyDirs(const EventMap& evt)
{
    fileFetcher.tryCompleteEmptyDirsTask(eventText(evt, "value"), eventText(evt, "is_local"));
}

void FileModel::handleJobError(const EventMap& evt)
{
    if (const auto id = eventId(evt)) {
        const auto err = eventText(evt, "err").value_or("Unknown error");
        // Id 0 fails the fetcher's remote task, any other id its recursive one; jobError below
        // gets the event even when no id parses.
        if (*id != 0) {
            fileFetcher.tryCompleteRecursiveTaskWithError(*id, err);
        } else {
            fileFetcher.tryCompleteRemoteTaskWithError(err);
        }
    }
    jobController.jobError(evt);
}

void FileModel::postOverrideFileConfirm(const EventMap& evt)
{
    const auto id = eventId(evt);
    if (id && jobController.hasTransferConflictJob(*id)) {
        evtLoop.pushEvent(std::make_shared<FileDialogEvent>(evt, m_self));
        return;
    }
    log::info(kLog, "Ignore stale override confirm event: " + evt.dump());
}

Task<void> FileModel::overrideFileConfirm(EventMap evt, std::optional<bool> overrideConfirm, bool skip)
{
    const std::int32_t id = eventId(evt).value_or(0);
    if (id == 0 || !jobController.hasTransferConflictJob(id)) {
        log::info(kLog, "Ignore override confirm for inactive job: " + evt.dump());
        co_return;
    }
    auto answer = overrideConfirm;
    if (!answer && !skip) {
        answer =
            co_await showFileConfirmDialog(translate(instance, "Overwrite"), eventText(evt, "read_path").value_or(""),
                                           true, eventText(evt, "is_identical") == "true");
    }
    // The job can end while the dialog is open, so the check is repeated before anything is
    // remembered or sent.
    if (!jobController.hasTransferConflictJob(id)) {
        log::info(kLog, "Ignore override confirm result for inactive job: " + evt.dump());
        co_return;
    }
    // An empty answer is not equal to false and takes the else branch, where it becomes
    // needOverride false: skip this file, cancel nothing.
    if (answer == false) {
        co_await jobController.cancelTransferConflictBatch(id);
    } else {
        const bool needOverride = answer == true;
        // When no new dialog was opened the flag still holds the user's last choice, so replayed
        // answers are sent with remember true as well. Remembering comes before the checks below,
        // so a failed send does not lose the choice.
        if (doForAllConflicts) {
            jobController.rememberTransferConflictBatch(id, answer);
            evtLoop.skip = !needOverride;
        }
        // Every failure ends this question alone: the loop goes on with the next one.
        const auto fail = [&](const std::string& error) {
            log::warn(kLog, "Failed to answer override confirm: " + error + ", job id: " + std::to_string(id));
        };
        const auto fileNumText = eventText(evt, "file_num");
        const auto fileNum = fileNumText ? parseInt32(*fileNumText) : std::nullopt;
        if (!fileNum) {
            fail("file_num is not an integer: " + fileNumText.value_or("null"));
            co_return;
        }
        const auto session = sessionId();
        if (!session) {
            fail("the session is gone");
            co_return;
        }
        const bool remember = doForAllConflicts;
        const bool isUpload = eventText(evt, "is_upload") == "true";
        auto answered = co_await callCore(instance, [&](bridge::TarnwickImpl& core) {
            return core.sessionSetConfirmOverrideFile(*session, id, *fileNum, needOverride, remember, isUpload);
        });
        if (!answered) {
            fail(answered.error().message);
            co_return;
        }
    }
    if (doForAllConflicts) {
        evtLoop.overrideConfirm = answer;
    }
}

Task<std::optional<bool>> FileModel::showFileConfirmDialog(std::string title, std::string content, bool showCheckbox,
                                                           bool isIdentical)
{
    // Reset before the null check: each dialog starts unticked, and without dialogs the empty
    // result counts as a skip of this file alone.
    doForAllConflicts = false;
    auto* dialogs = m_session.dialogs();
    if (dialogs == nullptr) {
        co_return std::nullopt;
    }
    FileConfirmRequest request;
    request.title = std::move(title);
    request.content = std::move(content);
    request.showCheckbox = showCheckbox;
    request.isIdentical = isIdentical;
    request.forAll = doForAllConflicts;
    request.onForAllChanged = [this](bool on) { doForAllConflicts = on; };
    co_return co_await dialogs->confirmOverwrite(std::move(request));
}

Task<void> FileModel::refreshAll()
{
    co_await localController.refresh();
    co_await remoteController.refresh();
}

Task<void> FileModel::close()
{
    // Stopping the loop first keeps a dismissed dialog from being followed by the next queued
    // question.
    evtLoop.close();
    if (auto* dialogs = m_session.dialogs()) {
        dialogs->dismissAll();
    }
    co_await localController.close();
    co_await remoteController.close();
}

} // namespace ui::ft
