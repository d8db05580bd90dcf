#pragma once

// Geometry snapshots of a session's view, exchanged between the remote windows of one peer as
// JSON: the canvas (CanvasCoords), the cursor (CursorCoords) and a whole window
// (RemoteWindowCoords), which a drag or pan that leaves one window for another maps through.

#include "canvas_model.h"

#include <task.h>

#include <nlohmann/json.hpp>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace ui {

class CursorModel;
class FFI;
class UiInstance;

// Reading fails (none) when a number present is not a JSON real.
struct CanvasCoords
{
    double x = 0;
    double y = 0;
    double scale = 1;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    QSizeF size;

    static CanvasCoords fromCanvasModel(const CanvasModel& canvas)
    {
        return {canvas.x, canvas.y, canvas.scale, canvas.scrollX, canvas.scrollY, canvas.scrollStyle, canvas.size};
    }
    nlohmann::ordered_json toJson() const;
    static std::optional<CanvasCoords> fromJson(const nlohmann::ordered_json& json);
};

struct CursorCoords
{
    // In remote coordinates.
    QPointF offset;

    static CursorCoords fromCursorModel(const CursorModel& cursor);
    nlohmann::ordered_json toJson() const;
    static std::optional<CursorCoords> fromJson(const nlohmann::ordered_json& json);
};

struct RemoteWindowCoords
{
    // On the screen.
    QRectF windowRect;
    CanvasCoords canvas;
    CursorCoords cursor;
    // The displays it shows, in remote coordinates.
    QRectF remoteRect;
    // Its window's top-left minus the requesting window's; not part of the JSON.
    QPointF relativeOffset;

    nlohmann::ordered_json toJson() const;
    static std::optional<RemoteWindowCoords> fromJson(const nlohmann::ordered_json& json);
};

// {"l", "t", "w", "h"}, reals.
nlohmann::ordered_json rectToJson(const QRectF& rect);
std::optional<QRectF> rectFromJson(const nlohmann::ordered_json& json);

// What a remote-desktop or camera window answers to "remote_window_coords" for the session it
// shows: none without a displays rectangle or a readable window frame (logged); otherwise the
// cursor moves to the remote point under the view's top-left corner and the record's JSON text.
std::optional<std::string> answerRemoteWindowCoords(FFI& root, int windowId);

// The records of the peer's other remote windows, gathered by the main window for this one; a
// text that does not read as a record is left out. Their relative offsets are not yet filled.
Task<std::vector<RemoteWindowCoords>> getOtherRemoteWindowCoordsFromMain(UiInstance& instance);

} // namespace ui
