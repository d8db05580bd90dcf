#include "file_session.h"

#include <ffi.h>

namespace ui::ft {

std::optional<bridge::SessionId> FileSession::sessionId() const
{
    if (auto root = m_parent.lock()) {
        return root->sessionId;
    }
    return std::nullopt;
}

FileTransferDialogs* FileSession::dialogs() const
{
    auto root = m_parent.lock();
    return root && m_links.dialogs ? m_links.dialogs(*root) : nullptr;
}

FilePeerInfo FileSession::peerInfo() const
{
    auto root = m_parent.lock();
    return root && m_links.peerInfo ? m_links.peerInfo(*root) : FilePeerInfo{};
}

} // namespace ui::ft
