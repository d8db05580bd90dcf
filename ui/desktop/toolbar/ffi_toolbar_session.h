#pragma once

// The session bar's view of a real session root: the peer's facts from the root's peer info, the
// microphone through its chat model, the view style re-applied by its canvas, a display switch
// through openMonitorInTheSameTab. Making one gives the root's canvas the bar's placement rule,
// so the canvas leaves the docked bar's strip free. It holds the root weakly: once the root is
// gone the bar sees a peer that has not arrived and its actions do nothing.

#include "session_toolbar_session.h"

#include <functional>
#include <memory>

namespace ui {

class FFI;

class FfiToolbarSession final : public SessionToolbarSession
{
public:
    // What the end-session button does with the root; without one it only logs "clientClose "
    // and the peer id, until the session's close action exists.
    using ClientClose = std::function<void(FFI& root)>;

    explicit FfiToolbarSession(const std::shared_ptr<FFI>& root, ClientClose clientClose = {});

    UiInstance& instance() override { return m_instance; }
    bridge::SessionId sessionId() const override { return m_sessionId; }
    SessionPeerFacts peer() const override;
    bool viewOnly() const override;
    bool keyboard() const override;
    bool micOn() const override;
    std::vector<RxBase*> observed() override;

    void openMonitor(int display) override;
    void toggleMic() override;
    Task<void> updateViewStyle() override;
    void close() override;

private:
    std::weak_ptr<FFI> m_root;
    UiInstance& m_instance;
    const bridge::SessionId m_sessionId;
    ClientClose m_clientClose;
};

} // namespace ui
