#pragma once

// The job table of one session: transfers and removals with their progress, the core's job
// events applied to them, process-wide job ids, conflict batches (the jobs of one send, which
// share one overwrite answer) and each job's status line. GUI thread of the session's window.

#include "directory.h"
#include "file_transfer_dialogs.h"

#include <core_result.h>
#include <session_id.h>
#include <shared_result.h>
#include <task.h>
#include <ui_instance.h>

#include <QAbstractListModel>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui::ft {

using EventMap = nlohmann::ordered_json;

enum class JobType
{
    transfer,
    deleteFile,
    deleteDir,
};

enum class JobState
{
    none,
    inProgress,
    done,
    error,
    paused,
};

// "Waiting", "Transfer file", "Finished", "Error" translated; paused is the empty text.
std::string jobStateDisplay(UiInstance& instance, JobState state);

struct JobProgress
{
    JobType type = JobType::transfer;
    JobState state = JobState::none;
    bool hasProgress = false;
    std::int32_t id = 0;
    std::int64_t fileNum = 0;
    double speed = 0.0;
    std::int64_t finishedSize = 0;
    std::int64_t totalSize = 0;
    std::int64_t entryCount = 0;
    bool isRemote = false;
    std::string jobName;
    std::string err;

    std::string percentText() const;
    std::string display(UiInstance& instance) const;
    // The status line; a done job's finishedSize becomes its totalSize.
    std::string getStatus(UiInstance& instance);
};

using JobProgressPtr = std::shared_ptr<JobProgress>;

// Job ids: the core's "transfer-job-id", unique across the windows of the process.
class JobID
{
public:
    // Ids from the core's counter; when the core fails (or answers no id of 1 or more), one from
    // the process-wide fallback counter.
    static std::int32_t next(UiInstance& instance);
};

// The table the status list shows: rows in insertion order with an index from id to the first
// row of that id. A refresh announces one row, or every row after a batch change.
class JobTable : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole: the job's name.
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<JobProgressPtr>& rows() const { return m_rows; }
    std::size_t size() const { return m_rows.size(); }
    int rowOf(std::int32_t id) const;
    void append(JobProgressPtr job);
    void removeRow(int row);
    void refreshRow(int row);
    void refresh();

private:
    std::vector<JobProgressPtr> m_rows;
    std::unordered_map<std::int32_t, int> m_rowOfId;
};

// A one-shot waiter for the result of the next removal.
class JobResultListener
{
public:
    static constexpr std::int64_t kTimeoutMs = 5000;

    explicit JobResultListener(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {}
    ~JobResultListener() { m_timer.cancel(); }

    // Fails at once with "Already start listen" while one waits; else fails with "Time out" after 5 s.
    Task<CoreResult<EventMap>> start();
    void complete(const EventMap& result);
    bool pending() const { return m_pending.has_value(); }

private:
    Scheduler& m_scheduler;
    std::optional<SharedResult<CoreResult<EventMap>>> m_pending;
    TimerHandle m_timer;
};

class JobController
{
public:
    using SessionIdSource = std::function<std::optional<bridge::SessionId>()>;
    using DialogsSource = std::function<FileTransferDialogs*()>;
    static constexpr std::int64_t kTipIntervalMs = 3000;

    JobController(UiInstance& instance, SessionIdSource getSessionID, DialogsSource getDialogManager);

    UiInstance& instance;
    JobTable jobTable;
    JobResultListener jobResultListener;

    std::optional<bridge::SessionId> sessionId() const { return m_getSessionID(); }

    std::int32_t addTransferJob(const Entry& entry, bool isRemote);
    std::int32_t addDeleteFileJob(const Entry& entry, bool isRemote);
    std::int32_t addDeleteDirJob(const Entry& entry, bool isRemote, std::int64_t entryCount);
    int getJob(std::int32_t id) const { return jobTable.rowOf(id); }
    JobProgressPtr job(std::int32_t id) const;
    Task<void> cancelJob(std::int32_t id);
    void resumeJob(std::int32_t id);
    // The user declined: err "cancel", state error unless given.
    void updateJobStatus(std::int32_t id, std::optional<std::int64_t> fileNum = std::nullopt,
                         std::optional<JobState> state = std::nullopt);

    void tryUpdateJobProgress(const EventMap& evt);
    // True when both panes should re-read.
    bool jobDone(const EventMap& evt);
    void jobError(const EventMap& evt);
    Task<void> loadLastJob(EventMap evt);
    void updateFolderFiles(const EventMap& evt);

    void registerTransferConflictBatch(const std::vector<std::int32_t>& ids);
    std::optional<std::int64_t> transferConflictBatchId(std::int32_t id) const;
    bool hasTransferConflictJob(std::int32_t id) const { return transferConflictBatchId(id).has_value(); }
    void rememberTransferConflictBatch(std::int32_t id, std::optional<bool> answer);
    std::optional<bool> transferConflictRememberOverrideConfirm(std::optional<std::int64_t> batchId) const;
    std::optional<std::int64_t> rememberedBatchId() const { return m_rememberedBatchId; }
    void unregisterTransferConflictJob(std::int32_t id);
    Task<void> cancelTransferConflictBatch(std::int32_t id);

private:
    std::int32_t addJob(JobType type, JobState state, const Entry& entry, bool isRemote, std::int64_t entryCount);
    void refreshJob(int row);
    Task<CoreResult<void>> cancelInCore(std::int32_t id);
    void endOfJob(const JobProgress& job);
    // Removes the mappings of these ids, forgetting the remembered batch when it lost its last job.
    void unmapJobs(const std::vector<std::int32_t>& ids);

    SessionIdSource m_getSessionID;
    DialogsSource m_getDialogManager;
    // Job id → batch id, in insertion order.
    std::vector<std::pair<std::int32_t, std::int64_t>> m_conflictBatchOfJob;
    std::int64_t m_nextConflictBatchId = 1;
    std::optional<std::int64_t> m_rememberedBatchId;
    std::optional<bool> m_rememberedOverrideAnswer;
    std::int64_t m_lastTipShownMs;
};

// Event values: a text as it is, an integer as its decimal text; none for anything else.
std::optional<std::string> eventText(const EventMap& evt, const char* key);
// A decimal integer text (optional sign, digits only) that fits 64 bits; none otherwise.
std::optional<std::int64_t> parseInteger(const std::string& text);
std::optional<std::int32_t> parseInt32(const std::string& text);

} // namespace ui::ft
