#pragma once

// The model of one pane of the file-transfer window, this computer's or the peer's: its listing,
// options, history, sort key and selection; navigation (only the newest open may change the
// pane); the first directory when the session is ready and the last one kept in the peer's
// options at close; sending, creating, renaming and removing with their questions. GUI thread.

#include "directory.h"
#include "file_fetcher.h"
#include "file_session.h"
#include "job_controller.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui::ft {

class FileController
{
public:
    static constexpr std::int64_t kReadyWaitMs = 100;
    static constexpr std::int64_t kRetryWaitMs = 1000;

    FileController(UiInstance& instance, FileFetcher& fileFetcher, std::function<DirectoryData()> otherSideData,
                   const FileSession& session, bool isLocal, JobController& jobController);
    ~FileController();
    FileController(const FileController&) = delete;
    FileController& operator=(const FileController&) = delete;

    UiInstance& instance;
    const bool isLocal;
    Rx<DirectoryOptions> options;
    Rx<FileDirectoryPtr> directory{std::make_shared<FileDirectory>()};
    RxList<std::string> history;
    Rx<SortBy> sortBy{SortBy::name};
    bool sortAscending = true;
    bool removeForAll = false;

    SelectedItems& selectedItems();
    FileFetcher& fileFetcher() { return m_fileFetcher; }
    std::uint64_t openGeneration() const { return m_openGeneration; }
    const std::string& homePath() const { return options.get().home; }
    DirectoryData directoryData() const { return {directory.get(), options.get()}; }

    Task<void> onReady();
    Task<bool> openDirectory(std::string path);
    Task<bool> refresh();
    void goToParentDirectory();
    void goBack();
    void goToHomeDirectory();
    void pushHistory();
    void toggleShowHidden();
    void changeSortStyle(SortBy sortBy, bool ascending = true);
    void initDirAndHome(const EventMap& event);

    // The selection is copied when called.
    Task<void> sendFiles(const SelectedItems& items, DirectoryData other)
    {
        return sendEntries(items.items.get(), items.isLocal, std::move(other));
    }
    void createDir(const std::string& path) { createDirWithRemote(path, !isLocal); }
    void createDirWithRemote(const std::string& path, bool isRemote);
    Task<void> renameAction(EntryPtr entry, bool isLocal);
    Task<void> removeAction(const SelectedItems& items) { return removeEntries(items.items.get(), items.isLocal); }
    Task<std::optional<bool>> showRemoveDialog(std::string title, std::string content, bool showCheckbox);
    void sendRemoveFile(const std::string& path, std::int64_t fileNum, std::int32_t jobId);
    Task<void> sendRemoveEmptyDir(std::string path, std::int32_t jobId);
    Task<void> close();

private:
    Task<void> sendEntries(std::vector<EntryPtr> items, bool itemsAreLocal, DirectoryData other);
    Task<void> removeEntries(std::vector<EntryPtr> items, bool itemsAreLocal);
    // One selected entry of a removal.
    Task<void> removeEntry(EntryPtr entry, bool itemsAreLocal);
    Task<bool> openDirectoryPath(std::string path, bool isBack = false);
    Task<bool> goToParent();
    Task<bool> tryOpenReadyDirs(std::string stored);
    Task<std::string> peerOption(const std::string& name);
    // Starts a core call without waiting; a failure is logged.
    template <class Call>
    void fire(const char* what, Call call);
    std::string tr(const std::string& text);
    void announceDirectory() { Q_EMIT directory.changed(); }

    FileFetcher& m_fileFetcher;
    std::function<DirectoryData()> m_otherSideData;
    const FileSession& m_session;
    JobController& m_jobController;
    std::unique_ptr<SelectedItems> m_selectedItems;
    std::uint64_t m_openGeneration = 0;
    // Last: the pane's detached work ends before the rest of it.
    TaskSet m_tasks;
};

} // namespace ui::ft
