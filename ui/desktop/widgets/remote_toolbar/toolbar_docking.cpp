/*
 * Keeps the place of one session's toolbar in step between the observable fields, the instance's
 * cache and the options stored by the core. The constructor restores from the cache, a sync
 * coroutine reads the options and reconciles them, and a drag moves a separate preview that
 * endDrag commits to all three. A generation number and a life token tell a resumed sync that it
 * is stale, and a drag epoch keeps answers read before a drag from overwriting its result. Option
 * writes are started without waiting, and a failure is only logged.
 */
#include "toolbar_docking.h"

#include <ffi.h>
#include <platform_ffi.h>
#include <real_text.h>
#include <registry.h>
#include <translate_options.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <algorithm>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::toolbar_docking";
constexpr const char* kMultiEdge = "allow-multi-edge-toolbar-dock";
constexpr const char* kDragLeft = "remote-menubar-drag-left";
constexpr const char* kDragRight = "remote-menubar-drag-right";
constexpr const char* kEdge = "remote-menubar-edge";
constexpr const char* kFrac = "remote-menubar-frac";
constexpr const char* kDragX = "remote-menubar-drag-x";

Task<void> logFailedWrite(Task<CoreResult<void>> write, std::string what)
{
    auto done = co_await std::move(write);
    if (!done) {
        log::warn(kLogTarget, "storing " + what + " failed: " + done.error().message);
    }
}

// A session option's text; none and failures count as empty.
Task<std::string> readSessionOption(UiInstance& instance, bridge::SessionId id, std::string key)
{
    auto answer = co_await callCore(instance, [&](auto& core) { return core.sessionGetOption(id, key); });
    if (!answer) {
        log::warn(kLogTarget, "reading " + key + " failed: " + answer.error().message);
        co_return std::string();
    }
    co_return answer->value_or(std::string());
}

std::string localOption(UiInstance& instance, const char* key)
{
    return callCore(instance, [&](auto& core) { return core.mainGetLocalOption(key); }).value_or(std::string());
}

} // namespace

ToolbarDockingCache& toolbarDockingCache(UiInstance& instance)
{
    return instance.registry().permanent<ToolbarDockingCache>();
}

ToolbarDocking::ToolbarDocking(UiInstance& instance, std::shared_ptr<FFI> root)
    : m_instance(instance)
    , m_root(root)
    , m_sessionId(root->sessionId)
    , m_sessionKey(root->sessionId.toString())
{
    const bool multi = mainGetLocalBoolOptionSync(instance, kMultiEdge);
    auto& cache = toolbarDockingCache(instance).bySession;
    // A record made with several edges is refused once only one is allowed, as it may name another
    // edge than the top. The other way round it is used, but the record keeps multiEdge false, so
    // the next sync sees the change and reconciles.
    if (auto it = cache.find(m_sessionKey); it != cache.end() && !(it->second.multiEdge && !multi)) {
        dockEdge.set(it->second.edge);
        dockFraction.set(it->second.fraction);
        multiEdgeDock.set(multi);
        dockingReady.set(true);
        m_restored = true;
    }
    // A host page that does not rebuild the toolbar when the peer info arrives still gets its sync.
    auto& received = root->ffiModel.pi().isSet;
    QObject::connect(&received, &RxBase::changed, this, [this, &received] {
        if (received.get()) {
            scheduleSync(false);
        }
    });
}

ToolbarDocking::~ToolbarDocking()
{
    dispose();
}

void ToolbarDocking::dispose()
{
    ++m_generation;
    m_life.reset();
}

bool ToolbarDocking::superseded(const std::weak_ptr<int>& life, int generation) const
{
    // The life token is tested first, because m_generation belongs to an object that may be gone
    // when the core answers.
    return life.expired() || m_generation != generation;
}

void ToolbarDocking::scheduleSync(bool force)
{
    std::weak_ptr<int> life = m_life;
    m_instance.scheduler().post([this, life, force] {
        if (!life.expired()) {
            m_instance.spawn(syncDockingOptions(force), "toolbar docking sync");
        }
    });
}

Task<void> ToolbarDocking::syncDockingOptions(bool force)
{
    std::weak_ptr<int> life = m_life;
    if (life.expired()) {
        co_return;
    }
    // Taken before the drag check, so even a sync that only defers itself makes the older ones
    // give up.
    const int generation = ++m_generation;
    if (dragging.get()) {
        deferSync();
        co_return;
    }
    // A drag bumps the epoch at its start and at its end, so one that ran wholly during the waits
    // below shows as 4 becoming 6, although dragging is false again.
    const int epoch = m_dragEpoch;
    UiInstance& instance = m_instance;
    const bridge::SessionId id = m_sessionId;
    const bool multi = mainGetLocalBoolOptionSync(instance, kMultiEdge);
    auto& cache = toolbarDockingCache(instance).bySession;
    std::optional<ToolbarDockingRecord> record;
    if (auto it = cache.find(m_sessionKey); it != cache.end()) {
        record = it->second;
    }
    auto root = m_root.lock();
    // Without a record and without the peer info the sync gives up; the constructor's connection
    // schedules another when the info arrives.
    if (!record && !(root && root->ffiModel.pi().isSet.get())) {
        co_return;
    }
    // Released before the first wait, so a slow answer does not keep the session root alive.
    root.reset();
    const bool recordMulti = record ? record->multiEdge : multiEdgeDock.get();
    if (!force && record && recordMulti == multi) {
        m_syncPending = false;
        co_return;
    }

    DockingInputs in;
    in.multiEdge = multi;
    in.frac = co_await readSessionOption(instance, id, kFrac);
    if (superseded(life, generation)) {
        co_return;
    }
    in.dragX = co_await readSessionOption(instance, id, kDragX);
    if (superseded(life, generation)) {
        co_return;
    }
    // The stored edge is read unless an unforced sync finds the mode changed from single to multi
    // edge. Then a record such as {top, 0.3, false} supplies top and 0.3 itself. In single-edge
    // mode neither input is filled in.
    if (multi && (force || recordMulti || !record)) {
        in.edge = co_await readSessionOption(instance, id, kEdge);
        if (superseded(life, generation)) {
            co_return;
        }
    } else if (multi) {
        in.recordEdge = record->edge;
        in.recordFraction = record->fraction;
    }
    in.dragLeft = localOption(instance, kDragLeft);
    in.dragRight = localOption(instance, kDragRight);
    const DockingPlace place = reconcileDocking(in);
    if (dragging.get() || m_dragEpoch != epoch) {
        deferSync();
        co_return;
    }
    apply(place.edge, place.fraction, multi);
    m_syncPending = false;
    if (!multi || place.writeBack) {
        storePeerOption(kEdge, std::string(toolbarEdgeName(place.edge)));
        storePeerOption(kFrac, realText(place.fraction));
    }
}

void ToolbarDocking::apply(ToolbarEdge edge, double fraction, bool multiEdge)
{
    dockEdge.set(edge);
    dockFraction.set(fraction);
    multiEdgeDock.set(multiEdge);
    // Set last, so whoever reacts to readiness finds the place already filled in.
    dockingReady.set(true);
    toolbarDockingCache(m_instance).bySession[m_sessionKey] = {edge, fraction, multiEdge};
}

void ToolbarDocking::deferSync()
{
    m_syncPending = true;
    // If the drag has ended meanwhile, no endDrag is left to pick up the pending flag, so the sync
    // is scheduled here.
    if (!dragging.get()) {
        syncAfterDragIfNeeded();
    }
}

void ToolbarDocking::syncAfterDragIfNeeded()
{
    if (m_syncPending) {
        scheduleSync(false);
    }
}

FractionBounds ToolbarDocking::loadDragBounds()
{
    const auto stored = resolveDragBounds(localOption(m_instance, kDragLeft), localOption(m_instance, kDragRight));
    if (stored.rewriteLo) {
        storeLocalOption(kDragLeft, "0.0");
    }
    if (stored.rewriteHi) {
        storeLocalOption(kDragRight, "1.0");
    }
    return stored.bounds;
}

void ToolbarDocking::startDrag(DockPoint press, DockSize view, FractionBounds bounds)
{
    markDragEpoch();
    m_dragBounds = bounds;
    ensureGrab(press, view);
    dragging.set(true);
    previewEdge.set(dockEdge.get());
    previewFraction.set(dockFraction.get());
}

// Remembers where in the toolbar the pointer holds it, once per drag; later calls keep the first
// grab even when the edge changes. With the toolbar's corner at (200, 0) and a press at (260, 12),
// the offset is (60, 12) and axisOffset is 60 on a horizontal edge, 12 on a vertical one.
void ToolbarDocking::ensureGrab(DockPoint p, DockSize view)
{
    if (m_grab) {
        return;
    }
    Grab grab;
    grab.toolbar = toolbarSizeForEdge(dockEdge.get(), toolbarSize.get());
    const DockPoint corner = toolbarOffsetForEdge(dockEdge.get(), view, grab.toolbar, dockFraction.get());
    grab.offset = {p.x - corner.x, p.y - corner.y};
    grab.axisOffset = isHorizontalEdge(dockEdge.get()) ? grab.offset.x : grab.offset.y;
    m_grab = grab;
}

void ToolbarDocking::updateDrag(DockPoint p, DockSize view)
{
    if (!dragging.get()) {
        return;
    }
    ensureGrab(p, view);
    const ToolbarEdge edge = nearestToolbarEdge(p, view, multiEdgeDock.get(), dockEdge.get(), previewEdge.get());
    previewEdge.set(edge);
    const DockSize bar = toolbarSizeForEdge(edge, m_grab->toolbar);
    double f = 0.5;
    if (isHorizontalEdge(edge)) {
        // The grab may lie beyond the end of a bar laid out for another edge, so it is cut to the
        // bar's length: 300 becomes 240 on a bar 240 long. The inner max keeps the upper limit
        // from falling below the lower one, which std::clamp requires.
        const double g = std::clamp(m_grab->axisOffset, 0.0, std::max(0.0, bar.w));
        f = fractionForAlignedDrag(p.x, g, m_dragBounds.lo, view.w, m_dragBounds.hi, bar.w);
    } else {
        const double g = std::clamp(m_grab->axisOffset, 0.0, std::max(0.0, bar.h));
        // The stored drag bounds apply to horizontal edges only; vertical ones use the full 0 to
        // 1.
        f = fractionForAlignedDrag(p.y, g, 0, view.h, 1, bar.h);
    }
    previewFraction.set(f);
}

void ToolbarDocking::endDrag()
{
    // Copied before the preview is cleared; without a drag both are empty and nothing is committed
    // below.
    const auto edge = previewEdge.get();
    const auto fraction = previewFraction.get();
    previewEdge.set(std::nullopt);
    previewFraction.set(std::nullopt);
    dragging.set(false);
    markDragEpoch();
    m_grab.reset();
    // Needs dragging to be false already. The sync is only posted, so it runs after the commit
    // below and finds the new record in the cache.
    syncAfterDragIfNeeded();
    if (!edge || !fraction) {
        return;
    }
    const bool multi = multiEdgeDock.get();
    dockEdge.set(*edge);
    dockFraction.set(*fraction);
    toolbarDockingCache(m_instance).bySession[m_sessionKey] = {*edge, *fraction, multi};
    storePeerOption(kEdge, std::string(toolbarEdgeName(*edge)));
    storePeerOption(kFrac, realText(*fraction));
    if (!multi) {
        storePeerOption(kDragX, realText(*fraction));
    }
}

void ToolbarDocking::setMeasuredSize(DockSize size)
{
    if (!dragging.get()) {
        toolbarSize.set(size);
    }
}

void ToolbarDocking::storePeerOption(const std::string& name, const std::string& value)
{
    const bridge::SessionId id = m_sessionId;
    m_instance.spawn(
        logFailedWrite(callCore(m_instance, [&](auto& core) { return core.sessionPeerOption(id, name, value); }), name),
        "toolbar docking write");
}

void ToolbarDocking::storeLocalOption(const std::string& key, const std::string& value)
{
    m_instance.spawn(
        logFailedWrite(callCore(m_instance, [&](auto& core) { return core.mainSetLocalOption(key, value); }), key),
        "toolbar docking write");
}

} // namespace ui
