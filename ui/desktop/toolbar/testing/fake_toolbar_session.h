#pragma once

// A session as the session bar sees it, for tests: the peer's facts and flags are plain fields,
// `peerChanged` and `micOn` announce changes, and the four actions are recorded.

#include <session_toolbar_session.h>

#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui::testing {

class FakeToolbarSession : public SessionToolbarSession
{
public:
    explicit FakeToolbarSession(UiInstance& instance)
        : m_instance(instance)
    {
        facts.arrived = true;
        facts.displays = 1;
        facts.platform = "Windows";
    }

    UiInstance& instance() override { return m_instance; }
    bridge::SessionId sessionId() const override { return id; }
    SessionPeerFacts peer() const override { return facts; }
    bool viewOnly() const override { return isViewOnly; }
    bool keyboard() const override { return hasKeyboard; }
    bool micOn() const override { return mic.get(); }
    std::vector<RxBase*> observed() override { return {&peerChanged, &mic}; }

    void openMonitor(int display) override { openedDisplays.push_back(display); }
    void toggleMic() override
    {
        ++micToggles;
        mic.set(!mic.get());
    }
    Task<void> updateViewStyle() override
    {
        ++viewStyleUpdates;
        co_return;
    }
    void close() override { ++closes; }

    // Announces new facts, as a peer info does.
    void setFacts(SessionPeerFacts next)
    {
        facts = std::move(next);
        peerChanged.set(peerChanged.get() + 1);
    }

    bridge::SessionId id = bridge::SessionId::randomV4();
    SessionPeerFacts facts;
    bool isViewOnly = false;
    bool hasKeyboard = true;
    Rx<int> peerChanged{0};
    Rx<bool> mic{false};

    std::vector<int> openedDisplays;
    int micToggles = 0;
    int viewStyleUpdates = 0;
    int closes = 0;

private:
    UiInstance& m_instance;
};

} // namespace ui::testing
