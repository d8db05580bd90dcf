/*
 * Keeps one window's tab list and selected index, and brings the page view and the tab strip in
 * line with them. Adding, removing and the lookups by key go through jumpTo, which stores the
 * index at once, emits `changed`, schedules deferredJump for kDeferredJumpMs later and then may
 * call onSelected. Until real scroll and page controllers are set, the detached ones report that
 * they are not attached, so the deferred step moves nothing. Keys stay unique, since add selects
 * an existing tab instead of appending a second one.
 */
#include "desktop_tab_controller.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <algorithm>
#include <exception>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::tabs";

// Until the strip attaches its own: the item count only, never attached.
class DetachedScrollController final : public TabScrollController
{
public:
    void setItemCount(int count) override { m_count = count; }
    int itemCount() const override { return m_count; }
    bool attached() const override { return false; }
    double offset() const override { return 0; }
    double minScrollExtent() const override { return 0; }
    double maxScrollExtent() const override { return 0; }
    double viewportExtent() const override { return 0; }
    void animateTo(double, std::int64_t) override {}

private:
    int m_count = 0;
};

class DetachedPageController final : public TabPageController
{
public:
    bool attached() const override { return false; }
    void jumpToPage(int) override {}
};

} // namespace

std::string desktopTabTypeText(DesktopTabType type)
{
    switch (type) {
    case DesktopTabType::main:
        return "DesktopTabType.main";
    case DesktopTabType::cm:
        return "DesktopTabType.cm";
    case DesktopTabType::remoteScreen:
        return "DesktopTabType.remoteScreen";
    case DesktopTabType::fileTransfer:
        return "DesktopTabType.fileTransfer";
    case DesktopTabType::viewCamera:
        return "DesktopTabType.viewCamera";
    case DesktopTabType::portForward:
        return "DesktopTabType.portForward";
    case DesktopTabType::terminal:
        return "DesktopTabType.terminal";
    case DesktopTabType::install:
        return "DesktopTabType.install";
    }
    return "DesktopTabType.main";
}

DesktopTabController::DesktopTabController(UiInstance& instance, DesktopTabType tabType)
    : m_instance(instance)
    , m_tabType(tabType)
{
    m_state.scrollController = std::make_shared<DetachedScrollController>();
    m_state.pageController = std::make_shared<DetachedPageController>();
}

// Jumps already scheduled hold a copy of the pointer to this flag; once it is false they return
// without touching the destroyed controller.
DesktopTabController::~DesktopTabController()
{
    *m_alive = false;
}

void DesktopTabController::setScrollController(std::shared_ptr<TabScrollController> controller)
{
    // Tabs may have been added before the strip attaches, so the new controller gets the current
    // count at once; it must not be null.
    m_state.scrollController = std::move(controller);
    m_state.scrollController->setItemCount(length());
}

void DesktopTabController::setPageController(std::shared_ptr<TabPageController> controller)
{
    m_state.pageController = std::move(controller);
}

int DesktopTabController::indexOf(const std::string& key) const
{
    auto it = std::find_if(m_state.tabs.begin(), m_state.tabs.end(), [&](const TabInfo& t) { return t.key == key; });
    return it == m_state.tabs.end() ? -1 : int(it - m_state.tabs.begin());
}

bool DesktopTabController::reportsEverySelection()
{
    const bool incomingOnly = callCore(m_instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false);
    const bool outgoingOnly = callCore(m_instance, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false);
    return incomingOnly || outgoingOnly;
}

void DesktopTabController::add(TabInfo tab)
{
    // A known key keeps its first TabInfo: the new one is dropped and just the selection moves.
    int index = indexOf(tab.key);
    if (index < 0) {
        m_state.tabs.push_back(std::move(tab));
        m_state.scrollController->setItemCount(length());
        index = length() - 1;
        Q_EMIT changes.changed();
    }
    // The tab is in the list and its index selected before onSelected runs, so an exception from
    // that callback costs a log line but not the tab.
    try {
        jumpTo(index, false);
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("Failed to jumpTo: ") + e.what());
    } catch (...) {
        log::error(kLogTarget, "Failed to jumpTo: unknown error");
    }
}

bool DesktopTabController::jumpTo(int index, bool callOnSelected)
{
    if (index < 0) {
        return false;
    }
    // No upper bound is checked: removing the sole tab selects 0 in an empty list, and the length
    // test further down keeps onSelected from reading past the end.
    m_state.selected = index;
    Q_EMIT changes.changed();
    m_instance.scheduler().singleShot(kDeferredJumpMs, [this, alive = m_alive, index] {
        if (*alive) {
            deferredJump(index);
        }
    });
    if (!callOnSelected && !reportsEverySelection()) {
        return true;
    }
    if (index >= length()) {
        return true;
    }
    if (onSelected) {
        onSelected(m_state.tabs[std::size_t(index)].key);
    }
    return true;
}

void DesktopTabController::deferredJump(int index)
{
    if (m_state.pageController->attached()) {
        m_state.pageController->jumpToPage(index);
    }
    auto& scroll = *m_state.scrollController;
    scroll.setItemCount(length());
    // jumpTo lets no negative index through, so passing this test also means at least one item,
    // and the division below cannot be by zero.
    if (!scroll.attached() || index >= scroll.itemCount()) {
        return;
    }
    // Every tab counts as equally wide: the whole extent shared out between the items.
    const double viewport = scroll.viewportExtent();
    const double whole = scroll.maxScrollExtent() - scroll.minScrollExtent() + viewport;
    const double width = whole / scroll.itemCount();
    const double start = scroll.minScrollExtent() + width * index;
    const double end = start + width;
    const double offset = scroll.offset();
    // Scrolls as little as possible. With 10 items, viewport 300 and extents 0 to 700, whole is
    // 1000 and width 100; index 5 spans 500 to 600, so from offset 0 the target is 600 - 300 =
    // 300.
    double target = offset;
    if (start < offset) {
        target = start;
    } else if (end > offset + viewport) {
        target = end - viewport;
    }
    target = std::clamp(target, scroll.minScrollExtent(), scroll.maxScrollExtent());
    if (target != offset) {
        scroll.animateTo(target, kScrollAnimationMs);
    }
}

bool DesktopTabController::jumpToByKey(const std::string& key)
{
    return jumpTo(indexOf(key), true);
}

bool DesktopTabController::jumpToByKeyAndDisplay(const std::string& key, int display, bool isCamera)
{
    for (std::size_t i = 0; i < m_state.tabs.size(); ++i) {
        const auto& tab = m_state.tabs[i];
        if (tab.key != key) {
            continue;
        }
        const auto* page = dynamic_cast<const TabPage*>(tab.page.data());
        if (!page || page->showsCamera() != isCamera) {
            continue;
        }
        // A page without a live session gives an empty optional, which equals no int, so it is
        // passed over.
        if (page->sessionCurrentDisplay() == display) {
            return jumpTo(int(i), true);
        }
    }
    return false;
}

void DesktopTabController::closeBy(const std::optional<std::string>& key)
{
    if (!key) {
        if (m_state.selected < length()) {
            remove(m_state.selected);
        }
        return;
    }
    remove(indexOf(*key));
}

void DesktopTabController::remove(int index)
{
    const int last = length() - 1;
    if (index < 0 || index > last) {
        return;
    }
    const std::string key = m_state.tabs[std::size_t(index)].key;
    const int s = m_state.selected;
    // The new index must fit the list after the erase. With four tabs and 2 selected, removing 0
    // gives 1, so the same tab stays selected, and removing 3 leaves 2. Removing the selected tab
    // 2 itself gives 0; with 3 selected, removing 3 gives its left neighbour 2.
    int selection = s;
    if (index < s) {
        selection = s - 1;
    } else if (index == s) {
        selection = index == last ? std::max(s - 1, 0) : 0;
    }
    m_state.tabs.erase(m_state.tabs.begin() + index);
    m_state.scrollController->setItemCount(length());
    jumpTo(selection, true);
    if (onRemoved) {
        onRemoved(index, key);
    }
}

// The selected index stays as it was, and neither onSelected nor onRemoved runs; closeBy without a
// key then finds the index out of range and does nothing.
void DesktopTabController::clear()
{
    m_state.tabs.clear();
    Q_EMIT changes.changed();
}

QWidget* DesktopTabController::widget(const std::string& key) const
{
    const int index = indexOf(key);
    // Also null when the tab exists but its widget has been destroyed, since `page` is a QPointer.
    return index < 0 ? nullptr : m_state.tabs[std::size_t(index)].page.data();
}

} // namespace ui
