#pragma once

// The controlled side's log of what each incoming connection does with this computer's files:
// transfers both ways with progress and speed, removals, new folders and renames. One observable
// log per connection id; the connection-manager window shows one of them and its unseen entries
// count on the connection's unread counter.

#include <rx.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class FFI;

// A row's state; the positions are those of the transfer jobs' states.
enum class CmFileLogState
{
    none,
    inProgress,
    done,
    error,
    paused,
};

// The log page relies on the positions: 0 none, 1 and 2 the two directions, 3 remove, 4
// createDir, 5 rename. remoteToLocal: the source is this computer (the controlling side receives).
enum class CmFileAction
{
    none,
    remoteToLocal,
    localToRemote,
    remove,
    createDir,
    rename,
};

struct CmFileLog
{
    CmFileLogState state = CmFileLogState::none;
    std::int64_t id = 0;
    // Bytes transferred during the last sampling period.
    double speed = 0;
    std::int64_t finishedSize = 0;
    std::int64_t totalSize = 0;
    CmFileAction action = CmFileAction::none;
    // The source, the path, or for a rename the old path, " -> " and the new name.
    std::string fileName;
    std::string err;
    std::int64_t lastTransferredSize = 0;

    // "Skipped" for a skipped or cancelled job, else the state's text; translated.
    std::string display(UiInstance& instance) const;
    bool operator==(const CmFileLog&) const = default;
};

// One connection's rows; rows are found by id through an index. changed() after every update;
// one that changed a single row in place says which, so a long log's followers look at that row
// alone.
class CmFileLogTable : public RxBase
{
public:
    const std::vector<CmFileLog>& rows() const { return m_rows; }
    // While changed() is delivered: the one row changed in place, or none when any row may have.
    std::optional<std::size_t> changedRow() const { return m_changedRow; }
    // The first row with the id, or null.
    CmFileLog* findById(std::int64_t id);
    CmFileLog& append(CmFileLog row);
    // Removes the rows the predicate picks; answers how many.
    template <class Pick>
    int removeIf(Pick pick)
    {
        const auto before = m_rows.size();
        std::erase_if(m_rows, pick);
        reindex();
        return int(before - m_rows.size());
    }
    void refresh() { Q_EMIT changed(); }
    // After a change of this row alone, in place.
    void refreshRow(std::size_t row)
    {
        m_changedRow = row;
        Q_EMIT changed();
        m_changedRow.reset();
    }

private:
    void reindex();

    std::vector<CmFileLog> m_rows;
    std::optional<std::size_t> m_changedRow;
    std::unordered_map<std::int64_t, std::size_t> m_firstById;
};

class CmFileModel
{
public:
    using Event = nlohmann::ordered_json;

    explicit CmFileModel(UiInstance& instance);
    ~CmFileModel();

    // The root that owns the model; set by the root once it is shared.
    std::weak_ptr<FFI> parent;

    // The log of the connection the window shows; none at start.
    Rx<std::shared_ptr<CmFileLogTable>> currentJobTable;
    std::map<std::int32_t, std::shared_ptr<CmFileLogTable>> jobTables;

    // A cm_file_transfer_log event: one of "transfer", "remove", "create_dir", "rename", in that
    // order, each a JSON text.
    void onFileTransferLog(const Event& evt);
    // Creates the connection's log when missing; shows it after a turn of the event loop.
    void updateCurrentClientId(std::int32_t id);

private:
    void onFileTransfer(const std::string& json);
    // The table the job went to, if any.
    CmFileLogTable* dealOneJob(const nlohmann::json& job, bool sample);
    void onDirCreate(const std::string& json);
    void onRename(const std::string& json);
    void onFileRemove(const std::string& json);
    // The connection's log; made for a connection the server model holds.
    CmFileLogTable* tableFor(std::int32_t connId);
    bool showingLogOf(std::int32_t connId) const;
    void addUnread(std::int32_t connId);

    UiInstance& m_instance;
    std::optional<std::int64_t> m_stopwatchStartMs;
    std::int64_t m_lastElapsedMs = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
