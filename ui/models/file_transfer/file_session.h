#pragma once

// What the file models read of their session root, each only while the root lives: its session
// id, its dialogs and its peer's information. The root is held weakly; once it is gone the models
// send nothing and ask nothing.

#include "file_transfer_dialogs.h"

#include <session_id.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class FFI;
}

namespace ui::ft {

struct FilePeerInfo
{
    // "Windows", "Mac OS", "Linux", …
    std::string platform;
    std::string version;
};

// How a root reaches what it does not hold itself: the dialog widgets (set by the window that
// shows the session) and, where given, another peer information than the root's own.
struct FileSessionLinks
{
    std::function<FileTransferDialogs*(FFI&)> dialogs;
    std::function<FilePeerInfo(FFI&)> peerInfo;
};

class FileSession
{
public:
    FileSession(std::weak_ptr<FFI> parent, FileSessionLinks links)
        : m_parent(std::move(parent))
        , m_links(std::move(links))
    {}

    void setParent(std::weak_ptr<FFI> parent) { m_parent = std::move(parent); }
    void setLinks(FileSessionLinks links) { m_links = std::move(links); }

    bool alive() const { return !m_parent.expired(); }
    std::optional<bridge::SessionId> sessionId() const;
    FileTransferDialogs* dialogs() const;
    // The link's, else the platform and version of the root's peer information.
    FilePeerInfo peerInfo() const;

private:
    std::weak_ptr<FFI> m_parent;
    FileSessionLinks m_links;
};

} // namespace ui::ft
