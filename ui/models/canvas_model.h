#pragma once

// The view geometry of a session: where the remote image sits in the local view and at what
// scale, for the view styles "original", "adaptive" and custom; the scroll style with the shares
// of the two scroll bars; the image following the mouse; edge scrolling, which bumps the local
// pointer back through the main window or, where that fails, scrolls on a frame ticker; and the
// session bar's placement. View sizes, x and y are logical pixels; scale is logical pixels per
// remote pixel. GUI thread.

#include "canvas_view.h"
#include "edge_scroll_fallback.h"

#include <result.h>
#include <rx.h>
#include <session_bar_placement.h>
#include <session_id.h>
#include <task.h>

#include <QPointF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;
class UiInstance;

// The inputs of a scale computation. View sizes compare at 1/100 px, so sizes that differ only
// by rounding noise count as the same view.
struct ViewStyle
{
    std::string style;
    double width = 1080.0;
    double height = 720.0;
    int displayWidth = 1080;
    int displayHeight = 720;

    static ViewStyle defaultStyle() { return {}; }
    // "adaptive": the fitting scale, 1 when a size is 0; 1 for any other text.
    double scale() const;
    bool operator==(const ViewStyle& other) const;
};

struct ViewStyleHash
{
    std::size_t operator()(const ViewStyle& style) const;
};

enum class ScrollStyle
{
    scrollbar,
    scrollauto,
    scrolledge,
};

// The name the session stores ("scrollbar", …).
std::string toString(ScrollStyle style);
// None for a text that names no style.
std::optional<ScrollStyle> scrollStyleFromName(const std::string& name);

enum class EdgeScrollState
{
    // The pointer is not in the view.
    inactive,
    // The pointer entered the view and has not yet been in its inner area.
    armed,
    active,
};

// "EdgeScrollState." + the member's name.
std::string toString(EdgeScrollState state);

// Where the session bar goes for a view (before any bar inset), the remote size and the display
// count; the toolbar's computeSessionBarPlacement fits. Empty: the page has no bar.
using SessionBarPlacer =
    std::function<SessionBarPlacement(QSizeF view, int displayWidth, int displayHeight, int displayCount)>;

class CanvasModel : public RxBase
{
public:
    // The bar's strip below the image.
    static constexpr double kBottomBarHeight = 64;
    static constexpr int kDefaultEdgeThickness = 100;

    CanvasModel(UiInstance& instance, const bridge::SessionId& sessionId);
    ~CanvasModel() override;

    std::weak_ptr<FFI> parent;
    // The peer of the session.
    std::string id;
    const bridge::SessionId sessionId;

    double x = 0;
    double y = 0;
    double scale = 1;
    double devicePixelRatio = 1;
    QSizeF size{0, 0};
    // Shares of the content before the viewport, 0 to 1.
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    int edgeScrollEdgeThickness = kDefaultEdgeThickness;
    EdgeScrollState edgeScrollState = EdgeScrollState::inactive;
    // Moving the local pointer through the host still works; once false it is not tried again.
    bool bumpMouseWorks = true;
    ViewStyle lastViewStyle = ViewStyle::defaultStyle();
    // After the last view-style computation, x or y is negative.
    Rx<bool> imageOverflow{false};
    // The page places the session bar by the placement, which the placer computes.
    bool useSessionBarLayout = false;
    SessionBarPlacer sessionBarPlacer;
    SessionBarPlacement sessionBarPlacement = SessionBarPlacement::bottom;
    Rx<SessionBarPlacement> sessionBarPlacementObs{SessionBarPlacement::bottom};

    // The page's view and the scroll bars of the "scrollbar" layout; null until attached. The page
    // detaches them (null) before they go.
    void attachViewport(CanvasViewport* viewport) { m_viewport = viewport; }
    void attachScrollAxes(ScrollAxis* horizontal, ScrollAxis* vertical);
    CanvasViewport* viewport() const { return m_viewport; }
    ScrollAxis* horizontalScrollController() const { return m_horizontal; }
    ScrollAxis* verticalScrollController() const { return m_vertical; }

    // The shown displays' rectangle, truncated; 1080 × 720 without one.
    int getDisplayWidth() const;
    int getDisplayHeight() const;
    bool cursorEmbedded() const;
    double windowBorderWidth() const;
    double tabBarHeight() const;
    double leftToEdge() const { return windowBorderWidth(); }
    double rightToEdge() const { return windowBorderWidth(); }
    double topToEdge() const { return tabBarHeight() + windowBorderWidth(); }
    double bottomToEdge() const { return windowBorderWidth(); }
    // Nothing on this platform shows a soft keyboard.
    double getAdjustY() const { return 0; }

    // The part of the view the image may use.
    QSizeF getSize();
    void updateSize();

    Task<void> updateViewStyle(bool refreshMousePos = true);
    // With a style other than "scrollauto": for "original" and "custom" the shares are reset and
    // read from the bars again after the delay (the next turn for 0). None reads the view style.
    Task<void> tryUpdateScrollStyle(std::int64_t delayMs, std::optional<std::string> viewStyle);
    // Fails on a name that is no scroll style, with "Unknown ScrollStyle string value: '…'".
    Task<qel_common::Result<void, std::string>> updateScrollStyle();
    // Silent: the first frame reads it.
    Task<void> initializeEdgeScrollEdgeThickness();
    void updateEdgeScrollEdgeThickness(int thickness);

    // Does not notify.
    void updateScrollPercent();
    // A value that is not finite becomes 0.
    void setScrollPercent(double scrollX, double scrollY);
    struct ScrollInfo
    {
        QPointF position;
        QPointF maxExtent;
    };
    // 0 for an axis that is not attached.
    ScrollInfo getScrollInfo() const;
    void pushScrollPositionToUI(double x, double y);

    void initializeEdgeScrollFallback(FrameTickerProvider tickerProvider);
    EdgeScrollFallbackState* edgeScrollFallbackState() const { return m_fallback.get(); }
    void rearmEdgeScroll();
    void disableEdgeScroll();
    void cancelEdgeScroll();
    // The pointer at view coordinates (x, y) with the scroll style "scrolledge".
    Task<void> edgeScrollMouse(double x, double y);
    void performEdgeScroll(QPointF vector);
    // The image larger than the view follows the pointer at view coordinates (x, y).
    void moveDesktopMouse(double x, double y);

    void updateLocalCursor();
    void activateLocalCursor();

    void update(double x, double y, double scale);
    void panX(double dx);
    void panY(double dy);
    void resetOffset();
    void clear();

private:
    Task<void> scrollPercentAfter(std::int64_t delayMs);
    Task<bool> bumpMouse(int dx, int dy);
    void notify() { Q_EMIT changed(); }

    UiInstance& m_instance;
    CanvasViewport* m_viewport = nullptr;
    ScrollAxis* m_horizontal = nullptr;
    ScrollAxis* m_vertical = nullptr;
    std::unique_ptr<EdgeScrollFallbackState> m_fallback;
    // The delayed scroll-share reads; they go with the model.
    TaskSet m_tasks;
};

} // namespace ui
