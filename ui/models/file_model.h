#pragma once

// The file transfer of a session. Only its place on the session root and the entry points of the
// session's event handling here, which count what they were given; the transfer models
// (ui/models/file_transfer/) take it over.

#include <task.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace ui {

class FFI;

class FileModel
{
public:
    using EventMap = nlohmann::ordered_json;

    struct JobController
    {
        void tryUpdateJobProgress(const EventMap&) { ++calls["tryUpdateJobProgress"]; }
        // True when the panes should be read again.
        bool jobDone(const EventMap&)
        {
            ++calls["jobDone"];
            return true;
        }
        Task<void> loadLastJob(EventMap)
        {
            ++calls["loadLastJob"];
            co_return;
        }
        void updateFolderFiles(const EventMap&) { ++calls["updateFolderFiles"]; }
        std::map<std::string, int> calls;
    };

    std::weak_ptr<FFI> parent;
    JobController jobController;

    void receiveFileDir(const EventMap&) { ++calls["receiveFileDir"]; }
    void receiveEmptyDirs(const EventMap&) { ++calls["receiveEmptyDirs"]; }
    void handleJobError(const EventMap&) { ++calls["handleJobError"]; }
    void postOverrideFileConfirm(const EventMap&) { ++calls["postOverrideFileConfirm"]; }
    Task<void> refreshAll()
    {
        ++calls["refreshAll"];
        co_return;
    }
    // Stand-in only: the entry points' calls by name.
    std::map<std::string, int> calls;
};

} // namespace ui
