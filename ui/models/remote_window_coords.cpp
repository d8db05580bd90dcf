/*
 * Writes a remote window's geometry as JSON, reads it back, and runs both ends of its exchange
 * between windows. The answering end gathers the displays rectangle and the window frame, moves
 * the cursor, then copies the models into one record and dumps it. The asking end sends its own
 * window id to window 0 and gets back an array whose entries are themselves JSON texts, so each is
 * parsed a second time. Readers report a wrong shape by returning none, so one bad record costs
 * only itself.
 */
#include "remote_window_coords.h"

#include "cursor_model.h"
#include "ffi.h"

#include <ui_instance.h>
#include <ui_log.h>
#include <window_calls.h>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "ui::window_coords";

// Absent: the default; present and not a real: a failed record.
bool readReal(const Json& json, const char* key, double& out)
{
    auto it = json.find(key);
    if (it == json.end()) {
        return true;
    }
    // An integer is refused too: 10 fails where 10.0 passes. The writers here satisfy this because
    // they store doubles, which the JSON library dumps with a fraction, as in 0.0.
    if (!it->is_number_float()) {
        return false;
    }
    out = it->get<double>();
    return true;
}

bool readRequiredReal(const Json& json, const char* key, double& out)
{
    // The presence check must come first, because readReal counts an absent key as success and
    // would leave the caller's 0 standing as if it had been read.
    return json.contains(key) && readReal(json, key, out);
}

} // namespace

Json CanvasCoords::toJson() const
{
    return Json{{"x", x},
                {"y", y},
                {"scale", scale},
                {"scrollX", scrollX},
                {"scrollY", scrollY},
                {"scrollStyle", toString(scrollStyle)},
                {"size", {{"w", size.width()}, {"h", size.height()}}}};
}

std::optional<CanvasCoords> CanvasCoords::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    CanvasCoords out;
    if (!readReal(json, "x", out.x) || !readReal(json, "y", out.y) || !readReal(json, "scale", out.scale) ||
        !readReal(json, "scrollX", out.scrollX) || !readReal(json, "scrollY", out.scrollY)) {
        return std::nullopt;
    }
    // More lenient than the numbers: a style that is missing, not a text or unknown by name falls
    // back to scrollauto and does not reject the canvas.
    if (auto style = json.find("scrollStyle"); style != json.end() && style->is_string()) {
        out.scrollStyle = scrollStyleFromName(style->get<std::string>()).value_or(ScrollStyle::scrollauto);
    }
    // An absent size keeps the default QSizeF, which is -1 × -1, while a size object lacking one
    // side gets 0 for it: {"h":600.0} reads as 0 × 600.
    if (auto size = json.find("size"); size != json.end()) {
        double width = 0;
        double height = 0;
        if (!size->is_object() || !readReal(*size, "w", width) || !readReal(*size, "h", height)) {
            return std::nullopt;
        }
        out.size = QSizeF(width, height);
    }
    return out;
}

CursorCoords CursorCoords::fromCursorModel(const CursorModel& cursor)
{
    return {QPointF(cursor.x, cursor.y)};
}

Json CursorCoords::toJson() const
{
    return Json{{"offset_x", offset.x()}, {"offset_y", offset.y()}};
}

std::optional<CursorCoords> CursorCoords::fromJson(const Json& json)
{
    double x = 0;
    double y = 0;
    if (!json.is_object() || !readReal(json, "offset_x", x) || !readReal(json, "offset_y", y)) {
        return std::nullopt;
    }
    return CursorCoords{QPointF(x, y)};
}

Json rectToJson(const QRectF& rect)
{
    return Json{{"l", rect.left()}, {"t", rect.top()}, {"w", rect.width()}, {"h", rect.height()}};
}

std::optional<QRectF> rectFromJson(const Json& json)
{
    double l = 0;
    double t = 0;
    double w = 0;
    double h = 0;
    if (!json.is_object() || !readRequiredReal(json, "l", l) || !readRequiredReal(json, "t", t) ||
        !readRequiredReal(json, "w", w) || !readRequiredReal(json, "h", h)) {
        return std::nullopt;
    }
    return QRectF(l, t, w, h);
}

Json RemoteWindowCoords::toJson() const
{
    return Json{{"canvas", canvas.toJson()},
                {"cursor", cursor.toJson()},
                {"windowRect", rectToJson(windowRect)},
                {"remoteRect", rectToJson(remoteRect)}};
}

std::optional<RemoteWindowCoords> RemoteWindowCoords::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    // An absent rectangle becomes a null value, which rectFromJson refuses, so both rectangles are
    // mandatory. An absent canvas or cursor is replaced by an empty object instead and reads as
    // its defaults.
    auto part = [&](const char* key) { return json.contains(key) ? json.at(key) : Json(); };
    auto windowRect = rectFromJson(part("windowRect"));
    auto canvas = CanvasCoords::fromJson(json.contains("canvas") ? json.at("canvas") : Json::object());
    auto cursor = CursorCoords::fromJson(json.contains("cursor") ? json.at("cursor") : Json::object());
    auto remoteRect = rectFromJson(part("remoteRect"));
    if (!windowRect || !canvas || !cursor || !remoteRect) {
        return std::nullopt;
    }
    return RemoteWindowCoords{*windowRect, *canvas, *cursor, *remoteRect, QPointF(0, 0)};
}

std::optional<std::string> answerRemoteWindowCoords(FFI& root, int windowId)
{
    const auto rect = root.ffiModel.displaysRect();
    if (!rect) {
        return std::nullopt;
    }
    // Both ways to fail come before moveLocal, so a request that gets no answer leaves the cursor
    // where it was.
    const auto frame = root.instance.host().multiWindow().frame(windowId);
    if (!frame) {
        log::warn(kLogTarget, "Failed to get frame of window " + std::to_string(windowId) + ", it may be hidden");
        return std::nullopt;
    }
    // Must run before the record is built, since fromCursorModel copies the cursor's position as
    // it stands at that moment.
    root.cursorModel.moveLocal();
    // Filled by position in the order the struct declares its members. windowRect and remoteRect
    // have the same type, so swapping them would still compile.
    const RemoteWindowCoords coords{QRectF(frame->x, frame->y, frame->width, frame->height),
                                    CanvasCoords::fromCanvasModel(root.canvasModel),
                                    CursorCoords::fromCursorModel(root.cursorModel), *rect, QPointF(0, 0)};
    return coords.toJson().dump();
}

Task<std::vector<RemoteWindowCoords>> getOtherRemoteWindowCoordsFromMain(UiInstance& instance)
{
    std::vector<RemoteWindowCoords> coords;
    const std::string own = std::to_string(instance.windowId.value_or(0));
    auto answer = co_await awaitReply(instance.scheduler(), callWindow(instance, 0, "remote_window_coords", own));
    if (!answer || !answer->is_string()) {
        co_return coords;
    }
    // With exceptions turned off, malformed text yields a discarded value that is not an array, so
    // it ends in the same empty result as a missing answer.
    const auto list = Json::parse(answer->get<std::string>(), nullptr, false);
    if (!list.is_array()) {
        co_return coords;
    }
    for (const auto& entry : list) {
        if (!entry.is_string()) {
            continue;
        }
        const auto record = Json::parse(entry.get<std::string>(), nullptr, false);
        if (auto read = RemoteWindowCoords::fromJson(record)) {
            coords.push_back(*read);
        }
    }
    co_return coords;
}

} // namespace ui
