#pragma once

// The peer's cursor in a session: the cursor images the peer sends (by id, with hot spots, at most
// kMaxCursorIds of them, least recently used evicted), the current cursor, its position in remote
// coordinates, who has the mouse, the mapping of view points to remote points, the moves of
// pointer and touch-pad pans (into other windows of the same peer too), and the native cursors
// made from the images (CursorData, buildCursorOfCache, PredefinedCursor). GUI thread.

#include "remote_window_coords.h"

#include <rx.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class FFI;
class CursorRegistry;

// The PNG form of an image; none when it does not encode.
std::optional<QByteArray> encodePng(const QImage& image);

// One cursor image in the form the custom-cursor facility takes.
struct CursorData
{
    std::string peerId;
    std::string id;
    // RGBA at scale 1, for rescaling.
    QImage image;
    double scale = 1;
    // PNG of the image at `scale`.
    QByteArray data;
    double hotxOrigin = 0;
    double hotyOrigin = 0;
    double hotx = 0;
    double hoty = 0;
    int width = 0;
    int height = 0;

    // peerId_id_W_H with W, H the scaled size × 10^7; rescales `data` when the scale changed.
    std::string updateGetKey(double scale);
    // The scale actually used: never below 12 px along the wider side's ratio.
    double _checkUpdateScale(double scale);
};

// A "cursor_data" event read and checked: the sizes within 1..kMaxCursorEdge and exactly
// width × height × 4 colour bytes.
struct CursorImageEvent
{
    std::string id;
    double hotx = 0;
    double hoty = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
inline constexpr int kMaxCursorEdge = 1024;
// None (after the log "invalid cursor data" with the id and the two sizes) when the event breaks
// the rules above.
std::optional<CursorImageEvent> parseCursorData(const nlohmann::ordered_json& evt);

class CursorModel : public RxBase
{
public:
    static constexpr std::size_t kMaxCursorIds = 128;
    static constexpr std::int64_t kPeerControlProtectionMs = 1000;

    struct CachedImage
    {
        QImage image;
        double hotx = 0;
        double hoty = 0;
    };

    std::weak_ptr<FFI> parent;
    std::string peerId;

    std::optional<QImage> image;
    std::map<std::string, CachedImage> cachedImages;
    std::shared_ptr<CursorData> currentCursorData;
    std::map<std::string, std::shared_ptr<CursorData>> cursorDataCache;
    std::set<std::string> cachedKeys;
    // In remote coordinates.
    double x = -10000;
    double y = -10000;
    // The current cursor id, set by the session's event handling.
    std::string id = "-1";
    double hotx = 0;
    double hoty = 0;
    // The top-left corner of the displays in view.
    double displayOriginX = 0;
    double displayOriginY = 0;
    // On the scheduler's clock.
    std::optional<std::int64_t> firstUpdateMouseTime;
    std::optional<QRectF> currentWindowFrame;
    std::vector<RemoteWindowCoords> otherWindowCoords;
    // The local user has the mouse again after the peer's user moved it; the input model sets it
    // back once the local pointer moves far enough.
    bool gotMouseControl = true;
    // When the peer's user last moved the remote mouse, on the scheduler's clock; long ago at first.
    std::int64_t lastPeerMouseTime = std::numeric_limits<std::int64_t>::min() / 2;
    bool lastMoveBlocked = false;

    // Blocking areas in view coordinates; the overlays over the remote view set them.
    void setBlockRects(std::vector<QRectF> rects) { m_blockRects = std::move(rects); }
    void setTouchBlockRect(std::optional<QRectF> rect) { m_touchBlockRect = rect; }
    void setLocked(bool locked) { m_locked = locked; }
    bool keyboardShown = false;

    // --- The peer's events.
    Task<void> updateCursorData(CursorImageEvent evt);
    void updateCursorId(const nlohmann::ordered_json& evt);
    void updateCursorPosition(const nlohmann::ordered_json& evt, const std::string& peerId);
    bool isPeerControlProtected(std::int64_t nowMs) const
    {
        return nowMs - lastPeerMouseTime < kPeerControlProtectionMs;
    }

    // --- Geometry, in remote coordinates unless named view points.
    QRectF getVisibleRect() const;
    std::optional<QPointF> getRemotePosInRect(QPointF viewPoint) const;
    bool isInRemoteRect(QPointF viewPoint) const { return getRemotePosInRect(viewPoint).has_value(); }
    Task<bool> move(double viewX, double viewY);
    bool shouldBlock(double viewX, double viewY) const;
    // The remote point under the view's top-left corner becomes the cursor position.
    void moveLocal();
    void updateDisplayOrigin(double originX, double originY, bool updateCursorPos = true);
    Task<void> updatePan(QPointF delta, QPointF localPosition, bool touchMode);
    void trySetRemoteWindowCoords();
    void clearRemoteWindowCoords();
    QPointF offset() const { return {x, y}; }
    double scale() const;
    double devicePixelRatio() const;

    // --- Cache.
    void addKey(const std::string& key) { cachedKeys.insert(key); }
    void disposeImages();
    void clear();

private:
    bool _updateCache(const CursorImageEvent& evt);
    bool _updateCurData();
    // Marks the id as the most recently used one and evicts beyond kMaxCursorIds.
    void touchId(const std::string& cursorId);
    void evict(const std::string& cursorId);
    Task<void> _handleTouchMode(QPointF delta, QPointF localPosition);
    bool _isInCurrentWindow(QPointF localPosition) const;
    QPointF mapViewPoint(QPointF viewPoint) const;
    // Through the session root's input model; nothing without one.
    Task<void> moveMouse(double remoteX, double remoteY);

    std::list<std::string> m_recentIds;
    std::vector<QRectF> m_blockRects;
    std::optional<QRectF> m_touchBlockRect;
    bool m_locked = false;
    TaskSet m_tasks;
};

// A built-in cursor picture, decoded on first use.
class PredefinedCursor
{
public:
    using HotGetter = double (*)(int);
    PredefinedCursor(std::string png, std::string id, HotGetter hotxGetter = nullptr, HotGetter hotyGetter = nullptr);

    std::optional<QImage> image;
    std::optional<QImage> imageData;
    std::optional<CursorData> cursorData;
    const std::string png;
    const std::string id;

private:
    HotGetter m_hotxGetter;
    HotGetter m_hotyGetter;
};

// The disabled-input cursor ("-2", hot spot 0, 0) and the fallback of the remote cursor ("-1",
// hot spot in the centre).
// Shared by every window: a view hands buildCursorOfCache a copy of the cursor data.
const PredefinedCursor& preForbiddenCursor();
const PredefinedCursor& preDefaultCursor();

// The native cursor of the data at the view's scale, registered once per key; none (the
// deferring cursor: the view unsets its own) without data.
std::optional<QCursor> buildCursorOfCache(CursorModel& model, CursorRegistry& registry, CursorData* data, double scale);

} // namespace ui
