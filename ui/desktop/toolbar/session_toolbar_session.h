#pragma once

// What the session bar reads of one session and asks of it: the peer's facts, the view-only
// flag and keyboard permission, the microphone flag, and the four actions that other parts of
// the session carry out (switching the shown display, the microphone, re-applying the view
// style, ending the session). The session root provides it; tests give a fake.

#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <string>
#include <vector>

namespace ui {

class UiInstance;

struct SessionPeerFacts
{
    // Nothing is shown until the peer's information arrived.
    bool arrived = false;
    int displays = 0;
    // -1 when all displays are shown.
    int currentDisplay = 0;
    // "Windows", "Mac OS", "Linux", "Android", or whatever the peer sent.
    std::string platform;
    // The peer can take the secure attention sequence.
    bool sasEnabled = false;
};

class SessionToolbarSession
{
public:
    virtual ~SessionToolbarSession() = default;

    virtual UiInstance& instance() = 0;
    virtual bridge::SessionId sessionId() const = 0;
    virtual SessionPeerFacts peer() const = 0;
    virtual bool viewOnly() const = 0;
    // Granted unless the peer's permissions say otherwise.
    virtual bool keyboard() const = 0;
    virtual bool micOn() const = 0;
    // The values whose change rebuilds the bar: the peer info, the display list, the microphone.
    virtual std::vector<RxBase*> observed() = 0;

    virtual void openMonitor(int display) = 0;
    virtual void toggleMic() = 0;
    virtual Task<void> updateViewStyle() = 0;
    virtual void close() = 0;
};

} // namespace ui
