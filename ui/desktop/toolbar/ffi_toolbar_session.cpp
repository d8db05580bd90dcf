#include "ffi_toolbar_session.h"

#include "session_bar_layout.h"

#include <ffi.h>
#include <monitors.h>
#include <ui_log.h>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session_toolbar";

} // namespace

FfiToolbarSession::FfiToolbarSession(const std::shared_ptr<FFI>& root, ClientClose clientClose)
    : m_root(root)
    , m_instance(root->instance)
    , m_sessionId(root->sessionId)
    , m_clientClose(std::move(clientClose))
{
    // The one placement rule: the canvas asks it each time it measures the view.
    root->canvasModel.sessionBarPlacer = computeSessionBarPlacement;
    root->canvasModel.useSessionBarLayout = true;
    root->canvasModel.updateSize();
}

SessionPeerFacts FfiToolbarSession::peer() const
{
    SessionPeerFacts facts;
    const auto root = m_root.lock();
    if (!root) {
        return facts;
    }
    const PeerInfo& pi = root->ffiModel.pi();
    facts.arrived = pi.isSet.get();
    facts.displays = int(pi.displays.size());
    facts.currentDisplay = pi.currentDisplay;
    facts.platform = pi.platform;
    facts.sasEnabled = pi.sasEnabled;
    return facts;
}

bool FfiToolbarSession::viewOnly() const
{
    // The session model does not keep the view-only flag yet (it comes as FfiModel::viewOnly), so
    // until then no session is view-only.
    return false;
}

bool FfiToolbarSession::keyboard() const
{
    const auto root = m_root.lock();
    if (!root) {
        return false;
    }
    const auto it = root->permissions.find("keyboard");
    return it == root->permissions.end() || it->second;
}

bool FfiToolbarSession::micOn() const
{
    const auto root = m_root.lock();
    return root && root->chatModel.micOn.get();
}

std::vector<RxBase*> FfiToolbarSession::observed()
{
    const auto root = m_root.lock();
    if (!root) {
        return {};
    }
    // The session model announces each applied peer info (its displays among it); the peer info
    // record itself is replaced on every clear, so it is not watched directly.
    return {&root->ffiModel, &root->chatModel.micOn};
}

void FfiToolbarSession::openMonitor(int display)
{
    if (const auto root = m_root.lock()) {
        openMonitorInTheSameTab(*root, display);
    }
}

void FfiToolbarSession::toggleMic()
{
    if (auto root = m_root.lock()) {
        m_instance.spawn(
            [](std::shared_ptr<FFI> root) -> Task<void> { co_await root->chatModel.toggleMic(); }(std::move(root)),
            "session bar microphone");
    }
}

Task<void> FfiToolbarSession::updateViewStyle()
{
    // The root stays while the canvas awaits the core; this adapter may not.
    const auto root = m_root.lock();
    if (root) {
        co_await root->canvasModel.updateViewStyle();
    }
}

void FfiToolbarSession::close()
{
    const auto root = m_root.lock();
    if (!root) {
        return;
    }
    if (m_clientClose) {
        m_clientClose(*root);
    } else {
        log::info(kLogTarget, "clientClose " + root->id);
    }
}

} // namespace ui
