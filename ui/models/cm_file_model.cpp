/*
 * Keeps a log of file operations for each connection, fed by JSON events. onFileTransferLog picks
 * one handler by the key it finds; the handler decodes the JSON text, gets the connection's table
 * from tableFor, adds or updates rows, and has the table announce the change. Transfers update
 * their row in place by id, while created folders, renames and removals append rows that are
 * already finished. New rows raise the connection's unread count unless its log is on screen.
 * updateCurrentClientId chooses the table that is shown.
 */
#include "cm_file_model.h"

#include "chat_model.h"
#include "ffi.h"
#include "server_model.h"

#include <translate_options.h>

#include <ui_log.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace ui {

namespace {

constexpr const char* kLogTarget = "cm_file_model";

using Json = nlohmann::json;

const Json* present(const Json& json, const char* key)
{
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// A missing or null key reads as 0, but another type throws, and a fraction counts as one: 5.0 is
// refused.
std::int64_t integerOr(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value) {
        return 0;
    }
    if (!value->is_number_integer()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
    }
    return value->get<std::int64_t>();
}

std::int32_t connIdOf(const Json& json)
{
    // Read at 64 bits first, so that 4294967297 throws instead of wrapping to 1 and landing in
    // another connection's log.
    const std::int64_t id = integerOr(json, "connId");
    if (id < INT32_MIN || id > INT32_MAX) {
        throw std::invalid_argument("\"connId\" is out of range");
    }
    return std::int32_t(id);
}

bool boolOr(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value) {
        return false;
    }
    if (!value->is_boolean()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a bool");
    }
    return value->get<bool>();
}

std::string textOr(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value) {
        return {};
    }
    if (!value->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    }
    return value->get<std::string>();
}

// "id" of any type, its text form read as an integer.
std::int64_t anyId(const Json& json)
{
    const Json* value = present(json, "id");
    if (!value) {
        return 0;
    }
    // dump() gives a number its JSON text, so 7 and "7" both end as 7. Values such as true or 1.5
    // become text as well, but from_chars can't consume it whole and the id is refused.
    const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("\"id\" is not an integer: " + text);
    }
    return id;
}

Json parseObject(const std::string& text)
{
    Json json = Json::parse(text);
    if (!json.is_object()) {
        throw std::invalid_argument("not an object");
    }
    return json;
}

// Inside the folder: longer, and the rest begins with a separator.
bool liesInside(const std::string& path, const std::string& folder)
{
    // The separator check keeps siblings apart: for /a/b, the path /a/b/c lies inside, while /a/bc
    // and /a/b itself do not. The size check comes first so that the index stays within path.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || path[folder.size()] == '\\');
}

CmFileLog doneRow(std::int64_t id, CmFileAction action, std::string fileName)
{
    CmFileLog row;
    row.state = CmFileLogState::done;
    row.id = id;
    row.action = action;
    row.fileName = std::move(fileName);
    return row;
}

} // namespace

std::string CmFileLog::display(UiInstance& instance) const
{
    // dealOneJob stores a skipped or cancelled job as done with this err, so it has to be caught
    // before the switch calls it finished.
    if (state == CmFileLogState::done && err == "skipped") {
        return translate(instance, "Skipped");
    }
    switch (state) {
    case CmFileLogState::none:
        return translate(instance, "Waiting");
    case CmFileLogState::inProgress:
        return translate(instance, "Transfer file");
    case CmFileLogState::done:
        return translate(instance, "Finished");
    case CmFileLogState::error:
        return translate(instance, "Error");
    case CmFileLogState::paused:
        break;
    }
    return {};
}

// The pointer goes into m_rows; don't hold it across an append or a removal, which can move the
// rows.
CmFileLog* CmFileLogTable::findById(std::int64_t id)
{
    auto it = m_firstById.find(id);
    return it == m_firstById.end() ? nullptr : &m_rows[it->second];
}

CmFileLog& CmFileLogTable::append(CmFileLog row)
{
    // try_emplace leaves an existing entry alone, so with duplicate ids the lookup stays with the
    // earliest row. It runs before push_back, while size() is still the new row's position.
    m_firstById.try_emplace(row.id, m_rows.size());
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

// Needed once rows have shifted, as the stored positions would then point at other rows. Walking
// upwards keeps the first row for each id, as append does.
void CmFileLogTable::reindex()
{
    m_firstById.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_firstById.try_emplace(m_rows[i].id, i);
    }
}

CmFileModel::CmFileModel(UiInstance& instance)
    : m_instance(instance)
{}

// The deferred callback in updateCurrentClientId holds m_alive only weakly and does nothing once
// the flag is gone.
CmFileModel::~CmFileModel()
{
    *m_alive = false;
}

CmFileLogTable* CmFileModel::tableFor(std::int32_t connId)
{
    if (auto it = jobTables.find(connId); it != jobTables.end()) {
        return it->second.get();
    }
    // A connection's log exists from its first event, seen or not: what a peer did to this
    // computer's files is not dropped because its tab was never shown.
    auto root = parent.lock();
    // A new table is made only for a connection the server model knows; for others the callers get
    // null and drop the report. Tables that exist are found above without asking the server model.
    if (root && root->serverModel.findClient(connId)) {
        return jobTables.emplace(connId, std::make_shared<CmFileLogTable>()).first->second.get();
    }
    log::warn(kLogTarget, "jobTable should not be null");
    return nullptr;
}

bool CmFileModel::showingLogOf(std::int32_t connId) const
{
    auto root = parent.lock();
    if (!root || !root->chatModel.isShowCMSidePage()) {
        return false;
    }
    const auto& tabs = root->serverModel.tabController.state();
    // The bounds are checked before the tab is read, since the selection may be negative or past
    // the end of the list. Tab keys are compared with the id in decimal.
    return tabs.selected >= 0 && tabs.selected < int(tabs.tabs.size()) &&
           tabs.tabs[std::size_t(tabs.selected)].key == std::to_string(connId);
}

void CmFileModel::addUnread(std::int32_t connId)
{
    if (showingLogOf(connId)) {
        return;
    }
    if (auto root = parent.lock()) {
        if (Client* client = root->serverModel.findClient(connId)) {
            auto& unread = *client->unreadChatMessageCount;
            unread.set(unread.get() + 1);
        }
    }
}

void CmFileModel::onFileTransferLog(const Event& evt)
{
    struct Handler
    {
        const char* key;
        void (CmFileModel::*handle)(const std::string&);
    };
    // The order matters when an event has several of these keys: the first match in this list is
    // handled and the rest are ignored. An event with none of them is dropped silently.
    static constexpr Handler kHandlers[] = {{"transfer", &CmFileModel::onFileTransfer},
                                            {"remove", &CmFileModel::onFileRemove},
                                            {"create_dir", &CmFileModel::onDirCreate},
                                            {"rename", &CmFileModel::onRename}};
    for (const auto& handler : kHandlers) {
        auto it = evt.find(handler.key);
        if (it == evt.end()) {
            continue;
        }
        if (!it->is_string()) {
            log::warn(kLogTarget, std::string("onFileTransferLog: \"") + handler.key + "\" is not a text");
            return;
        }
        (this->*handler.handle)(it->get<std::string>());
        return;
    }
}

void CmFileModel::updateCurrentClientId(std::int32_t id)
{
    auto& table = jobTables[id];
    if (!table) {
        table = std::make_shared<CmFileLogTable>();
    }
    // The callback runs from the scheduler, when this model may already be destroyed, so it tests
    // the weak pointer before touching any member. It looks the table up by id again at that time.
    std::weak_ptr<bool> alive = m_alive;
    m_instance.scheduler().singleShot(0, [this, alive, id] {
        if (alive.lock()) {
            currentJobTable.set(jobTables[id]);
        }
    });
}

void CmFileModel::onFileTransfer(const std::string& json)
{
    try {
        const std::int64_t now = m_instance.scheduler().nowMs();
        if (!m_stopwatchStartMs) {
            m_stopwatchStartMs = now;
        }
        const std::int64_t elapsed = now - *m_stopwatchStartMs;
        // One decision per event, for every job in it.
        const bool sample = elapsed - m_lastElapsedMs > 999;
        // A sample needs more than 999 ms since the last one: after a sample at 1200, an event at
        // 2199 takes none and one at 2200 does. The mark moves only on a sample; moved on each
        // event, it would keep frequent reports from ever reaching the interval.
        if (sample) {
            m_lastElapsedMs = elapsed;
        }
        const Json decoded = Json::parse(json);
        const auto shown = currentJobTable.get();
        // Each job announces its own table's change; the shown log hears of the event once more
        // only when no job of it went there.
        bool shownTold = false;
        if (decoded.is_array()) {
            for (const auto& job : decoded) {
                // The call stands to the left of || so that it runs for each job; the other way
                // round, the first hit would skip the rest. A job that throws ends the loop, and
                // the jobs before it stay applied.
                shownTold = dealOneJob(job, sample) == shown.get() || shownTold;
            }
        } else {
            shownTold = dealOneJob(decoded, sample) == shown.get();
        }
        if (shown && !shownTold) {
            shown->refresh();
        }
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("onFileTransferLog:") + e.what());
    }
}

CmFileLogTable* CmFileModel::dealOneJob(const Json& job, bool sample)
{
    if (!job.is_object()) {
        throw std::invalid_argument("a transfer report is not an object");
    }
    // The fields are all read before a table is looked up or changed, so a field of the wrong type
    // throws without leaving a half-written row.
    const std::int32_t connId = connIdOf(job);
    const std::int64_t id = anyId(job);
    const std::string dataSource = textOr(job, "dataSource");
    const bool isRemote = boolOr(job, "isRemote");
    const std::int64_t totalSize = integerOr(job, "totalSize");
    const std::int64_t finishedSize = integerOr(job, "finishedSize");
    const std::int64_t transferred = integerOr(job, "transferred");
    const bool done = boolOr(job, "done");
    const bool cancel = boolOr(job, "cancel");
    const std::string error = textOr(job, "error");
    CmFileLogTable* table = tableFor(connId);
    if (!table) {
        return nullptr;
    }
    CmFileLog* row = table->findById(id);
    const bool appended = !row;
    if (appended) {
        CmFileLog fresh;
        fresh.id = id;
        // append stores its own row, so row must point at the stored one for the writes below to
        // reach the table.
        row = &table->append(fresh);
        addUnread(connId);
    }
    row->id = id;
    row->action = isRemote ? CmFileAction::remoteToLocal : CmFileAction::localToRemote;
    row->fileName = dataSource;
    row->totalSize = totalSize;
    // Capped at the total: a report of 120 out of 100 is kept as 100, which counts as done below.
    // With 40 out of 100 the row is in progress. A finished size of 0 leaves the state as it was,
    // so an empty file gets its state only from the flags that follow.
    row->finishedSize = std::min(finishedSize, totalSize);
    if (row->finishedSize > 0) {
        row->state = row->finishedSize < row->totalSize ? CmFileLogState::inProgress : CmFileLogState::done;
    }
    // The flags override the state taken from the sizes, and their order counts: done wins over
    // cancel, and cancel or "skipped" wins over another error text.
    if (done) {
        row->state = CmFileLogState::done;
    } else if (cancel || error == "skipped") {
        row->state = CmFileLogState::done;
        row->err = "skipped";
    } else if (!error.empty()) {
        row->state = CmFileLogState::error;
        row->err = error;
    }
    if (sample) {
        // The growth since the last sample: 5000 transferred after 3000 gives 2000. Between
        // samples the row keeps its last speed.
        row->speed = double(transferred - row->lastTransferredSize);
        row->lastTransferredSize = transferred;
    }
    // A new row changes the number of rows, so the whole table is announced. An update announces
    // one row, whose index is its distance from the first.
    if (appended) {
        table->refresh();
    } else {
        table->refreshRow(std::size_t(row - table->rows().data()));
    }
    return table;
}

void CmFileModel::onDirCreate(const std::string& json)
{
    try {
        const Json log = parseObject(json);
        const std::int64_t id = integerOr(log, "id");
        const std::int32_t connId = connIdOf(log);
        const std::string path = textOr(log, "path");
        // Called for its type check alone: a "dir" that is not a bool throws here, before a row is
        // added.
        boolOr(log, "dir");
        CmFileLogTable* table = tableFor(connId);
        if (!table) {
            return;
        }
        table->append(doneRow(id, CmFileAction::createDir, path));
        addUnread(connId);
        table->refresh();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, e.what());
    }
}

void CmFileModel::onRename(const std::string& json)
{
    try {
        const Json log = parseObject(json);
        const std::int32_t connId = connIdOf(log);
        const std::string path = textOr(log, "path");
        const std::string newName = textOr(log, "newName");
        CmFileLogTable* table = tableFor(connId);
        if (!table) {
            return;
        }
        // No id is read from a rename, so these rows share id 0 and findById reaches only the
        // earliest row with that id.
        table->append(doneRow(0, CmFileAction::rename, path + " -> " + newName));
        addUnread(connId);
        table->refresh();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, e.what());
    }
}

void CmFileModel::onFileRemove(const std::string& json)
{
    try {
        const Json log = parseObject(json);
        const std::int64_t id = integerOr(log, "id");
        const std::int32_t connId = connIdOf(log);
        const std::string path = textOr(log, "path");
        const bool dir = boolOr(log, "dir");
        CmFileLogTable* table = tableFor(connId);
        if (!table) {
            return;
        }
        int inside = 0;
        if (dir) {
            // Only removal rows beneath the folder go; transfers and renames stay. Removing /a
            // after /a/x and /a/y takes out two rows, and the one for /a replaces them.
            inside = table->removeIf([&path](const CmFileLog& row) {
                return row.action == CmFileAction::remove && liesInside(row.fileName, path);
            });
        }
        table->append(doneRow(id, CmFileAction::remove, path));
        if (!showingLogOf(connId)) {
            // The removed files' rows became one row, and so does their unread count.
            auto root = parent.lock();
            if (Client* client = root ? root->serverModel.findClient(connId) : nullptr) {
                auto& unread = *client->unreadChatMessageCount;
                int count = unread.get();
                // With 5 unread and 2 rows folded the count becomes 5 - 2 + 1 = 4. With fewer
                // unread than folded nothing is subtracted, which keeps the count from going
                // negative: 1 unread and 2 folded gives 2.
                if (count >= inside) {
                    count -= inside;
                }
                unread.set(count + 1);
            }
        }
        table->refresh();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, e.what());
    }
}

} // namespace ui
