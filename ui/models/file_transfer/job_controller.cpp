/*
 * Keeps the file transfers and deletions of a session as rows of a table and moves them through
 * their states as the user acts and core events arrive. A new job takes its id from the core;
 * later events are matched to its row by that id, after strict parsing that turns malformed
 * numbers away. The handlers write into the shared job object first and signal the table
 * afterwards, because the views learn of a change only from that signal. Beside the table, jobs
 * are grouped into conflict batches so that one remembered overwrite answer can serve a whole
 * group; a job leaves its batch when it ends or is cancelled. The listener lets one caller at a
 * time wait for the outcome of a deletion.
 */
#include "job_controller.h"

#include <platform_ffi.h>
#include <text_helpers.h>
#include <translate_options.h>
#include <ui_log.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::file_transfer";

std::string tr(UiInstance& instance, const std::string& text)
{
    return translate(instance, text);
}

CoreError sessionGone()
{
    return CoreError{"GONE", "the session is gone"};
}

// The whole text must be one number: "1.5" is read, while "", " 1.5" and "1.5x" give none.
// from_chars skips no spaces and ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> parseDouble(const std::string& text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// A double as a 64-bit integer: truncated, clamped to the range, NaN as 0.
std::int64_t clampToInt64(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The largest 64-bit integer has no exact double; this constant rounds up to 2^63, one past
    // the range. Equality therefore has to be clamped too, since casting a value outside the range
    // is undefined.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return std::int64_t(value);
}

std::optional<std::int64_t> jsonInteger(const EventMap& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end()) {
        return std::nullopt;
    }
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above the signed maximum as signed would wrap to a negative number.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::nullopt
                                                                               : std::optional(std::int64_t(value));
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace

// Makes the number 7 and the text "7" read alike, so callers parse one form. Fractions, booleans,
// null and nested values give none.
std::optional<std::string> eventText(const EventMap& evt, const char* key)
{
    if (!evt.is_object()) {
        return std::nullopt;
    }
    const auto it = evt.find(key);
    if (it == evt.end()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    if (it->is_number_integer()) {
        return it->dump();
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseInteger(const std::string& text)
{
    std::string_view digits = text;
    // from_chars accepts a minus but no plus, so a plus is stripped here. "+7" gives 7; "+-7" has
    // to be refused by hand, as the rest would parse as -7.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) {
            return std::nullopt;
        }
    }
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parseInt32(const std::string& text)
{
    // The range is checked on the wide value before narrowing: 2147483648 gives none where a bare
    // cast would make it negative.
    const auto value = parseInteger(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return std::int32_t(*value);
}

std::string jobStateDisplay(UiInstance& instance, JobState state)
{
    switch (state) {
    case JobState::none:
        return tr(instance, "Waiting");
    case JobState::inProgress:
        return tr(instance, "Transfer file");
    case JobState::done:
        return tr(instance, "Finished");
    case JobState::error:
        return tr(instance, "Error");
    // No word for a paused job; getStatus drops empty parts, so its line begins with the file
    // count.
    case JobState::paused:
        return "";
    }
    return "";
}

std::string JobProgress::percentText() const
{
    // Covers a size that is zero or not yet known, and keeps the division below from a zero
    // divisor. The result is rounded to the nearest whole: 1 of 3 gives "33%", and 999 of 1000
    // already gives "100%".
    if (totalSize < 1) {
        return "0%";
    }
    return std::to_string(std::llround(double(finishedSize) / double(totalSize) * 100.0)) + "%";
}

std::string JobProgress::display(UiInstance& instance) const
{
    // Cancelled and skipped transfers are stored as done with the reason in err, so err has to be
    // looked at before the state or they would read "Finished".
    if (type == JobType::transfer && state == JobState::done) {
        if (err == "cancel") {
            return tr(instance, "Cancel");
        }
        if (err == "skipped") {
            return tr(instance, "Skipped");
        }
    }
    // The state is not asked here, because updateJobStatus pairs "cancel" with the error state
    // unless it is given another.
    if (type == JobType::deleteFile && err == "cancel") {
        return tr(instance, "Cancel");
    }
    return jobStateDisplay(instance, state);
}

std::string JobProgress::getStatus(UiInstance& instance)
{
    const bool done = state == JobState::done;
    if (done) {
        // Not a pure read: a done job is filled up to its full size, so percentText gives "100%"
        // afterwards even if the last progress event fell short, provided the total size is known.
        finishedSize = totalSize;
    }
    // fileNum counts from 0, so the file at work is one more once progress has come: with 5
    // entries and fileNum 2 the line says "3/5 files", and before any progress event it says
    // "2/5". The minimum stops a fileNum of 5 from giving 6.
    const auto n = done ? entryCount : std::min(entryCount, hasProgress ? fileNum + 1 : fileNum);
    const auto count = std::to_string(n) + "/" + std::to_string(entryCount) + " files";
    const auto readable = [](std::int64_t bytes) { return readableFileSize(double(bytes)).toStdString(); };
    const auto sizePart = totalSize < 1 ? std::string() : readable(totalSize);
    const auto progressPart =
        finishedSize < 1 || totalSize < 1 ? std::string() : readable(finishedSize) + " / " + readable(totalSize);
    switch (type) {
    case JobType::deleteFile:
        return display(instance);
    case JobType::deleteDir: {
        std::string out;
        if (state == JobState::done || state == JobState::error) {
            out = display(instance) + " ";
        }
        out += count;
        if (!sizePart.empty()) {
            out += ", " + sizePart;
        }
        return out;
    }
    case JobType::transfer: {
        std::vector<std::string> parts;
        // A waiting or running transfer leaves out the state word. A running one shows finished
        // and total size, the others just the total.
        if (state != JobState::inProgress && state != JobState::none) {
            parts.push_back(display(instance));
        }
        parts.push_back(count);
        if (state != JobState::inProgress) {
            parts.push_back(sizePart);
        } else {
            parts.push_back(progressPart);
        }
        std::string out;
        for (const auto& part : parts) {
            // Sizes below 1 byte and the paused state give empty parts; skipping them avoids stray
            // commas.
            if (!part.empty()) {
                out += (out.empty() ? "" : ", ") + part;
            }
        }
        return out;
    }
    }
    return "";
}

std::int32_t JobID::next(UiInstance& instance)
{
    // The one process-wide value of the file models: fallback ids must stay clear of the core's
    // ids of every window (which count up from 1), so they count down from the top of the range.
    static std::atomic<std::int32_t> fallback{std::numeric_limits<std::int32_t>::max()};
    auto answer =
        callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetCommonSync("transfer-job-id"); });
    std::string error;
    if (!answer) {
        // The answer counts only if the whole text is a 32-bit number of at least 1; anything else
        // falls through to the warning and a fallback id.
        error = answer.error().message;
    } else if (const auto id = parseInt32(*answer); id && *id >= 1) {
        return *id;
    } else {
        error = "not a job id: " + *answer;
    }
    log::warn(kLog, "Failed to get transfer job id: " + error);
    // fetch_sub returns the value before the step, so the first fallback is 2147483647 and the
    // next 2147483646. The lower bound keeps the result a valid id.
    return std::max<std::int32_t>(1, fallback.fetch_sub(1));
}

int JobTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JobTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || role != Qt::DisplayRole) {
        return {};
    }
    return QString::fromStdString(m_rows[std::size_t(index.row())]->jobName);
}

int JobTable::rowOf(std::int32_t id) const
{
    const auto it = m_rowOfId.find(id);
    return it == m_rowOfId.end() ? -1 : it->second;
}

void JobTable::append(JobProgressPtr job)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    // The id is read before the move below empties the pointer. try_emplace leaves an existing
    // entry alone, so if an id comes twice, lookups stay with the earlier row.
    m_rowOfId.try_emplace(job->id, row);
    m_rows.push_back(std::move(job));
    endInsertRows();
}

void JobTable::removeRow(int row)
{
    if (row < 0 || row >= int(m_rows.size())) {
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    // Removing a row shifts those behind it: with row 1 of three gone, the old row 2 becomes row
    // 1. The map is rebuilt from the top, so the first row of a repeated id wins here as in
    // append.
    m_rowOfId.clear();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        m_rowOfId.try_emplace(m_rows[std::size_t(i)]->id, i);
    }
    endRemoveRows();
}

void JobTable::refreshRow(int row)
{
    if (row >= 0 && row < int(m_rows.size())) {
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void JobTable::refresh()
{
    // An empty table has no first or last index to put in the signal.
    if (!m_rows.empty()) {
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

Task<CoreResult<EventMap>> JobResultListener::start()
{
    // Only one wait can be open. A second start fails at once and leaves the first wait and its
    // timer untouched.
    if (m_pending) {
        // The error travels as a parameter, which the coroutine keeps in its own frame. A capture
        // would live in the lambda object, which is destroyed when this statement ends.
        return [](CoreError error) -> Task<CoreResult<EventMap>> {
            co_return error;
        }(CoreError{"LISTENER", "Already start listen"});
    }
    SharedResult<CoreResult<EventMap>> result(m_scheduler);
    // start is itself no coroutine, so the pending result and its timer are in place when the call
    // returns, before the task is awaited.
    m_pending = result;
    m_timer = m_scheduler.singleShot(kTimeoutMs, [this, result]() mutable {
        result.settle(CoreError{"TIMEOUT", "Time out"});
        // Clears the slot only if it still holds this timer's own result, so a wait started later
        // is not dropped.
        if (m_pending && *m_pending == result) {
            m_pending.reset();
        }
    });
    return [](SharedResult<CoreResult<EventMap>> result) -> Task<CoreResult<EventMap>> {
        co_return co_await result.wait();
    }(std::move(result));
}

void JobResultListener::complete(const EventMap& result)
{
    if (!m_pending) {
        return;
    }
    m_timer.cancel();
    // The slot is emptied before the result is settled, so whoever this wakes finds the listener
    // free for the next start.
    auto pending = std::move(*m_pending);
    m_pending.reset();
    pending.settle(result);
}

// The tip time starts at the moment of construction, not at zero, so jobError shows no one-way tip
// until kTipIntervalMs has passed.
JobController::JobController(UiInstance& instance, SessionIdSource getSessionID, DialogsSource getDialogManager)
    : instance(instance)
    , jobResultListener(instance.scheduler())
    , m_getSessionID(std::move(getSessionID))
    , m_getDialogManager(std::move(getDialogManager))
    , m_lastTipShownMs(instance.scheduler().nowMs())
{}

std::int32_t JobController::addJob(JobType type, JobState state, const Entry& entry, bool isRemote,
                                   std::int64_t entryCount)
{
    auto job = std::make_shared<JobProgress>();
    job->type = type;
    job->state = state;
    job->id = JobID::next(instance);
    job->jobName = entry.path;
    job->totalSize = entry.size;
    job->isRemote = isRemote;
    job->entryCount = entryCount;
    // Taken before the move into the table, which leaves the local pointer empty.
    const auto id = job->id;
    jobTable.append(std::move(job));
    return id;
}

std::int32_t JobController::addTransferJob(const Entry& entry, bool isRemote)
{
    return addJob(JobType::transfer, JobState::inProgress, entry, isRemote, 0);
}

std::int32_t JobController::addDeleteFileJob(const Entry& entry, bool isRemote)
{
    return addJob(JobType::deleteFile, JobState::none, entry, isRemote, 0);
}

std::int32_t JobController::addDeleteDirJob(const Entry& entry, bool isRemote, std::int64_t entryCount)
{
    return addJob(JobType::deleteDir, JobState::none, entry, isRemote, entryCount);
}

JobProgressPtr JobController::job(std::int32_t id) const
{
    const int row = jobTable.rowOf(id);
    return row < 0 ? nullptr : jobTable.rows()[std::size_t(row)];
}

void JobController::refreshJob(int row)
{
    jobTable.refreshRow(row);
}

void JobController::endOfJob(const JobProgress& job)
{
    // Waiting, running and paused jobs stay in their batch, because they can still run into a
    // conflict.
    if (job.state == JobState::done || job.state == JobState::error) {
        unregisterTransferConflictJob(job.id);
    }
}

Task<void> JobController::cancelJob(std::int32_t id)
{
    // The job leaves its batch before the core is asked, so this holds even if the cancel fails.
    // The row is not touched here; a caller that wants it changed uses updateJobStatus.
    unregisterTransferConflictJob(id);
    if (auto done = co_await cancelInCore(id); !done) {
        log::warn(kLog, "Failed to cancel job " + std::to_string(id) + ": " + done.error().message);
    }
}

Task<CoreResult<void>> JobController::cancelInCore(std::int32_t id)
{
    // The session is looked up at each call, since it may have ended since the job began. Its
    // absence comes back as an ordinary error, which the callers log.
    const auto session = sessionId();
    if (!session) {
        co_return sessionGone();
    }
    co_return co_await callCore(instance,
                                [&](bridge::TarnwickImpl& core) { return core.sessionCancelJob(*session, id); });
}

void JobController::resumeJob(std::int32_t id)
{
    const int row = getJob(id);
    if (row < 0) {
        log::info(kLog, "jobId " + std::to_string(id) + " is not exists");
        return;
    }
    auto& job = *jobTable.rows()[std::size_t(row)];
    if (const auto session = sessionId()) {
        // Everything the task needs is passed by value except the instance, because it goes on
        // after this method has returned and must not lean on its locals.
        instance.spawn(
            [](UiInstance& instance, bridge::SessionId session, std::int32_t id, bool isRemote) -> Task<void> {
                auto done = co_await callCore(
                    instance, [&](bridge::TarnwickImpl& core) { return core.sessionResumeJob(session, id, isRemote); });
                if (!done) {
                    log::warn(kLog, "Failed to resume job " + std::to_string(id) + ": " + done.error().message);
                }
            }(instance, *session, id, job.isRemote),
            "resume job");
    }
    // The row turns to running at once, without waiting for the core's answer; a failed resume is
    // only logged.
    job.state = JobState::inProgress;
    refreshJob(row);
}

void JobController::updateJobStatus(std::int32_t id, std::optional<std::int64_t> fileNum, std::optional<JobState> state)
{
    const int row = getJob(id);
    if (row < 0) {
        return;
    }
    auto& job = *jobTable.rows()[std::size_t(row)];
    job.hasProgress = true;
    if (fileNum) {
        job.fileNum = *fileNum;
    }
    // The reason is "cancel" whatever state is passed. Without a state the job ends as an error,
    // and a given done or error also takes it out of its conflict batch through endOfJob.
    job.err = "cancel";
    job.state = state.value_or(JobState::error);
    refreshJob(row);
    endOfJob(job);
}

void JobController::tryUpdateJobProgress(const EventMap& evt)
{
    const auto idText = eventText(evt, "id");
    const auto id = idText ? parseInt32(*idText) : std::nullopt;
    const int row = id ? getJob(*id) : -1;
    // A readable id with no row belongs to a job no longer listed, so its progress is dropped
    // quietly. An unreadable id goes on to the warning at the end.
    if (id && row < 0) {
        return;
    }
    if (row >= 0) {
        auto& job = *jobTable.rows()[std::size_t(row)];
        const auto fileNum = eventText(evt, "file_num");
        const auto parsedFileNum = fileNum ? parseInteger(*fileNum) : std::nullopt;
        // The three numbers are read in turn, and the row is refreshed only when the last one is
        // there. An event that lacks one ends in the warning.
        if (parsedFileNum) {
            job.fileNum = *parsedFileNum;
            const auto speed = eventText(evt, "speed");
            const auto parsedSpeed = speed ? parseDouble(*speed) : std::nullopt;
            if (parsedSpeed) {
                job.speed = *parsedSpeed;
                const auto finished = eventText(evt, "finished_size");
                const auto parsedFinished = finished ? parseInteger(*finished) : std::nullopt;
                if (parsedFinished) {
                    job.finishedSize = *parsedFinished;
                    job.hasProgress = true;
                    refreshJob(row);
                    return;
                }
            }
        }
    }
    log::warn(kLog, "Failed to tryUpdateJobProgress, evt: " + evt.dump());
}

bool JobController::jobDone(const EventMap& evt)
{
    // The waiter is served before the job is looked up, so it gets the event even if the id is
    // unreadable or has no row.
    if (jobResultListener.pending()) {
        jobResultListener.complete(evt);
    }
    const auto idText = eventText(evt, "id");
    // JobID::next gives ids from 1 up, so -1 stands for an unreadable id and leads to the branch
    // for unknown jobs.
    const std::int32_t id = idText ? parseInt32(*idText).value_or(-1) : -1;
    const int row = getJob(id);
    if (row < 0) {
        unregisterTransferConflictJob(id);
        return true;
    }
    auto& job = *jobTable.rows()[std::size_t(row)];
    job.hasProgress = true;
    const auto fileNumIt = evt.is_object() ? evt.find("file_num") : evt.end();
    const bool fileNumIsText = fileNumIt != evt.end() && fileNumIt->is_string();
    switch (job.type) {
    case JobType::deleteFile:
        job.state = JobState::done;
        break;
    case JobType::deleteDir: {
        // A file number that is absent or not text counts as 0. Text that is no number leaves the
        // job's state as it was.
        std::optional<std::int64_t> fileNum = fileNumIsText ? parseInteger(fileNumIt->get<std::string>()) : 0;
        if (!fileNum) {
            break;
        }
        if (*fileNum < job.fileNum) {
            // A late event of an earlier file.
            return true;
        }
        job.fileNum = *fileNum;
        // File numbers start at 0, so a folder of 3 entries is done at number 2. An empty folder
        // is done at 0, since 0 is above -1.
        if (*fileNum >= job.entryCount - 1) {
            job.state = JobState::done;
        }
        break;
    }
    case JobType::transfer: {
        if (!fileNumIsText) {
            job.fileNum = 0;
            job.speed = 0;
        } else {
            if (const auto fileNum = parseInteger(fileNumIt->get<std::string>())) {
                job.fileNum = *fileNum;
            }
            const auto speed = eventText(evt, "speed");
            job.speed = (speed ? parseDouble(*speed) : std::nullopt).value_or(0.0);
        }
        job.state = JobState::done;
        break;
    }
    }
    refreshJob(row);
    endOfJob(job);
    // False tells the caller that a folder deletion still has files to go; other jobs are over
    // with this event.
    return job.type != JobType::deleteDir || job.state == JobState::done;
}

void JobController::jobError(const EventMap& evt)
{
    const auto err = eventText(evt, "err").value_or("");
    const auto idText = eventText(evt, "id");
    const auto id = idText ? parseInt32(*idText) : std::nullopt;
    if (!id) {
        log::info(kLog, "Ignore job error with invalid id: " + evt.dump());
        return;
    }
    const int row = getJob(*id);
    if (row < 0) {
        unregisterTransferConflictJob(*id);
    } else {
        auto& job = *jobTable.rows()[std::size_t(row)];
        // cancelTransferConflictBatch marks jobs as done and cancelled before the core has stopped
        // them. An error that arrives afterwards must not turn such a row into a failed one.
        if (job.state == JobState::done && job.err == "cancel") {
            return;
        }
        job.state = JobState::error;
        job.err = err;
        job.hasProgress = true;
        const auto setFileNum = [&] {
            if (const auto fileNum = eventText(evt, "file_num")) {
                if (const auto parsed = parseInteger(*fileNum)) {
                    job.fileNum = *parsed;
                }
            }
        };
        switch (job.type) {
        case JobType::transfer:
            // Skipping is an outcome the user chose, not a failure: the job ends as done with its
            // full size, and display tells it apart by err.
            if (err == "skipped") {
                job.state = JobState::done;
                job.finishedSize = job.totalSize;
            } else {
                setFileNum();
            }
            break;
        case JobType::deleteDir:
            // A deletion may have a caller waiting in the listener. Handing over the error here
            // ends that wait now instead of at the timeout.
            jobResultListener.complete(evt);
            setFileNum();
            break;
        case JobType::deleteFile:
            jobResultListener.complete(evt);
            break;
        }
        refreshJob(row);
        endOfJob(job);
    }
    if (err == "one-way-file-transfer-tip") {
        const auto now = instance.scheduler().nowMs();
        // Several jobs can fail with the same tip, so it is shown at most once per interval. The
        // time is noted only if there is a dialog manager, so a tip that could not be shown does
        // not hold back the next.
        if (now - m_lastTipShownMs > kTipIntervalMs) {
            if (auto* dialogs = m_getDialogManager()) {
                m_lastTipShownMs = now;
                dialogs->msgBox("custom-nocancel", "Error", err, "");
            }
        }
    }
    log::info(kLog, "jobError " + evt.dump());
}

Task<void> JobController::loadLastJob(EventMap evt)
{
    log::info(kLog, "load last job: " + evt.dump());
    const auto value = eventText(evt, "value");
    // The stored job is JSON inside a text field. With exceptions off, broken JSON yields a
    // discarded value, which is no object and is turned away below.
    const auto json = value ? EventMap::parse(*value, nullptr, false) : EventMap();
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    };
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const auto it = json.find(key);
        return it != json.end() && it->is_boolean() ? std::optional(it->get<bool>()) : std::nullopt;
    };
    if (!json.is_object()) {
        log::warn(kLog, "Failed to load last job: the value is no JSON object");
        co_return;
    }
    const auto remote = text("remote");
    const auto to = text("to");
    const auto showHidden = flag("show_hidden");
    const auto fileNum = jsonInteger(json, "file_num");
    const auto isRemote = flag("is_remote");
    // These two may be absent, but if present they must be of the right kind, or the whole job is
    // refused.
    const bool autoStartWrongKind = json.contains("auto_start") && !json["auto_start"].is_boolean();
    const bool idWrongKind = json.contains("id") && !json["id"].is_number_integer();
    if (!remote || !to || !showHidden || !fileNum || !isRemote || autoStartWrongKind || idWrongKind ||
        *fileNum < std::numeric_limits<std::int32_t>::min() || *fileNum > std::numeric_limits<std::int32_t>::max()) {
        log::warn(kLog, "Failed to load last job: a field is missing or of another kind");
        co_return;
    }
    const auto storedId = jsonInteger(json, "id");
    // An id is kept only with auto_start true and a stored id that fits 32 bits. With auto_start
    // true and id 7, job 7 is added to the core and resumed without a new row; with no usable id
    // it gets a fresh one and a paused row.
    const bool keepId = flag("auto_start").value_or(false) && storedId &&
                        *storedId >= std::numeric_limits<std::int32_t>::min() &&
                        *storedId <= std::numeric_limits<std::int32_t>::max();
    std::int32_t id = 0;
    if (keepId) {
        id = std::int32_t(*storedId);
    } else {
        auto job = std::make_shared<JobProgress>();
        job->type = JobType::transfer;
        job->id = JobID::next(instance);
        job->jobName = *isRemote ? *remote : *to;
        job->isRemote = *isRemote;
        job->fileNum = *fileNum;
        job->state = JobState::paused;
        id = job->id;
        jobTable.append(std::move(job));
    }
    // The job forms a batch of its own, registered before the core hears of it, so an answer
    // remembered for its conflicts does not reach other jobs.
    registerTransferConflictBatch({id});
    const auto session = sessionId();
    if (!session) {
        co_return;
    }
    // With is_remote false the two paths change places: "to" is handed over as the source. A new
    // row is named after the same source path.
    const auto& source = *isRemote ? *remote : *to;
    const auto& destination = *isRemote ? *to : *remote;
    auto added = co_await callCore(instance, [&](bridge::TarnwickImpl& core) {
        return core.sessionAddJob(*session, id, source, destination, std::int32_t(*fileNum), *showHidden, *isRemote);
    });
    if (!added) {
        log::warn(kLog, "Failed to add last job: " + added.error().message);
        co_return;
    }
    // The core has to know the job before it can resume it, hence the order and the return above
    // on failure. A paused job waits for resumeJob instead.
    if (keepId) {
        auto resumed = co_await callCore(
            instance, [&](bridge::TarnwickImpl& core) { return core.sessionResumeJob(*session, id, *isRemote); });
        if (!resumed) {
            log::warn(kLog, "Failed to resume last job: " + resumed.error().message);
        }
    }
}

void JobController::updateFolderFiles(const EventMap& evt)
{
    const auto info = eventText(evt, "info");
    const auto json = info ? EventMap::parse(*info, nullptr, false) : EventMap();
    const auto id = json.is_object() ? jsonInteger(json, "id") : std::nullopt;
    const auto entries = json.is_object() ? jsonInteger(json, "num_entries") : std::nullopt;
    const auto size = json.is_object() ? json.find("total_size") : json.end();
    if (!id || !entries || size == json.end() || !size->is_number()) {
        log::warn(kLog, "Failed to update folder files, evt: " + evt.dump());
        return;
    }
    // The range is checked before the cast, because a larger id could wrap onto another job:
    // 4294967297 would become 1.
    const int row = *id >= std::numeric_limits<std::int32_t>::min() && *id <= std::numeric_limits<std::int32_t>::max()
                        ? getJob(std::int32_t(*id))
                        : -1;
    if (row >= 0) {
        auto& job = *jobTable.rows()[std::size_t(row)];
        job.entryCount = *entries;
        // Read as a double because the size may come as any kind of JSON number. Clamping keeps
        // huge values within 64 bits.
        job.totalSize = clampToInt64(size->get<double>());
        refreshJob(row);
    }
    log::info(kLog, "update folder files: " + json.dump());
}

void JobController::registerTransferConflictBatch(const std::vector<std::int32_t>& ids)
{
    if (ids.empty()) {
        return;
    }
    // Each call opens a new batch. A job that is already registered moves to it, so an id has at
    // most one entry in the list.
    const auto batch = m_nextConflictBatchId++;
    for (const auto id : ids) {
        auto it = std::find_if(m_conflictBatchOfJob.begin(), m_conflictBatchOfJob.end(),
                               [id](const auto& pair) { return pair.first == id; });
        if (it == m_conflictBatchOfJob.end()) {
            m_conflictBatchOfJob.emplace_back(id, batch);
        } else {
            it->second = batch;
        }
    }
}

std::optional<std::int64_t> JobController::transferConflictBatchId(std::int32_t id) const
{
    for (const auto& [job, batch] : m_conflictBatchOfJob) {
        if (job == id) {
            return batch;
        }
    }
    return std::nullopt;
}

void JobController::rememberTransferConflictBatch(std::int32_t id, std::optional<bool> answer)
{
    // If the job is in no batch, this stores no batch id, and the lookup below then finds nothing
    // to match.
    m_rememberedBatchId = transferConflictBatchId(id);
    m_rememberedOverrideAnswer = answer;
}

std::optional<bool> JobController::transferConflictRememberOverrideConfirm(std::optional<std::int64_t> batchId) const
{
    // The first test is needed because two empty optionals compare equal: without it, a job
    // outside any batch could pick up an answer stored for no batch.
    if (batchId && batchId == m_rememberedBatchId) {
        return m_rememberedOverrideAnswer;
    }
    return std::nullopt;
}

void JobController::unmapJobs(const std::vector<std::int32_t>& ids)
{
    for (const auto id : ids) {
        const auto it = std::find_if(m_conflictBatchOfJob.begin(), m_conflictBatchOfJob.end(),
                                     [id](const auto& pair) { return pair.first == id; });
        if (it == m_conflictBatchOfJob.end()) {
            continue;
        }
        const auto batch = it->second;
        m_conflictBatchOfJob.erase(it);
        const bool batchLives = std::any_of(m_conflictBatchOfJob.begin(), m_conflictBatchOfJob.end(),
                                            [batch](const auto& pair) { return pair.second == batch; });
        // The remembered answer lives as long as its batch has jobs. With jobs 4 and 5 in one
        // batch, removing 4 keeps the answer and removing 5 forgets it.
        if (!batchLives && m_rememberedBatchId == batch) {
            m_rememberedBatchId.reset();
            m_rememberedOverrideAnswer.reset();
        }
    }
}

void JobController::unregisterTransferConflictJob(std::int32_t id)
{
    unmapJobs({id});
}

Task<void> JobController::cancelTransferConflictBatch(std::int32_t id)
{
    // The members are collected first, since unmapJobs erases the very entries that tell which
    // jobs belong together. A job without a batch is cancelled alone.
    std::vector<std::int32_t> ids;
    if (const auto batch = transferConflictBatchId(id)) {
        for (const auto& [job, of] : m_conflictBatchOfJob) {
            if (of == *batch) {
                ids.push_back(job);
            }
        }
    } else {
        ids.push_back(id);
    }
    unmapJobs(ids);
    for (const auto& job : jobTable.rows()) {
        // Jobs that have finished keep their result. The others are marked before the first wait
        // on the core, so the user sees the whole batch end at once and late errors meet the check
        // in jobError.
        if (std::find(ids.begin(), ids.end(), job->id) != ids.end() && job->state != JobState::done) {
            job->state = JobState::done;
            job->err = "cancel";
            job->hasProgress = true;
        }
    }
    jobTable.refresh();
    // The core is asked job by job, and a failure is logged without stopping the loop, so the
    // remaining jobs are still cancelled.
    for (const auto cancelled : ids) {
        if (auto done = co_await cancelInCore(cancelled); !done) {
            log::warn(kLog, "Failed to cancel transfer job " + std::to_string(cancelled) +
                                " in conflict batch: " + done.error().message);
        }
    }
}

} // namespace ui::ft
