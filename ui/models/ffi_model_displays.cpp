// The displays in view: which of the peer's displays the session shows, their bounding rectangle,
// the sizes the core is told, and the peer's display events.

#include "ffi.h"
#include "monitors.h"
#include "session_event.h"
#include "shared_states.h"

#include <platform_ffi.h>
#include <ui_log.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ui {

namespace {

// Turns the peer's display events into the session's display list and keeps the state derived from
// it in step. evtToDisplay decodes one entry; handleSyncPeerInfo replaces the whole list and
// handleSwitchDisplay a single entry. Both can then run updateCurDisplay, which compares the
// rectangle of the shown displays with the stored rect and, on a change, updates the cursor
// origin, the canvas and the sizes held by the core. currentDisplay selects what is shown, with -1
// standing for all displays, so it has to be set before updateCurDisplay runs.
constexpr std::string_view kLogTarget = "ui::session";
constexpr std::int64_t kScrollStyleDelayMs = 300;

// A decimal text as an integer; none unless the whole text is one.
std::optional<std::int64_t> parseInteger(const std::string& text)
{
    // stoll stops at the first character that is no digit, so the consumed length is compared with
    // the whole text: "12" gives 12, while "12px" consumes 2 of 4 characters and gives none. Empty
    // or out-of-range text makes stoll throw, which also ends as none.
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Works like parseInteger, but also refuses "inf" and "nan", which stod accepts and which would
// spoil every later rectangle computation.
std::optional<double> parseReal(const std::string& text)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && std::isfinite(value)) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Bounding rectangle of the displays, none for an empty list. With useDisplayScale each size is
// divided by its scale and truncated, while the positions are taken as they are. Example:
// 1920x1080 at (0,0) with scale 1 and 2560x1440 at (1920,0) with scale 2 give (0,0) to
// (3200,1080); without scaling the corner is (4480,1440).
std::optional<QRectF> getDisplaysRect(const std::vector<Display>& displays, bool useDisplayScale)
{
    if (displays.empty()) {
        return std::nullopt;
    }
    double left = displays.front().x;
    double top = displays.front().y;
    // Starting from the first display's corner instead of 0 keeps the origin out of the result
    // when all displays lie elsewhere, for instance at negative coordinates.
    double right = left;
    double bottom = top;
    for (const auto& d : displays) {
        const double scale = useDisplayScale ? std::max(d.scale, 1.0) : 1.0;
        const double width = useDisplayScale ? std::trunc(d.width / scale) : d.width;
        const double height = useDisplayScale ? std::trunc(d.height / scale) : d.height;
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x + width);
        bottom = std::max(bottom, d.y + height);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool isIndexOf(int index, std::size_t count)
{
    // The sign is tested before the cast, so the value -1 for all displays is never an index. With
    // a count of 2 only 0 and 1 pass.
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// The peer's sessions of this kind: several mean one display per window.
std::size_t sessionsOfPeer(UiInstance& instance, const std::string& peerId, helpers::ConnType type)
{
    auto count =
        callCore(instance, [&](auto& core) { return core.peerGetSessionsCount(peerId, helpers::connTypeIndex(type)); });
    // A failed core call counts as 0 sessions, so handleSwitchDisplay then treats this window as
    // the peer's only one.
    return count ? static_cast<std::size_t>(*count) : 0;
}

// Publishes the display shown for this peer to the shared state. Nothing happens when no state is
// registered for the peer.
void setCurrentDisplayState(UiInstance& instance, const std::string& peerId, int display)
{
    if (auto state = CurrentDisplayState::find(instance.registry(), peerId)) {
        state->set(display);
    }
}

} // namespace

// Decodes one display object. A key that is missing or of another kind leaves the default of
// Display in place, so one bad field does not reject the whole entry.
Display evtToDisplay(const nlohmann::ordered_json& object)
{
    Display d;
    auto real = [&](const char* key, double& into) {
        if (auto it = object.find(key); it != object.end() && it->is_number()) {
            into = it->get<double>();
        }
    };
    auto integer = [&](const char* key, int& into) {
        if (auto it = object.find(key); it != object.end() && it->is_number_integer()) {
            into = it->get<int>();
        }
    };
    real("x", d.x);
    real("y", d.y);
    integer("width", d.width);
    integer("height", d.height);
    integer("original_width", d.originalWidth);
    integer("original_height", d.originalHeight);
    auto embedded = object.find("cursor_embedded");
    // Only a JSON number equal to 1 counts; true or the text "1" leaves the flag off.
    d.cursorEmbedded = embedded != object.end() && *embedded == 1;
    auto scaled = object.find("scaled_width");
    if (scaled != object.end()) {
        // The peer may send the scaled width as text or as a number; dump turns a number into
        // text, so both take the same path through parseInteger.
        const std::string text = scaled->is_string() ? scaled->get<std::string>() : scaled->dump();
        const auto sw = parseInteger(text);
        if (sw && *sw > 0 && d.width > 0) {
            // Real width over scaled width, never below 1: 2880 over 1920 gives 1.5, while 1920
            // over 3840 would give 0.5 and is raised to 1. This needs d.width, which is why the
            // sizes are read first.
            d.scale = std::max(static_cast<double>(d.width) / static_cast<double>(*sw), 1.0);
        } else {
            log::debug(kLogTarget, "Invalid scaled_width (" + text + ") or width (" + std::to_string(d.width) +
                                       "), using default scale 1.0");
        }
    }
    return d;
}

// Replaces the list of resolutions offered for the display. The new list is built locally and
// stored at the end, so text that cannot be parsed, including empty text, is logged and leaves the
// former list untouched.
void FfiModel::handleResolutions(const std::string& json)
{
    try {
        auto decoded = Event::parse(json);
        // Both forms are accepted: a bare list, or an object holding the list under "resolutions".
        // An object without that key makes at() throw and ends in the catch below.
        if (decoded.is_object()) {
            decoded = decoded.at("resolutions");
        }
        if (!decoded.is_array()) {
            throw std::runtime_error("resolutions is no list");
        }
        std::vector<Resolution> list;
        for (const auto& item : decoded) {
            auto width = item.find("width");
            auto height = item.find("height");
            if (width == item.end() || height == item.end() || !width->is_number_integer() ||
                !height->is_number_integer()) {
                continue;
            }
            const auto w = width->get<std::int64_t>();
            const auto h = height->get<std::int64_t>();
            // The values are checked as 64-bit numbers before the casts, which would otherwise cut
            // a large value down to a wrong int.
            if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX) {
                list.push_back({static_cast<int>(w), static_cast<int>(h)});
            }
        }
        // Widest first, and the taller first among equal widths: 1280x720, 1920x1080, 1920x1200
        // becomes 1920x1200, 1920x1080, 1280x720.
        std::stable_sort(list.begin(), list.end(), [](const Resolution& a, const Resolution& b) {
            return a.width != b.width ? a.width > b.width : a.height > b.height;
        });
        pi().resolutions = std::move(list);
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("Failed to parse resolutions:") + e.what());
    }
}

// Covers the displays in view. Their scale is applied for Linux peers only; for others the sizes
// count as sent.
std::optional<QRectF> FfiModel::displaysRect() const
{
    return getDisplaysRect(pi().getCurDisplays(), isPeerLinux());
}

// Covers all of the peer's displays, whichever are in view, and applies the scale on every
// platform.
std::optional<QRectF> FfiModel::globalDisplaysRect() const
{
    return getDisplaysRect(pi().displays.get(), true);
}

// Brings the dependants of the shown rectangle up to date. It returns early when no display is
// shown or the rectangle equals the stored one, so callers can invoke it after any display change
// without causing needless work.
Task<void> FfiModel::updateCurDisplay(bool updateCursorPos)
{
    const auto r = displaysRect();
    if (!r || (rect && *rect == *r)) {
        co_return;
    }
    auto root = parent.lock();
    if (root && (!rect || rect->topLeft() != r->topLeft())) {
        root->cursorModel.updateDisplayOrigin(r->left(), r->top());
    }
    // Stored before the canvas is updated and before the size check, so even an empty rectangle is
    // remembered and a repeated call with it returns early.
    rect = r;
    if (root) {
        co_await root->canvasModel.updateViewStyle(updateCursorPos);
    }
    if (r->width() <= 0 || r->height() <= 0) {
        log::debug(kLogTarget,
                   "invalid display size (" + std::to_string(r->width()) + "," + std::to_string(r->height()) + ")");
        co_return;
    }
    // Read after the wait above, so the loop works on the displays as they are now, and on a copy
    // that later waits cannot change under it.
    const auto shown = pi().getCurDisplays();
    const int current = pi().currentDisplay;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& d = shown[i];
        if (d.width <= 0 || d.height <= 0) {
            continue;
        }
        // With one display shown, the loop position 0 says nothing about which one it is, so
        // currentDisplay supplies the index: showing only display 2 sends index 2. A peer with a
        // single display in the all-displays view has -1 here, which becomes 0.
        const std::size_t index = shown.size() == 1 ? static_cast<std::size_t>(current < 0 ? 0 : current) : i;
        auto done = co_await callCore(instance, [&](auto& core) {
            return core.sessionSetSize(sessionId, index, static_cast<std::size_t>(d.width),
                                       static_cast<std::size_t>(d.height));
        });
        if (!done) {
            log::warn(kLogTarget, "sessionSetSize failed: " + done.error().message);
        }
    }
    root = parent.lock();
    if (root && root->inputModel.relativeMouseModeEnabled.get()) {
        root->inputModel.updatePointerLockCenter();
    }
}

// Takes over a new display list after displays were added, removed or rearranged. If the display
// in view no longer exists, the user is told and the session falls back to another one.
Task<void> FfiModel::handleSyncPeerInfo(Event evt, std::string peerId)
{
    if (!evt.contains("displays")) {
        co_return;
    }
    const std::string text = evtText(evt, "displays");
    // A malformed list throws here, before anything changed.
    const auto list = Event::parse(text);
    std::vector<Display> displays;
    for (const auto& object : list) {
        displays.push_back(evtToDisplay(object));
    }
    // Kept as text, not as the decoded list, because handlePeerInfo parses this field from text
    // when the cached data is replayed.
    cachedPeerData.peerInfo["displays"] = text;
    PeerInfo& info = pi();
    const int count = static_cast<int>(displays.size());
    info.displays.set(std::move(displays));
    info.displaysCount.set(count);
    // The view survives when it shows all displays or its index is still in range. With display 2
    // in view and a new list of two, the index is out of range and the next branch runs.
    if (info.currentDisplay == -1 || isIndexOf(info.currentDisplay, info.displays.size())) {
        co_await updateCurDisplay();
    } else if (count > 0) {
        auto box = showMsgBox(sessionId, "custom-nook-nocancel-hasclose-info", "Prompt", "display_is_plugged_out_msg",
                              "", false);
        co_await std::move(box);
        // pi() is read again because the record can change while the box is being shown. The
        // primary display is preferred, and index 0 serves when that is gone too.
        const int display = isIndexOf(pi().primaryDisplay, pi().displays.size()) ? pi().primaryDisplay : 0;
        auto switched = switchCoreDisplays(instance, sessionId, {display});
        co_await std::move(switched);
        // With multi-UI support the window sets its own display here. Otherwise currentDisplay is
        // left to handleSwitchDisplay, which sets it from the peer's event.
        if (pi().isSupportMultiUiSession) {
            co_await switchToNewDisplay(display, peerId);
        }
    } else {
        auto box = showMsgBox(sessionId, "nocancel-error", "Prompt", "No Displays", "", false);
        co_await std::move(box);
    }
    if (auto root = parent.lock()) {
        // Spawned rather than awaited, so the delay does not hold up this event. The FFI object is
        // passed as a parameter and thus lives in the coroutine's frame; a capture would die with
        // the temporary lambda.
        instance.spawn(
            [](std::shared_ptr<FFI> r) -> Task<void> {
                co_await r->canvasModel.tryUpdateScrollStyle(kScrollStyleDelayMs, std::nullopt);
            }(std::move(root)),
            "scroll style");
    }
    Q_EMIT changed();
}

// Applies the peer's report that one display is now the current one or has a new geometry. Throws
// on an index that is malformed or outside the list.
Task<void> FfiModel::handleSwitchDisplay(Event evt, std::string peerId)
{
    const auto index = parseInteger(evtText(evt, "display"));
    if (!index || *index < 0 || *index > INT32_MAX) {
        throw std::runtime_error("display is no index");
    }
    const int d = static_cast<int>(*index);
    auto root = parent.lock();
    PeerInfo& info = pi();
    // In the all-displays view a single display's event must not narrow the view, so
    // currentDisplay stays -1.
    if (info.currentDisplay != -1) {
        const auto type = root ? root->connType : helpers::ConnType::RemoteDesktop;
        // With several sessions of the peer each window shows its own display.
        if (sessionsOfPeer(instance, peerId, type) > 1 && d != info.currentDisplay) {
            co_return;
        }
        // With multi-UI support each window picks its display through switchToNewDisplay, so the
        // event does not move it.
        if (!info.isSupportMultiUiSession) {
            info.currentDisplay = d;
        }
    }
    if (!isIndexOf(d, info.displays.size())) {
        throw std::runtime_error("display " + std::to_string(d) + " is not one of the peer's");
    }
    Display display;
    auto real = [&](const char* key, double& into) {
        if (auto value = parseReal(evtText(evt, key))) {
            into = *value;
        }
    };
    auto integer = [&](const char* key, int& into) {
        if (auto value = parseInteger(evtText(evt, key)); value && *value >= INT32_MIN && *value <= INT32_MAX) {
            into = static_cast<int>(*value);
        }
    };
    real("x", display.x);
    real("y", display.y);
    integer("width", display.width);
    integer("height", display.height);
    display.cursorEmbedded = parseInteger(evtText(evt, "cursor_embedded")) == 1;
    integer("original_width", display.originalWidth);
    integer("original_height", display.originalHeight);
    // The scale is not read from this event, so it is carried over from the old entry, and this
    // has to happen before that entry is overwritten.
    display.scale = info.scaleOfDisplay(d);
    auto displays = info.displays.get();
    displays[static_cast<std::size_t>(d)] = display;
    info.displays.set(std::move(displays));
    // Taken before the wait, because the peer record may be another one afterwards.
    const bool single = !info.isSupportMultiUiSession;
    if (single || d == info.currentDisplay) {
        co_await updateCurDisplay();
    }
    if (single) {
        setCurrentDisplayState(instance, peerId, d);
    }
    // The resolutions belong to the display in the event, so a window showing another one keeps
    // its own list.
    if (single || d == pi().currentDisplay) {
        handleResolutions(evtText(evt, "resolutions"));
    }
    Q_EMIT changed();
}

// Follows the peer to the display it reports. The all-displays view already contains it and is
// left alone.
void FfiModel::handleFollowCurrentDisplay(const Event& evt, const std::string& peerId)
{
    if (evt.contains("display_idx") && pi().currentDisplay != -1) {
        const auto index = parseInteger(evtText(evt, "display_idx"));
        if (!index || *index < 0 || *index > INT32_MAX) {
            throw std::runtime_error("display_idx is no index");
        }
        const int display = static_cast<int>(*index);
        pi().currentDisplay = display;
        setCurrentDisplayState(instance, peerId, display);
        // This method is no coroutine, so the core's switch runs as a task of its own and may
        // finish after changed() is emitted.
        instance.spawn(switchCoreDisplays(instance, sessionId, {display}), "sessionSwitchDisplay");
    }
    Q_EMIT changed();
}

// Moves this window to another display. currentDisplay comes first because updateCurDisplay works
// from it; the shared state is published last, once the view has been updated.
Task<void> FfiModel::switchToNewDisplay(int display, std::string peerId, bool updateCursorPos)
{
    pi().currentDisplay = display;
    co_await updateCurDisplay(updateCursorPos);
    setCurrentDisplayState(instance, peerId, display);
}

// Spreads the peer's displays over the local screens: this window takes display 0 on the first
// screen, and further displays get a tab or window each. It needs the option set to "Y", multi-UI
// support, and more than one display and screen.
Task<void> FfiModel::tryUseAllMyDisplaysForTheRemoteSession(std::string peerId)
{
    auto useAll =
        callCore(instance, [&](auto& core) { return core.sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId); });
    if (!useAll || *useAll != std::optional<std::string>("Y") || !pi().isSupportMultiUiSession ||
        pi().displays.size() <= 1) {
        co_return;
    }
    const auto screens = co_await getScreenRectList(instance);
    if (screens.size() <= 1) {
        co_return;
    }
    auto switched = switchCoreDisplays(instance, sessionId, {0});
    co_await std::move(switched);
    pi().currentDisplay = 0;
    setCurrentDisplayState(instance, peerId, 0);
    auto moved = tryMoveToScreenAndSetFullscreen(instance, screens.front());
    co_await std::move(moved);
    // The smaller count limits the spread: 3 displays on 2 screens give count 2, so only display 1
    // is opened in addition and display 2 gets no window.
    const std::size_t count = std::min(pi().displays.size(), screens.size());
    for (std::size_t i = 1; i < count; ++i) {
        openMonitorInNewTabOrWindow(instance, static_cast<int>(i), peerId, pi(), screens[i]);
    }
}

// Like the two queries below, false when there is no single display to ask about.
bool FfiModel::isOriginalResolution() const
{
    const auto d = pi().tryGetDisplayIfNotAllDisplay();
    return d && d->isOriginalResolution();
}

bool FfiModel::isOriginalResolutionSet() const
{
    const auto d = pi().tryGetDisplayIfNotAllDisplay();
    // -1 in either field means the original size is not known. 0 by 0 does count as set;
    // isVirtualDisplayResolution uses that pair as its mark.
    return d && d->originalWidth != -1 && d->originalHeight != -1;
}

bool FfiModel::isVirtualDisplayResolution() const
{
    const auto d = pi().tryGetDisplayIfNotAllDisplay();
    return d && d->originalWidth == 0 && d->originalHeight == 0;
}

} // namespace ui
