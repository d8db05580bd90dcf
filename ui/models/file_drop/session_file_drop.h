#pragma once

// Files dropped onto a remote-desktop session and files its peer offers, the controlling side's
// share: a drop asks the peer for a target folder and sends the files there once it answers; an
// accepted offer is received into Downloads under names not yet taken. Each ends with one report
// of its jobs. One instance per session view, found by session id among the instances of its own
// window. GUI thread of that window.
//
// chooseDropFolderOnHost is the controlled side's share: its user picks the folder for the files
// dropped into its session.

#include "file_offer.h"

#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class FFI;

namespace ft {
class JobController;
}

class SessionFileDrop
{
public:
    static constexpr const char* kOfferDialogName = "fileOfferDialog";
    static constexpr int kOfferDialogMaxWidth = 500;

    // Registers under the root's session id; a newer instance for the same session replaces it.
    explicit SessionFileDrop(const std::shared_ptr<FFI>& sessionRoot);
    SessionFileDrop(const SessionFileDrop&) = delete;
    SessionFileDrop& operator=(const SessionFileDrop&) = delete;
    ~SessionFileDrop();

    // Local files dropped onto the session's view: asks the peer where they go.
    void drop(std::vector<std::string> paths);
    // Stops watching the jobs (their report is never shown) and leaves the registry.
    void dispose();

    // The session events, handed to the instance registered for the session in this window.
    static void onTarget(UiInstance& instance, const bridge::SessionId& session, const std::string& dir);
    static void onOffer(UiInstance& instance, const bridge::SessionId& session, const std::string& files);

    const std::vector<std::string>& pending() const { return m_pending; }
    bool watching() const { return m_watcher != nullptr; }

private:
    Task<void> sendToTarget(std::string dir);
    Task<void> offer(std::string files);
    void receive(const std::vector<OfferedFile>& files);
    // Calls onDone with the number of failed jobs once none of `ids` waits or runs any more.
    void watch(ft::JobController& jobs, std::vector<std::int32_t> ids, std::function<void(int)> onDone);

    UiInstance& m_instance;
    std::weak_ptr<FFI> m_root;
    std::string m_sessionKey;
    std::vector<std::string> m_pending;
    // Owns the job table's connections of the current watch; deleting it ends the watch.
    std::unique_ptr<QObject> m_watcher;
    bool m_registered = false;
    TaskSet m_tasks;
};

// The peer asks where the files dropped into this computer's session go ({id, names}): the user
// picks a folder, which goes back to the core; cancelled or failed, the answer is "".
Task<void> chooseDropFolderOnHost(UiInstance& instance, nlohmann::ordered_json evt);

} // namespace ui
