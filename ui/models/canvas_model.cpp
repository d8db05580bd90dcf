/*
 * Works out where and how large the remote image is drawn in the view, and scrolls or pans it.
 * `updateViewStyle` is the main path: it reads the style from the core, measures the view, derives
 * the scale and the centred offset, notifies, and then refreshes the scroll shares. Scrolling
 * reads and moves the two attached axes, while panning and mouse following change the offset
 * directly. Methods that wait for the core hold the root meanwhile, and most geometry uses the
 * cached `size`, so `updateSize` has to run before it means anything.
 */
#include "canvas_model.h"

#include "ffi.h"
#include "shared_states.h"
#include "state_global.h"

#include <custom_scale.h>
#include <platform_ffi.h>
#include <ui_log.h>
#include <window_calls.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::canvas";
constexpr int kDefaultDisplayWidth = 1080;
constexpr int kDefaultDisplayHeight = 720;

// Sizes are compared in hundredths of a pixel, so 800.001 and 800.004 both become 80000 and count
// as equal.
long long hundredths(double value)
{
    return std::llround(value * 100);
}

std::string number(double value)
{
    return QString::number(value).toStdString();
}

// Half a pixel further from zero, then rounded: a bump never falls short of the vector.
int bumpComponent(double value)
{
    // Zero is held out because `copysign` would turn it into 0.5, which rounds to 1 and would move
    // an axis that should stay still.
    if (value == 0) {
        return 0;
    }
    // For example 0.2 becomes 0.7 and then 1, and -3.2 becomes -3.7 and then -4.
    return int(std::round(value + std::copysign(0.5, value)));
}

std::string reason(const CoreError& error)
{
    return error.message.empty() ? error.code : error.message;
}

} // namespace

double ViewStyle::scale() const
{
    // Other styles start from 1; `updateViewStyle` then applies the scale of "original" and
    // "custom".
    if (style != "adaptive") {
        return 1;
    }
    // An empty view or display would otherwise give a scale of zero or a division by zero.
    if (width == 0 || height == 0 || displayWidth == 0 || displayHeight == 0) {
        return 1;
    }
    // The smaller ratio lets the whole display fit: an 800x600 view of a 1600x900 display gives
    // min(0.5, 0.67) = 0.5.
    return std::min(width / displayWidth, height / displayHeight);
}

bool ViewStyle::operator==(const ViewStyle& other) const
{
    return style == other.style && displayWidth == other.displayWidth && displayHeight == other.displayHeight &&
           hundredths(width) == hundredths(other.width) && hundredths(height) == hundredths(other.height);
}

// Hashes the same rounded sizes that `operator==` compares, so equal styles get equal hashes. A
// field added to one must be added to the other.
std::size_t ViewStyleHash::operator()(const ViewStyle& v) const
{
    std::size_t seed = std::hash<std::string>()(v.style);
    for (const long long part :
         {hundredths(v.width), hundredths(v.height), (long long)v.displayWidth, (long long)v.displayHeight}) {
        seed ^= std::hash<long long>()(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

std::string toString(ScrollStyle style)
{
    switch (style) {
    case ScrollStyle::scrollbar:
        return "scrollbar";
    case ScrollStyle::scrollauto:
        break;
    case ScrollStyle::scrolledge:
        return "scrolledge";
    }
    return "scrollauto";
}

std::optional<ScrollStyle> scrollStyleFromName(const std::string& name)
{
    // Matching through `toString` keeps both directions in step, but a new enumerator must also be
    // added to this list to be found.
    for (const auto style : {ScrollStyle::scrollbar, ScrollStyle::scrollauto, ScrollStyle::scrolledge}) {
        if (toString(style) == name) {
            return style;
        }
    }
    return std::nullopt;
}

std::string toString(EdgeScrollState state)
{
    switch (state) {
    case EdgeScrollState::inactive:
        break;
    case EdgeScrollState::armed:
        return "EdgeScrollState.armed";
    case EdgeScrollState::active:
        return "EdgeScrollState.active";
    }
    return "EdgeScrollState.inactive";
}

CanvasModel::CanvasModel(UiInstance& instance, const bridge::SessionId& sessionId)
    : sessionId(sessionId)
    , m_instance(instance)
{}

CanvasModel::~CanvasModel()
{
    // Spawned tasks use this model's members, so they are closed before the members are destroyed.
    m_tasks.close();
}

void CanvasModel::attachScrollAxes(ScrollAxis* horizontal, ScrollAxis* vertical)
{
    // The axes are borrowed, not owned. Either may be null or not attached, and their users in
    // this model check both before reading or moving them.
    m_horizontal = horizontal;
    m_vertical = vertical;
}

int CanvasModel::getDisplayWidth() const
{
    if (auto root = parent.lock()) {
        if (const auto rect = root->ffiModel.displaysRect()) {
            // The fraction is cut off; without a root or a display rectangle the default size is
            // used instead.
            return int(rect->width());
        }
    }
    return kDefaultDisplayWidth;
}

int CanvasModel::getDisplayHeight() const
{
    if (auto root = parent.lock()) {
        if (const auto rect = root->ffiModel.displaysRect()) {
            return int(rect->height());
        }
    }
    return kDefaultDisplayHeight;
}

bool CanvasModel::cursorEmbedded() const
{
    auto root = parent.lock();
    return root && root->ffiModel.pi().cursorEmbedded();
}

double CanvasModel::windowBorderWidth() const
{
    return stateGlobal(m_instance).windowBorderWidth.get();
}

double CanvasModel::tabBarHeight() const
{
    return stateGlobal(m_instance).tabBarHeight();
}

// Besides measuring, this stores `sessionBarPlacement`. The placer sees the area before the bar's
// height is taken off, so its choice does not depend on its own earlier result.
QSizeF CanvasModel::getSize()
{
    const QSizeF view = m_viewport ? m_viewport->logicalSize() : QSizeF(0, 0);
    double width = view.width() - leftToEdge() - rightToEdge();
    double height = view.height() - topToEdge() - bottomToEdge();
    if (useSessionBarLayout && sessionBarPlacer) {
        auto root = parent.lock();
        const int displays = root ? int(root->ffiModel.pi().displays.size()) : 1;
        sessionBarPlacement = sessionBarPlacer(QSizeF(width, height), getDisplayWidth(), getDisplayHeight(), displays);
        if (sessionBarPlacement == SessionBarPlacement::bottom) {
            height -= kBottomBarHeight;
        }
    }
    // Edges wider than the view would give a negative size, which is cut to 0.
    return QSizeF(std::max(width, 0.0), std::max(height, 0.0));
}

void CanvasModel::updateSize()
{
    size = getSize();
}

Task<void> CanvasModel::updateViewStyle(bool refreshMousePos)
{
    // The root, and this model with it, stays while the core answers.
    const auto root = parent.lock();
    auto answer = co_await callCore(m_instance, [this](auto& core) { return core.sessionGetViewStyle(sessionId); });
    if (!answer) {
        log::warn(kLogTarget, "sessionGetViewStyle failed: " + reason(answer.error()));
        co_return;
    }
    if (!answer.value()) {
        co_return;
    }
    const std::string style = *answer.value();
    // Measured after the core has answered, so a resize during the wait is already included.
    updateSize();
    if (useSessionBarLayout && sessionBarPlacer) {
        sessionBarPlacementObs.set(sessionBarPlacement);
    }
    const ViewStyle view{style, size.width(), size.height(), getDisplayWidth(), getDisplayHeight()};
    // The custom scale is not part of `ViewStyle`, so equal views do not prove an equal scale and
    // "custom" always goes on.
    if (view == lastViewStyle && style != "custom") {
        co_return;
    }
    // Only a change of style sends the scroll shares back to the start; a resize keeps them.
    if (lastViewStyle.style != style) {
        scrollX = 0;
        scrollY = 0;
    }
    lastViewStyle = view;
    scale = view.scale();
    if (style == "custom") {
        auto custom = co_await readSessionCustomScale(m_instance, sessionId);
        if (custom) {
            scale = custom.value();
        } else {
            log::error(kLogTarget, "Error in getSessionCustomScale: " + reason(custom.error()));
            // A failed read falls back to 1, which is still divided by the pixel ratio below.
            scale = 1;
        }
    }
    devicePixelRatio = m_viewport ? m_viewport->devicePixelRatio() : 1;
    if (style == "original") {
        // One remote pixel then covers one physical pixel: at a ratio of 2 the logical scale is
        // 0.5.
        scale = 1 / devicePixelRatio;
    } else if (style == "custom" && scale != 0) {
        scale = scale / devicePixelRatio;
    }
    // Centres the image: a 1600 pixel wide display at scale 0.5 in a 1000 wide view gives x = 100,
    // at scale 1 it gives x = -300. A negative offset thus means overflow.
    x = (size.width() - getDisplayWidth() * scale) / 2;
    y = (size.height() - getDisplayHeight() * scale) / 2;
    imageOverflow.set(x < 0 || y < 0);
    notify();
    if (refreshMousePos && root) {
        root->inputModel.refreshMousePos();
    }
    // Passing the style spares a second question to the core.
    co_await tryUpdateScrollStyle(0, style);
}

Task<void> CanvasModel::tryUpdateScrollStyle(std::int64_t delayMs, std::optional<std::string> viewStyle)
{
    if (scrollStyle == ScrollStyle::scrollauto) {
        co_return;
    }
    const auto root = parent.lock();
    if (!viewStyle) {
        auto answer = co_await callCore(m_instance, [this](auto& core) { return core.sessionGetViewStyle(sessionId); });
        if (answer) {
            viewStyle = answer.value();
        }
    }
    // An empty optional differs from both names, so a failed or empty answer ends here as well.
    if (viewStyle != "original" && viewStyle != "custom") {
        co_return;
    }
    setScrollPercent(0, 0);
    // Spawned, not awaited, so the caller does not wait out the delay; the shares stay 0 until the
    // task reads the axes.
    m_tasks.spawn(scrollPercentAfter(delayMs), "scroll shares");
}

Task<void> CanvasModel::scrollPercentAfter(std::int64_t delayMs)
{
    co_await m_instance.delay(delayMs);
    updateScrollPercent();
}

Task<qel_common::Result<void, std::string>> CanvasModel::updateScrollStyle()
{
    const auto root = parent.lock();
    auto answer = co_await callCore(m_instance, [this](auto& core) { return core.sessionGetScrollStyle(sessionId); });
    if (!answer) {
        co_return "sessionGetScrollStyle failed: " + reason(answer.error());
    }
    // A successful answer without a name means `scrollauto`.
    ScrollStyle style = ScrollStyle::scrollauto;
    if (const auto& name = answer.value()) {
        const auto parsed = scrollStyleFromName(*name);
        if (!parsed) {
            // Returns before `scrollStyle` is assigned, so an unknown name leaves the earlier
            // style in force.
            co_return "Unknown ScrollStyle string value: '" + *name + "'";
        }
        style = *parsed;
    }
    scrollStyle = style;
    if (style != ScrollStyle::scrollauto) {
        setScrollPercent(0, 0);
    }
    notify();
    co_return qel_common::Result<void, std::string>();
}

Task<void> CanvasModel::initializeEdgeScrollEdgeThickness()
{
    const auto root = parent.lock();
    auto answer =
        co_await callCore(m_instance, [this](auto& core) { return core.sessionGetEdgeScrollEdgeThickness(sessionId); });
    if (!answer) {
        log::warn(kLogTarget, "sessionGetEdgeScrollEdgeThickness failed: " + reason(answer.error()));
        co_return;
    }
    // No stored value keeps the current thickness. Unlike `updateEdgeScrollEdgeThickness`, this
    // path does not notify.
    if (answer.value()) {
        edgeScrollEdgeThickness = *answer.value();
    }
}

void CanvasModel::updateEdgeScrollEdgeThickness(int thickness)
{
    edgeScrollEdgeThickness = thickness;
    notify();
}

void CanvasModel::updateScrollPercent()
{
    auto share = [](const ScrollAxis* axis) {
        if (!axis || !axis->attached()) {
            return 0.0;
        }
        const double before = axis->extentBefore();
        // The share is what lies before the view over the whole length: 200 before, 800 inside and
        // 1000 after give 0.1.
        return before / (before + axis->extentInside() + axis->extentAfter());
    };
    setScrollPercent(share(m_horizontal), share(m_vertical));
}

void CanvasModel::setScrollPercent(double shareX, double shareY)
{
    // An axis of no length divides 0 by 0; the resulting NaN is stored as 0.
    scrollX = std::isfinite(shareX) ? shareX : 0;
    scrollY = std::isfinite(shareY) ? shareY : 0;
}

CanvasModel::ScrollInfo CanvasModel::getScrollInfo() const
{
    auto position = [](const ScrollAxis* axis) { return axis && axis->attached() ? axis->position() : 0.0; };
    auto maxExtent = [](const ScrollAxis* axis) {
        // The furthest position is the current one plus what is left: 200 + 1000 = 1200. An axis
        // that is missing or unattached reports 0 for both values.
        return axis && axis->attached() ? axis->position() + axis->extentAfter() : 0.0;
    };
    return {QPointF(position(m_horizontal), position(m_vertical)),
            QPointF(maxExtent(m_horizontal), maxExtent(m_vertical))};
}

void CanvasModel::pushScrollPositionToUI(double scrollToX, double scrollToY)
{
    if (m_horizontal && m_horizontal->attached()) {
        m_horizontal->jumpTo(scrollToX);
    }
    if (m_vertical && m_vertical->attached()) {
        m_vertical->jumpTo(scrollToY);
    }
}

void CanvasModel::initializeEdgeScrollFallback(FrameTickerProvider tickerProvider)
{
    m_fallback = std::make_unique<EdgeScrollFallbackState>(*this, tickerProvider);
}

void CanvasModel::rearmEdgeScroll()
{
    // From here the pointer must first be seen inside the inner area before the edges scroll
    // again.
    edgeScrollState = EdgeScrollState::armed;
}

void CanvasModel::disableEdgeScroll()
{
    edgeScrollState = EdgeScrollState::inactive;
    cancelEdgeScroll();
}

void CanvasModel::cancelEdgeScroll()
{
    if (m_fallback) {
        m_fallback->stop();
    }
}

// Each pointer position passes three stages: an armed state waits until the pointer has left the
// edge bands, the depth into a band becomes a scroll vector, and the vector is applied by bumping
// the mouse or, if that fails, by the fallback ticker.
Task<void> CanvasModel::edgeScrollMouse(double pointerX, double pointerY)
{
    const auto root = parent.lock();
    const double width = size.width();
    const double height = size.height();
    const bool anyAxis = (m_horizontal && m_horizontal->attached()) || (m_vertical && m_vertical->attached());
    if (edgeScrollState == EdgeScrollState::inactive || width == 0 || height == 0 || !anyAxis) {
        co_return;
    }
    const double band = edgeScrollEdgeThickness;
    if (edgeScrollState == EdgeScrollState::armed) {
        // The far limits are exclusive, matching `towardEdge`: in a width of 800 with a band of
        // 50, x = 50 is inside and x = 750 is not.
        const bool inside = pointerX >= band && pointerX < width - band && pointerY >= band && pointerY < height - band;
        if (!inside) {
            co_return;
        }
        edgeScrollState = EdgeScrollState::active;
    }
    // The result grows with the depth into the band: with a width of 800 and a band of 50, 20
    // gives -30, 790 gives 40, and anything between the bands gives 0.
    auto towardEdge = [band](double at, double extent) {
        if (at < band) {
            return at - band;
        }
        if (at >= extent - band) {
            return at - (extent - band);
        }
        return 0.0;
    };
    const auto [position, maxExtent] = getScrollInfo();
    // Limited to the distance left on each axis: at position 10 a pull of -30 becomes -10. At the
    // end of an axis nothing remains, so the mouse is not bumped there.
    const QPointF vector(std::clamp(towardEdge(pointerX, width), -position.x(), maxExtent.x() - position.x()),
                         std::clamp(towardEdge(pointerY, height), -position.y(), maxExtent.y() - position.y()));
    if (vector.isNull()) {
        // A fallback started by an earlier position would otherwise go on scrolling.
        cancelEdgeScroll();
        co_return;
    }
    if (bumpMouseWorks) {
        // The pointer is pushed against the scroll direction, back towards the inner area: a
        // vector of -10 asks for a bump of 11.
        const bool moved = co_await bumpMouse(bumpComponent(-vector.x()), bumpComponent(-vector.y()));
        if (moved) {
            performEdgeScroll(vector);
            co_return;
        }
    }
    // One failed bump switches this method to the fallback for later calls too, as it never sets
    // the flag back.
    bumpMouseWorks = false;
    if (m_fallback) {
        // Set before `start()`, so the ticker begins with the current vector.
        m_fallback->scrollVector = vector;
        m_fallback->start();
    }
}

Task<bool> CanvasModel::bumpMouse(int dx, int dy)
{
    const nlohmann::ordered_json argument{{"dx", dx}, {"dy", dy}};
    auto answer = co_await awaitReply(m_instance.scheduler(), callWindow(m_instance, 0, "bump_mouse", argument));
    // A failed call or a reply that is not a boolean counts as not moved.
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

void CanvasModel::performEdgeScroll(QPointF vector)
{
    // The axes are read again because they may have moved while `edgeScrollMouse` waited for the
    // bump.
    const auto [position, maxExtent] = getScrollInfo();
    const double targetX = std::clamp(position.x() + vector.x(), 0.0, maxExtent.x());
    const double targetY = std::clamp(position.y() + vector.y(), 0.0, maxExtent.y());
    pushScrollPositionToUI(targetX, targetY);
    // The jump changes the axes only, so the stored shares are renewed before listeners are told.
    updateScrollPercent();
    notify();
}

void CanvasModel::moveDesktopMouse(double pointerX, double pointerY)
{
    const double width = size.width();
    const double height = size.height();
    if (width == 0 || height == 0) {
        return;
    }
    const double imageWidth = getDisplayWidth() * scale;
    const double imageHeight = getDisplayHeight() * scale;
    // Maps the pointer's share of the view to the same share of the image and returns the change
    // of offset. With an image of 1600, a view of 800, an offset of -400 and the pointer at 600,
    // the wanted offset is 600 - 1600 * 0.75 = -600, so it returns -200. An image that fits stays
    // put, and changes below one pixel are cut to 0.
    auto follow = [](double at, double image, double extent, double offset) {
        return image <= extent ? 0.0 : std::trunc(at - image * (at / extent) - offset);
    };
    const double dx = follow(pointerX, imageWidth, width, x);
    const double dy = follow(pointerY, imageHeight, height, y);
    // Checked before the offsets are touched, since a NaN added to them would stay in every later
    // sum.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        log::debug(kLogTarget, "(x,y) (" + number(pointerX) + "," + number(pointerY) + "), (_x,_y) (" + number(x) +
                                   "," + number(y) + "), _scale " + number(scale) + ", display size (" +
                                   std::to_string(getDisplayWidth()) + "," + std::to_string(getDisplayHeight()) +
                                   "), size Size(" + number(width) + ", " + number(height) +
                                   "), , a value that is not finite has no integer part");
        return;
    }
    x += dx;
    y += dy;
    if (dx != 0 || dy != 0) {
        notify();
    }
}

void CanvasModel::updateLocalCursor()
{
    auto root = parent.lock();
    if (!root) {
        return;
    }
    const auto& permissions = root->ffiModel.permissions;
    const auto keyboard = permissions.find("keyboard");
    // Only an explicit refusal stops this; a missing "keyboard" entry counts as granted.
    if (keyboard != permissions.end() && !keyboard->second) {
        return;
    }
    activateLocalCursor();
}

void CanvasModel::activateLocalCursor()
{
    if (auto moved = RemoteCursorMovedState::find(m_instance.registry(), id)) {
        moved->set(false);
    }
}

// Takes the values unchecked and leaves `lastViewStyle` alone, so an `updateViewStyle` that finds
// the same view returns early and keeps them, except for "custom".
void CanvasModel::update(double newX, double newY, double newScale)
{
    x = newX;
    y = newY;
    scale = newScale;
    notify();
}

void CanvasModel::panX(double dx)
{
    // No limit is applied, so the image can be moved out of view; `resetOffset` centres it again.
    x += dx;
    notify();
}

void CanvasModel::panY(double dy)
{
    y += dy;
    notify();
}

void CanvasModel::resetOffset()
{
    // The same centring as in `updateViewStyle`, from the cached size and the current scale;
    // `imageOverflow` is not renewed here.
    x = (size.width() - getDisplayWidth() * scale) / 2;
    y = (size.height() - getDisplayHeight() * scale) / 2;
    notify();
}

void CanvasModel::clear()
{
    x = 0;
    y = 0;
    scale = 1;
    // The next `updateViewStyle` then compares with the default and not with the previous view.
    // Listeners are not notified, and the scroll shares and edge state stay as they are.
    lastViewStyle = ViewStyle::defaultStyle();
}

} // namespace ui
