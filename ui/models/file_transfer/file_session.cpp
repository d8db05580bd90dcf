/*
 * Answers each query by locking the weak root for that one call, so a dead root yields an empty
 * id, null dialogs or blank peer information.
 */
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
    // The link is tested first, since calling an empty std::function throws.
    return root && m_links.dialogs ? m_links.dialogs(*root) : nullptr;
}

FilePeerInfo FileSession::peerInfo() const
{
    auto root = m_parent.lock();
    if (!root) {
        return {};
    }
    if (m_links.peerInfo) {
        return m_links.peerInfo(*root);
    }
    const auto& pi = root->ffiModel.pi();
    return {pi.platform, pi.version};
}

} // namespace ui::ft
