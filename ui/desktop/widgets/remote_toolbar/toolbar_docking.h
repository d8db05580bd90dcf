#pragma once

// The docking state of one session's remote toolbar: edge and fraction, the drag and its
// preview, and the syncs that reconcile them with the stored options. A sync takes a new
// generation and, after each wait on the core, gives up when a newer one started or the
// docking was disposed; one that meets a drag (running, or started and ended meanwhile) marks
// itself pending and runs again after the drag. GUI thread; QtCore only.

#include "docking_geometry.h"

#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;
class UiInstance;

struct ToolbarDockingRecord
{
    ToolbarEdge edge = ToolbarEdge::top;
    double fraction = 0.5;
    bool multiEdge = false;
};

// One per UI instance, by the session id's text; records are never removed.
struct ToolbarDockingCache
{
    std::map<std::string, ToolbarDockingRecord> bySession;
};
ToolbarDockingCache& toolbarDockingCache(UiInstance& instance);

class ToolbarDocking : public QObject
{
public:
    // Restores at once from the instance's cache when it holds a record that is still valid.
    ToolbarDocking(UiInstance& instance, std::shared_ptr<FFI> root);
    ~ToolbarDocking() override;

    // The first sync: forced when the cache gave nothing.
    bool restoredFromCache() const { return m_restored; }
    Task<void> syncDockingOptions(bool force);
    // Runs a sync on the instance's scheduler after the current frame.
    void scheduleSync(bool force);
    // Drops every answer still to come.
    void dispose();

    // The drag bounds of the horizontal edges, with unreadable stored ones written back.
    FractionBounds loadDragBounds();
    // The drag: `startDrag` takes the press position and the view; `updateDrag` moves the preview;
    // `endDrag` commits it (wherever the release was).
    void startDrag(DockPoint press, DockSize view, FractionBounds bounds);
    void updateDrag(DockPoint p, DockSize view);
    void endDrag();
    // A measured toolbar size; ignored while dragging.
    void setMeasuredSize(DockSize size);

    Rx<ToolbarEdge> dockEdge{ToolbarEdge::top};
    Rx<double> dockFraction{0.5};
    Rx<bool> dragging{false};
    Rx<std::optional<ToolbarEdge>> previewEdge;
    Rx<std::optional<double>> previewFraction;
    Rx<std::optional<DockSize>> toolbarSize;
    Rx<bool> multiEdgeDock{false};
    Rx<bool> dockingReady{false};

    bool syncPending() const { return m_syncPending; }
    int syncGeneration() const { return m_generation; }
    int dragEpoch() const { return m_dragEpoch; }

private:
    struct Grab
    {
        DockPoint offset;
        double axisOffset = 0;
        DockSize toolbar;
    };

    void deferSync();
    void syncAfterDragIfNeeded();
    void markDragEpoch() { ++m_dragEpoch; }
    bool superseded(const std::weak_ptr<int>& life, int generation) const;
    void ensureGrab(DockPoint p, DockSize view);
    void storePeerOption(const std::string& name, const std::string& value);
    void storeLocalOption(const std::string& key, const std::string& value);
    void apply(ToolbarEdge edge, double fraction, bool multiEdge);

    UiInstance& m_instance;
    std::weak_ptr<FFI> m_root;
    bridge::SessionId m_sessionId;
    std::string m_sessionKey;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_restored = false;
    bool m_syncPending = false;
    int m_generation = 0;
    int m_dragEpoch = 0;
    FractionBounds m_dragBounds;
    std::optional<Grab> m_grab;
};

} // namespace ui
