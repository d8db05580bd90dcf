#pragma once

// The tabs of one window and their selection: the ordered tab list, the selected index, and the
// tab strip's scroll and the page view kept in step with the selection. One controller per
// window, registered in the window's registry by its page; its observers rebuild on `changed`.

#include <rx.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// The kind of window a controller belongs to; `install` is shown like `main`.
enum class DesktopTabType
{
    main,
    cm,
    remoteScreen,
    fileTransfer,
    viewCamera,
    portForward,
    terminal,
    install,
};

// "DesktopTabType.remoteScreen".
std::string desktopTabTypeText(DesktopTabType type);

// What a session tab's page tells the controller about its live session.
class TabPage
{
public:
    virtual ~TabPage() = default;
    // A camera page, as opposed to a remote-desktop page.
    virtual bool showsCamera() const = 0;
    // The remote display the session shows now (-1 for all); none without a live session.
    virtual std::optional<int> sessionCurrentDisplay() const = 0;
};

// The tab strip's scrolling as the strip attaches it: the item count (kept equal to the tab
// count), and, once attached to the strip's view, its extents and an animated scroll.
class TabScrollController
{
public:
    virtual ~TabScrollController() = default;
    virtual void setItemCount(int count) = 0;
    virtual int itemCount() const = 0;
    virtual bool attached() const = 0;
    virtual double offset() const = 0;
    virtual double minScrollExtent() const = 0;
    virtual double maxScrollExtent() const = 0;
    virtual double viewportExtent() const = 0;
    virtual void animateTo(double offset, std::int64_t durationMs) = 0;
};

// The page view's controller; each page fills the view.
class TabPageController
{
public:
    virtual ~TabPageController() = default;
    virtual bool attached() const = 0;
    virtual void jumpToPage(int page) = 0;
};

// One tab; immutable once added.
struct TabInfo
{
    std::string key;
    std::string label;
    std::optional<char32_t> selectedIcon;
    std::optional<char32_t> unselectedIcon;
    bool closable = true;
    bool showLabel = true;
    std::function<void()> onClose;
    std::function<void()> onTap;
    QPointer<QWidget> page;
};

struct DesktopTabState
{
    std::vector<TabInfo> tabs;
    int selected = 0;
    std::shared_ptr<TabScrollController> scrollController;
    std::shared_ptr<TabPageController> pageController;
};

class DesktopTabController
{
public:
    static constexpr std::int64_t kDeferredJumpMs = 100;
    static constexpr std::int64_t kScrollAnimationMs = 300;

    DesktopTabController(UiInstance& instance, DesktopTabType tabType);
    ~DesktopTabController();
    DesktopTabController(const DesktopTabController&) = delete;
    DesktopTabController& operator=(const DesktopTabController&) = delete;

    const DesktopTabState& state() const { return m_state; }
    DesktopTabType tabType() const { return m_tabType; }
    // Announces every change of the state (`RxBase::changed`).
    RxBase changes;

    std::function<void(int index, const std::string& key)> onRemoved;
    std::function<void(const std::string& key)> onSelected;
    // Only the terminal window sets it: closing from the connection closes all its tabs instead.
    std::function<Task<void>()> closeFromConnection;

    // The strip and the page view attach their controllers; the item count follows the tabs.
    void setScrollController(std::shared_ptr<TabScrollController> controller);
    void setPageController(std::shared_ptr<TabPageController> controller);

    void add(TabInfo tab);
    bool jumpTo(int index, bool callOnSelected = true);
    bool jumpToByKey(const std::string& key);
    bool jumpToByKeyAndDisplay(const std::string& key, int display, bool isCamera = false);
    void closeBy(const std::optional<std::string>& key = std::nullopt);
    void remove(int index);
    void clear();
    int length() const { return int(m_state.tabs.size()); }
    QWidget* widget(const std::string& key) const;

private:
    int indexOf(const std::string& key) const;
    void deferredJump(int index);
    // Reported always in a client built for incoming or for outgoing connections only.
    bool reportsEverySelection();

    UiInstance& m_instance;
    DesktopTabType m_tabType;
    DesktopTabState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
