#pragma once

// The pin, collapse and hide flags of one tab's remote toolbar. The pin is one local UI option
// shared by every session ("remoteMenubarState"); collapse and hide are the session's toggles.
// One per remote-desktop or camera tab, living as long as the tab. GUI thread.

#include <core_result.h>
#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <QObject>

#include <string>
#include <string_view>

namespace ui {

class UiInstance;

// The pin of a stored "remoteMenubarState": false when the text is empty or holds no pin; an
// error text when it is not JSON, not a map or its "pin" is not a boolean.
struct DecodedToolbarPin
{
    bool pin = false;
    std::string error;
};
DecodedToolbarPin decodeToolbarPin(std::string_view text);
std::string encodeToolbarPin(bool pin);

class ToolbarState : public QObject
{
public:
    // Reads the stored pin at once.
    explicit ToolbarState(UiInstance& instance);

    bool pin() const { return m_pin.get(); }
    Rx<bool>& pinValue() { return m_pin; }

    // Loads collapse and hide from the session's toggles, both reads at once, the first time only:
    // a call while reading or after it finished reads nothing. A failed read still marks the
    // state initialized, so the toolbar shows with its defaults, and gives the error back.
    Task<CoreResult<void>> init(bridge::SessionId sessionId);

    // Each flips its flag at once and tells the core without waiting.
    void switchPin();
    void switchHide(bridge::SessionId sessionId);
    void switchCollapse(bridge::SessionId sessionId);

    Rx<bool> collapse{false};
    Rx<bool> hide{false};
    Rx<bool> initialized{false};

private:
    void toggleInCore(bridge::SessionId sessionId, std::string option, Rx<bool>& flag);

    UiInstance& m_instance;
    Rx<bool> m_pin{false};
    bool m_initializing = false;
};

} // namespace ui
