/*
 * Keeps the remote cursor's pictures and its position. A picture is checked by parseCursorData,
 * then updateCursorData stores it by cursor id as a decoded image and as PNG data, and
 * _updateCurData makes the entry under the current id the one in use. buildCursorOfCache scales
 * that data and registers it under a key of peer, id and size. The least recently used ids are
 * evicted together with their keys. Positions are in remote coordinates, mapped from the view
 * through the root's canvas; the root is held weakly, so it is locked for each use.
 */
#include "cursor_model.h"

#include "ffi.h"
#include "image_model.h"
#include "shared_states.h"

#include <cursor_registry.h>
#include <ui_log.h>

#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::cursor";
// Smaller cursors are scaled up to this many pixels along their narrower ratio.
constexpr double kMinCursorEdge = 12;
// Sizes and scales are compared and written into keys as whole numbers of seven decimals, so
// rounding noise makes no new cursor: 1 and 1.00000001 both give 10000000.
constexpr double kKeyPrecision = 1e7;

std::int64_t keyNumber(double value)
{
    return std::llround(value * kKeyPrecision);
}

// A real from a text (or a JSON number); none when it does not parse.
std::optional<double> realField(const nlohmann::ordered_json& evt, const char* key)
{
    // On a JSON value that is not an object find() answers end(), so such an event simply has no
    // fields.
    auto it = evt.find(key);
    if (it == evt.end()) {
        return std::nullopt;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    if (!it->is_string()) {
        return std::nullopt;
    }
    const auto& text = it->get_ref<const std::string&>();
    const char* const last = text.data() + text.size();
    // The core sends whole pixels, and an integer reads far faster than a real. "-0" goes on to
    // the real parser, which keeps its sign.
    std::int64_t whole = 0;
    // The whole text must be used up: "12.5" stops at the point and goes on to the real parser. An
    // empty text already fails in from_chars, before front() is reached.
    if (auto [end, ec] = std::from_chars(text.data(), last, whole);
        ec == std::errc() && end == last && (whole != 0 || text.front() != '-')) {
        return static_cast<double>(whole);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), last, value);
    // from_chars also reads "inf" and "nan", which would spoil every later calculation.
    if (ec != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Stricter than realField: a JSON real such as 32.0 and a text with anything after the digits,
// such as "32px", give none.
std::optional<std::int64_t> integerField(const nlohmann::ordered_json& evt, const char* key)
{
    auto it = evt.find(key);
    if (it == evt.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (!it->is_string()) {
        return std::nullopt;
    }
    const auto& text = it->get_ref<const std::string&>();
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string textField(const nlohmann::ordered_json& evt, const char* key)
{
    auto it = evt.find(key);
    if (it == evt.end()) {
        return {};
    }
    // Other types are taken in their JSON form, so the id 7 and the id "7" name the same cursor.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string realText(double value)
{
    return nlohmann::ordered_json(value).dump();
}

bool within(double value, double low, double high)
{
    return low <= value && value <= high;
}

} // namespace

std::optional<QByteArray> encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return bytes;
}

// --- CursorData.

double CursorData::_checkUpdateScale(double s)
{
    // A 32 x 32 cursor at 0.25 would be 8 wide, so the scale becomes 12 / 32 = 0.375; a 16 x 32
    // one at 0.5 gets max(0.75, 0.375) and ends up 12 x 24. At scale 1 even a tiny cursor keeps
    // its size.
    if (s != 1 && int(width * s) < kMinCursorEdge) {
        s = std::max(kMinCursorEdge / width, kMinCursorEdge / height);
    }
    // Scaling and encoding are costly and are done only when the scale really changes. The source
    // is the unscaled image, so repeated changes do not blur it further.
    if (keyNumber(s) != keyNumber(scale)) {
        const QImage resized =
            image.scaled(int(width * s), int(height * s), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (auto encoded = encodePng(resized)) {
            data = *encoded;
        }
    }
    scale = s;
    // Worked out from the original hotspot, not the present one, so rounding does not build up
    // over several scales: 4 at 0.375 gives 1.5.
    hotx = hotxOrigin * s;
    hoty = hotyOrigin * s;
    return s;
}

std::string CursorData::updateGetKey(double s)
{
    // The key uses the scale that was applied, not the one asked for: 0.25 and 0.3 both become
    // 0.375 for a 32 x 32 cursor and share a key ending in _120000000_120000000. evict() relies on
    // this layout.
    s = _checkUpdateScale(s);
    return peerId + "_" + id + "_" + std::to_string(keyNumber(width * s)) + "_" + std::to_string(keyNumber(height * s));
}

std::optional<QCursor> buildCursorOfCache(CursorModel& model, CursorRegistry& registry, CursorData* data, double scale)
{
    if (!data) {
        return CursorRegistry::deferringCursor();
    }
    // Has to come before the registration, as it brings the PNG bytes, the scale and the hotspot
    // in line with the key.
    const std::string key = data->updateGetKey(scale);
    // Each key is registered once; later calls at the same size go straight to the lookup.
    if (!model.cachedKeys.contains(key)) {
        log::info(kLogTarget, "Register custom cursor with key " + key + " (" + realText(data->hotx) + "," +
                                  realText(data->hoty) + ")");
        registry.registerCursor(key, data->data, int(data->width * data->scale), int(data->height * data->scale),
                                data->hotx, data->hoty);
        model.addKey(key);
    }
    return registry.cursorFor(key);
}

// --- The peer's cursor images.

std::optional<CursorImageEvent> parseCursorData(const nlohmann::ordered_json& evt)
{
    CursorImageEvent out;
    // Read first so that a refusal can name the cursor in the log.
    out.id = textField(evt, "id");
    const auto width = integerField(evt, "width");
    const auto height = integerField(evt, "height");
    auto invalid = [&] {
        log::warn(kLogTarget, "invalid cursor data: id " + out.id + ", width " + textField(evt, "width") + ", height " +
                                  textField(evt, "height"));
        return std::nullopt;
    };
    // The limits are checked before the sizes are multiplied, which keeps the product small and
    // bounds the memory a picture can claim.
    if (!width || !height || *width <= 0 || *height <= 0 || *width > kMaxCursorEdge || *height > kMaxCursorEdge) {
        return invalid();
    }
    auto colors = evt.find("colors");
    // Four bytes a pixel: 32 x 32 needs 4096 numbers. The exact match also keeps the index below
    // inside the buffer.
    const std::size_t expected = std::size_t(*width) * std::size_t(*height) * 4;
    if (colors == evt.end() || !colors->is_array() || colors->size() != expected) {
        return invalid();
    }
    out.rgba.resize(expected);
    std::size_t i = 0;
    for (const auto& value : *colors) {
        if (!value.is_number_integer()) {
            return invalid();
        }
        const auto byte = value.get<std::int64_t>();
        if (byte < 0 || byte > 255) {
            return invalid();
        }
        out.rgba[i++] = std::uint8_t(byte);
    }
    out.width = int(*width);
    out.height = int(*height);
    // A missing or unreadable hotspot does not cost the picture; it falls back to the top left
    // corner.
    out.hotx = realField(evt, "hotx").value_or(0);
    out.hoty = realField(evt, "hoty").value_or(0);
    return out;
}

Task<void> CursorModel::updateCursorData(CursorImageEvent evt)
{
    auto decoded = decodeImageFromPixels(evt.rgba, evt.width, evt.height, PixelFormat::rgba8888);
    if (!decoded) {
        co_return;
    }
    // The image is stored only when the PNG data was, so a failed encoding leaves both caches with
    // the former picture.
    if (_updateCache(evt)) {
        // The replaced image goes with the assignment.
        cachedImages.insert_or_assign(evt.id, CachedImage{std::move(*decoded), evt.hotx, evt.hoty});
        touchId(evt.id);
    }
    // Runs for a picture of another id too. It touches the current id, so a stream of other
    // pictures does not push the current one out, provided the limit is above one.
    _updateCurData();
}

bool CursorModel::_updateCache(const CursorImageEvent& evt)
{
    // Its own copy of the pixels: the data outlives the event.
    QImage software(evt.width, evt.height, QImage::Format_RGBA8888);
    for (int row = 0; row < evt.height; ++row) {
        // Copied line by line, each line's place taken from the QImage itself. In a picture 32
        // wide, row 2 starts at byte 2 * 32 * 4 = 256.
        std::copy_n(evt.rgba.data() + std::size_t(row) * std::size_t(evt.width) * 4, std::size_t(evt.width) * 4,
                    software.scanLine(row));
    }
    // The PNG must be made before the image is moved into the cache entry below.
    auto png = encodePng(software);
    if (!png) {
        return false;
    }
    // A fresh entry at scale 1, its present and original hotspots equal. Whoever still shares the
    // old entry keeps it unchanged.
    cursorDataCache.insert_or_assign(evt.id, std::make_shared<CursorData>(CursorData{
                                                 peerId, evt.id, std::move(software), 1, std::move(*png), evt.hotx,
                                                 evt.hoty, evt.hotx, evt.hoty, evt.width, evt.height}));
    return true;
}

bool CursorModel::_updateCurData()
{
    auto data = cursorDataCache.find(id);
    // Set even when no decoded image is found below; in that case the old picture and hotspot stay
    // and no signal goes out.
    currentCursorData = data == cursorDataCache.end() ? nullptr : data->second;
    auto cached = cachedImages.find(id);
    if (cached == cachedImages.end()) {
        return false;
    }
    image = cached->second.image;
    hotx = cached->second.hotx;
    hoty = cached->second.hoty;
    touchId(id);
    Q_EMIT changed();
    return true;
}

void CursorModel::updateCursorId(const nlohmann::ordered_json&)
{
    // The event is not read: the current id must already have been set when this is called.
    if (!_updateCurData()) {
        log::warn(kLogTarget, "WARNING: updateCursorId " + id + ", cache is " +
                                  (currentCursorData ? "not null" : "null") + ". without notifyListeners()");
    }
}

void CursorModel::touchId(const std::string& cursorId)
{
    // Taking the id out first keeps it in the list once; the front is then the one unused for
    // longest.
    std::erase(m_recentIds, cursorId);
    m_recentIds.push_back(cursorId);
    while (m_recentIds.size() > kMaxCursorIds) {
        // A copy, because pop_front() destroys the string that evict() still needs.
        const std::string oldest = m_recentIds.front();
        m_recentIds.pop_front();
        evict(oldest);
    }
}

void CursorModel::evict(const std::string& cursorId)
{
    cachedImages.erase(cursorId);
    cursorDataCache.erase(cursorId);
    // Keys are peerId_id_width_height: the id's keys are those whose first part, up to the two
    // numbers, is this id's.
    const std::string owner = peerId + "_" + cursorId;
    auto root = parent.lock();
    for (auto it = cachedKeys.begin(); it != cachedKeys.end();) {
        // Searched from the end, since peer and cursor ids may contain '_' themselves.
        // "p_7_320000000_320000000" loses its two numbers and leaves "p_7", which is compared
        // whole, so evicting 7 does not touch the keys of 70.
        const auto last = it->rfind('_');
        // The test for 0 keeps last - 1 from wrapping round to the largest index.
        const auto second = last == std::string::npos || last == 0 ? std::string::npos : it->rfind('_', last - 1);
        if (second != std::string::npos && it->compare(0, second, owner) == 0 && second == owner.size()) {
            // Without a root there is no registry to reach; the key is forgotten all the same.
            if (root) {
                cursorRegistry(root->instance).deleteCursor(*it);
            }
            it = cachedKeys.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Positions.

void CursorModel::updateCursorPosition(const nlohmann::ordered_json& evt, const std::string& statePeerId)
{
    if (auto root = parent.lock()) {
        const std::int64_t now = root->instance.scheduler().nowMs();
        // The connection's first positions (within 2 s) come from the session start, not a user.
        bool inFirstSeconds = true;
        if (!firstUpdateMouseTime) {
            firstUpdateMouseTime = now;
        } else {
            // Whole seconds: 1999 ms after the first position still gives 1 and counts as the
            // start, 2000 ms gives 2 and does not.
            inFirstSeconds = (now - *firstUpdateMouseTime) / 1000 <= 1;
        }
        if (!inFirstSeconds) {
            // From now on a position sent by the peer means that the mouse is being moved over
            // there, so this side gives up control.
            gotMouseControl = false;
            lastPeerMouseTime = now;
        }
        if (auto moved = RemoteCursorMovedState::find(root->instance.registry(), statePeerId)) {
            moved->set(true);
        }
    }
    // A coordinate that is missing or unreadable keeps its former value, and the other one is
    // still taken.
    x = realField(evt, "x").value_or(x);
    y = realField(evt, "y").value_or(y);
    Q_EMIT changed();
}

double CursorModel::scale() const
{
    auto root = parent.lock();
    // 1 without a root, so callers can divide by it.
    return root ? root->canvasModel.scale : 1;
}

double CursorModel::devicePixelRatio() const
{
    auto root = parent.lock();
    return root ? root->canvasModel.devicePixelRatio : 1;
}

QPointF CursorModel::mapViewPoint(QPointF p) const
{
    auto root = parent.lock();
    const double cx = root ? root->canvasModel.x : 0;
    const double cy = root ? root->canvasModel.y : 0;
    const double s = root ? root->canvasModel.scale : 1;
    // Takes off the canvas offset, undoes the scale and adds the display's origin: view x 300 with
    // canvas x 100, scale 0.5 and origin 1920 gives 200 / 0.5 + 1920 = 2320.
    return {(p.x() - cx) / s + displayOriginX, (p.y() - cy) / s + displayOriginY};
}

QRectF CursorModel::getVisibleRect() const
{
    auto root = parent.lock();
    if (!root) {
        return {displayOriginX, displayOriginY, 0, 0};
    }
    const CanvasModel& canvas = root->canvasModel;
    const QSizeF size = root->canvasModel.getSize();
    // The view's top left corner mapped as in mapViewPoint, with the view's size in remote pixels:
    // canvas x -200 at scale 2 puts the left edge 100 right of the origin, and a view 800 wide
    // shows 400.
    return {displayOriginX - canvas.x / canvas.scale, displayOriginY - canvas.y / canvas.scale,
            size.width() / canvas.scale, size.height() / canvas.scale};
}

std::optional<QPointF> CursorModel::getRemotePosInRect(QPointF viewPoint) const
{
    const QPointF q = mapViewPoint(viewPoint);
    const QRectF visible = getVisibleRect();
    // Being visible is not enough: a view larger than the remote screen also shows space around
    // it, which the second test rules out. Points on an edge count as inside in both.
    if (!within(q.x(), visible.left(), visible.right()) || !within(q.y(), visible.top(), visible.bottom())) {
        return std::nullopt;
    }
    auto root = parent.lock();
    if (root && root->ffiModel.rect) {
        const QRectF& rect = *root->ffiModel.rect;
        if (!within(q.x(), rect.left(), rect.right()) || !within(q.y(), rect.top(), rect.bottom())) {
            return std::nullopt;
        }
    }
    return q;
}

bool CursorModel::shouldBlock(double viewX, double viewY) const
{
    if (m_locked) {
        return true;
    }
    const QPointF p(viewX, viewY);
    if (std::any_of(m_blockRects.begin(), m_blockRects.end(), [&](const QRectF& r) { return r.contains(p); })) {
        return true;
    }
    auto root = parent.lock();
    // The touch rectangle blocks only in touch mode, unlike the lock and the other rectangles.
    return root && root->ffiModel.touchMode && m_touchBlockRect && m_touchBlockRect->contains(p);
}

Task<void> CursorModel::moveMouse(double remoteX, double remoteY)
{
    auto root = parent.lock();
    if (!root) {
        co_return;
    }
    // The session root is not held while the message is on its way.
    auto sending = root->inputModel.moveMouse(remoteX, remoteY);
    root.reset();
    co_await std::move(sending);
}

Task<bool> CursorModel::move(double viewX, double viewY)
{
    if (shouldBlock(viewX, viewY)) {
        // A false answer has two causes, a blocked point or one outside the remote screen; this
        // flag tells them apart.
        lastMoveBlocked = true;
        co_return false;
    }
    lastMoveBlocked = false;
    const auto q = getRemotePosInRect(QPointF(viewX, viewY));
    if (!q) {
        co_return false;
    }
    // The local position changes before the message is sent, so the drawn cursor does not wait for
    // the peer.
    x = q->x();
    y = q->y();
    Q_EMIT changed();
    co_await moveMouse(x, y);
    co_return true;
}

void CursorModel::moveLocal()
{
    // Puts the cursor at the remote point under the view's top left corner. Nothing is sent to the
    // peer.
    const QPointF q = mapViewPoint(QPointF(0, 0));
    x = q.x();
    y = q.y();
    Q_EMIT changed();
}

void CursorModel::updateDisplayOrigin(double originX, double originY, bool updateCursorPos)
{
    displayOriginX = originX;
    displayOriginY = originY;
    if (updateCursorPos) {
        // The local cursor goes one pixel inside the new origin, while the peer is sent the origin
        // itself. The message is spawned because this method does not wait.
        x = originX + 1;
        y = originY + 1;
        m_tasks.spawn(moveMouse(originX, originY), "moving the remote mouse to the display origin");
    }
    if (auto root = parent.lock()) {
        root->canvasModel.resetOffset();
    }
    Q_EMIT changed();
}

Task<void> CursorModel::updatePan(QPointF delta, QPointF localPosition, bool touchMode)
{
    if (touchMode) {
        co_await _handleTouchMode(delta, localPosition);
        co_return;
    }
    auto root = parent.lock();
    if (!root || !root->imageModel.image() || !root->ffiModel.rect) {
        co_return;
    }
    const double s = root->canvasModel.scale;
    const QRectF visible = getVisibleRect();
    const QRectF rect = *root->ffiModel.rect;
    const QPointF centre = visible.center();
    // Along one axis: the cursor moves inside the visible part, and once past its centre the
    // canvas scrolls under it while more remote screen lies that way.
    auto axis = [](double d, double pos, double origin, double extent, double low, double high, double mid, bool& pan) {
        pan = false;
        if (d > 0) {
            // With 0 to 800 of 1920 visible, room is 1120; a cursor at 390 moved by 20 passes the
            // centre 400, so the canvas scrolls. At 1120 to 1920 room is 0 and the step ends at
            // the visible edge instead. Rounding stops an edge at 1919.7 from counting as room.
            const double room = origin + extent - std::round(high);
            pan = pos + d > mid && room > 0;
            return pan ? std::min(d, room) : std::min(d, high - pos);
        }
        if (d < 0) {
            // The mirror case with negative numbers: room is below 0 while more lies that way, and
            // max() picks the shorter step.
            const double room = origin - std::round(low);
            pan = pos + d < mid && room < 0;
            return pan ? std::max(d, room) : std::max(d, low - pos);
        }
        return 0.0;
    };
    bool panX = false;
    bool panY = false;
    const double dx =
        axis(delta.x() / s, x, displayOriginX, rect.width(), visible.left(), visible.right(), centre.x(), panX);
    const double dy =
        axis(delta.y() / s, y, displayOriginY, rect.height(), visible.top(), visible.bottom(), centre.y(), panY);
    if (dx == 0 && dy == 0) {
        co_return;
    }
    const auto p =
        InputModel::getPointInRemoteRect(false, root->ffiModel.pi().platform, "mouse", "", rect, 1, x + dx, y + dy);
    // No point means that there is nowhere to go; the position, the canvas and the peer stay as
    // they are.
    if (!p) {
        co_return;
    }
    const QPointF old(x, y);
    x = p->x();
    y = p->y();
    // Scrolls by the step really taken, which may differ from the one asked for, turned into view
    // pixels with the opposite sign: 20 remote pixels at scale 0.5 give -10.
    if (panX && p->x() != old.x()) {
        root->canvasModel.panX(-(p->x() - old.x()) * s);
    }
    if (panY && p->y() != old.y()) {
        root->canvasModel.panY(-(p->y() - old.y()) * s);
    }
    root.reset();
    Q_EMIT changed();
    co_await moveMouse(x, y);
}

bool CursorModel::_isInCurrentWindow(QPointF local) const
{
    // The frame is divided by the pixel ratio to match the units of the local point. The frame
    // must be set; the caller tests that first.
    const double ratio = devicePixelRatio();
    return within(local.x(), 0, currentWindowFrame->width() / ratio) &&
           within(local.y(), 0, currentWindowFrame->height() / ratio);
}

Task<void> CursorModel::_handleTouchMode(QPointF delta, QPointF local)
{
    if (!otherWindowCoords.empty() && currentWindowFrame && !_isInCurrentWindow(local)) {
        // The finger has left this window: the point is mapped with the canvas of the window under
        // it, and this model's own position stays. If no window is found there, the move goes on
        // as an ordinary one.
        if (const RemoteWindowCoords* other = InputModel::findRemoteCoords(otherWindowCoords, local.x(), local.y())) {
            const double ratio = devicePixelRatio();
            const double s = other->canvas.scale;
            // Local x 1500 with an offset of 2000 at ratio 2, scale 0.5 and cursor offset 1920
            // gives (1500 - 1000) / 0.5 + 1920 = 2920.
            const double rx = (local.x() - other->relativeOffset.x() / ratio) / s + other->cursor.offset.x();
            const double ry = (local.y() - other->relativeOffset.y() / ratio) / s + other->cursor.offset.y();
            Q_EMIT changed();
            co_await moveMouse(rx, ry);
            co_return;
        }
    }
    auto root = parent.lock();
    if (!root || !root->ffiModel.rect) {
        co_return;
    }
    const QRectF rect = *root->ffiModel.rect;
    const QRectF visible = getVisibleRect();
    const double s = scale();
    root.reset();
    double tx = x + delta.x() / s;
    double ty = y + delta.y() / s;
    // Each step keeps the target only when one of its axes already lies in the rectangle.
    auto clampInto = [&](const QRectF& r) {
        // In a rectangle of 1920 x 1080 at 0,0 the target 2000,500 slides along the edge to
        // 1920,500, while 2000,1200 is off on both axes and is refused.
        if (!within(tx, r.left(), r.right()) && !within(ty, r.top(), r.bottom())) {
            return false;
        }
        tx = std::clamp(tx, r.left(), r.right());
        ty = std::clamp(ty, r.top(), r.bottom());
        return true;
    };
    // Works on the local target, so a refusal by either rectangle leaves the cursor where it was.
    if (!clampInto(rect) || !clampInto(visible)) {
        co_return;
    }
    x = tx;
    y = ty;
    Q_EMIT changed();
    co_await moveMouse(x, y);
}

void CursorModel::trySetRemoteWindowCoords()
{
    // The model comes in as a parameter, not a capture: the coroutine keeps its parameters,
    // whereas captures would go with the temporary lambda.
    m_tasks.spawn(
        [](CursorModel& model) -> Task<void> {
            auto root = model.parent.lock();
            if (!root) {
                co_return;
            }
            UiInstance& instance = root->instance;
            root.reset();
            co_await instance.delay(0);
            // Locked anew, as the session may have ended during the wait.
            root = model.parent.lock();
            if (!root) {
                co_return;
            }
            auto filling = root->inputModel.fillRemoteCoordsAndGetCurFrame(model.otherWindowCoords);
            root.reset();
            model.currentWindowFrame = co_await std::move(filling);
        }(*this),
        "gathering the other remote windows");
}

void CursorModel::clearRemoteWindowCoords()
{
    // Dropped together, since _handleTouchMode looks at other windows only when both are there.
    otherWindowCoords.clear();
    currentWindowFrame.reset();
}

// --- Cache.

void CursorModel::disposeImages()
{
    cachedImages.clear();
}

void CursorModel::clear()
{
    x = -10000;
    y = -10000;
    displayOriginX = 0;
    displayOriginY = 0;
    image.reset();
    // The next position starts a new two-second grace period, as on a fresh connection.
    firstUpdateMouseTime.reset();
    gotMouseControl = true;
    disposeImages();
    auto root = parent.lock();
    // The registered cursors have to be deleted while their keys are still known, so this comes
    // before the set is emptied.
    for (const auto& key : cachedKeys) {
        log::info(kLogTarget, "deleting cursor with key " + key);
        if (root) {
            cursorRegistry(root->instance).deleteCursor(key);
        }
    }
    cachedKeys.clear();
    currentCursorData.reset();
    cursorDataCache.clear();
    m_recentIds.clear();
}

} // namespace ui
