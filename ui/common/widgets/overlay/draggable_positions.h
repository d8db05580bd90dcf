#pragma once

// The stored places of a window's floating session overlays (the chat window, the mobile action
// bar, the iOS bar): each read once at the window's start and written 500 ms after its last
// change, as "x,y" in a local UI option.

#include <scheduler.h>
#include <ui_instance.h>

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The shortest decimal text that reads back to `value`, in the exponent form only below 1e-4 and
// from 1e16 on; whole numbers keep ".0" ("20.0", "1e+16", "1.5e-05").
std::string formatShortestDouble(double value);
// "x,y" in that form.
std::string formatDraggablePosition(QPointF position);
// A stored value: two finite numbers joined by ","; anything else (empty, another count of
// parts, "nan", "inf", text) is none.
std::optional<QPointF> decodeDraggablePosition(std::string_view stored);

// Where a box of `box` starting at `position` lies once kept inside `view` with 28 px free at
// the bottom; the top-left corner wins when the box is larger than the view.
QPointF keptOnScreen(QPointF position, QSizeF box, QSizeF view);
// A drag by `delta`: the box of `box` stays between the view's edges (no bottom margin).
QPointF draggedBy(QPointF position, QPointF delta, QSizeF box, QSizeF view);

class DraggableKeyPosition
{
public:
    static constexpr QPointF kUnset{-999999, -999999};
    static constexpr std::int64_t kStoreDelayMs = 500;

    explicit DraggableKeyPosition(std::string key);

    const std::string& key() const { return m_key; }
    QPointF position() const { return m_position; }
    bool isInvalid() const { return m_position == kUnset; }
    bool loaded() const { return m_store != nullptr; }

    // Reads the stored value and sets up the store.
    void load(UiInstance& instance);
    // Sets the position; a burst of updates is stored once, 500 ms after the last.
    void update(QPointF position);
    // Keeps a box of width × scale by height × scale inside `view`, storing a change.
    void tryAdjust(double width, double height, double scale, QSizeF view);

private:
    void store();

    std::string m_key;
    QPointF m_position = kUnset;
    UiInstance* m_instance = nullptr;
    std::unique_ptr<Debouncer> m_store;
};

// One per window (a permanent value of its instance), so a window that takes over a session
// keeps its own places.
class DraggablePositions
{
public:
    DraggableKeyPosition chat{"draggablePositionChat"};
    DraggableKeyPosition mobileActions{"draggablePositionMobile"};
    DraggableKeyPosition iOS{"draggablePositionIOS"};

    static DraggablePositions& of(UiInstance& instance);
    // Reads the three stored positions of the window; done at its start, before any overlay.
    static void load(UiInstance& instance);
};

} // namespace ui
