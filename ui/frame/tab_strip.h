#pragma once

// The tab strip of a tabbed window's bar: one pill per tab (icon, label, close button while
// hovered or selected, a right-click menu), the tabs scrolled out of view, and the bar's right
// end: the drop-down of those hidden tabs, `ActionIcon` and `AddButton`.

#include <desktop_tab_controller.h>
#include <scheduled_animation.h>
#include <ui_instance.h>

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace ui {

// A tab's display label from its plain label (the frame's `labelGetter`).
using TabLabelGetter = std::function<std::string(const std::string& label)>;
// Content of a tab's right-click menu.
using TabMenuBuilder = std::function<QWidget*(const std::string& key, QWidget* parent)>;

class TabPill;
// Adds to a tab's pill what a window shows beside its label (a badge, a tooltip).
using TabDecorator = std::function<void(TabPill& pill)>;

// A tab is listed as hidden while less than this part of it shows.
inline constexpr double kTabVisibleFraction = 0.75;

// A square icon button; static grey without a tap action, a red hover when close-style. It draws
// its glyph and hover itself: a sheet of its own would restyle it at every hover.
class ActionIcon : public QToolButton
{
    Q_OBJECT

public:
    ActionIcon(UiInstance& instance, char32_t icon, std::function<void()> onTap, double iconSize, double boxSize,
               const std::string& message = {}, bool isClose = false, QWidget* parent = nullptr);

    std::function<void(QPoint globalPos)> onTapDown;
    bool hovered() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    QColor glyphColor() const;

    UiInstance& m_instance;
    char32_t m_icon;
    double m_iconSize;
    std::string m_message;
    bool m_isClose;
    bool m_hover = false;
    std::function<void()> m_onTap;
    // The glyph's font; none for the drawn "+" or an icon style the build did not make.
    std::optional<QFont> m_font;
};

// "New Connection": asks window 0 to come to the front.
ActionIcon* makeAddButton(UiInstance& instance, QWidget* parent = nullptr);

// One pill of the strip (`_Tab`).
class TabPill : public QWidget
{
    Q_OBJECT

public:
    TabPill(UiInstance& instance, const DesktopTabController& controller, int index, const TabLabelGetter& labelGetter,
            double maxLabelWidth, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    bool closeVisible() const;
    const std::string& key() const { return m_key; }
    QLabel* labelView() const { return m_label; }
    // Re-reads the label (a rebuild of the window).
    void retranslate();
    // Follows a new selection in place: the glyph, the colours, the close button, the fill.
    void setSelected(bool selected);
    // Puts `widget` right after the label, `spacing` to its right.
    void addAfterLabel(QWidget* widget, int spacing);

    std::function<void()> onTap;
    std::function<void()> onCloseTab;
    std::function<void(QPoint globalPos)> onSecondaryPress;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateClose();
    QColor foreground() const;

    UiInstance& m_instance;
    const DesktopTabController& m_controller;
    int m_index;
    std::string m_key;
    TabLabelGetter m_labelGetter;
    std::optional<char32_t> m_selectedIcon;
    std::optional<char32_t> m_unselectedIcon;
    bool m_selected = false;
    bool m_hover = false;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    ActionIcon* m_close = nullptr;
};

// The strip (`_ListView`): rebuilt when the controller's tabs change, its pills only re-selected
// when just the selection did; tracks the tabs less than 75 % visible in `hiddenKeys`.
class TabStrip : public QScrollArea
{
    Q_OBJECT

public:
    TabStrip(UiInstance& instance, DesktopTabController& controller, TabLabelGetter labelGetter,
             TabMenuBuilder tabMenuBuilder, double maxLabelWidth, QWidget* parent = nullptr);
    ~TabStrip() override;

    const std::vector<std::string>& hiddenKeys() const { return m_hiddenKeys; }
    std::vector<TabPill*> pills() const;
    // One tab in a `main` controller, or an `install` controller: an empty list.
    bool hiddenStrip() const;
    void retranslate();
    // Wheel scrolling: debounced by 50 ms, then 2.5 x the delta over 200 ms.
    void scrollByWheel(double deltaY);
    // Called after the hidden list changed.
    std::function<void()> onHiddenChanged;
    // Applied to every pill the strip makes, from the next rebuild on.
    void setTabDecorator(TabDecorator decorator);

    static constexpr std::int64_t kWheelDebounceMs = 50, kWheelScrollMs = 200;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    // A selection change re-selects the pills; any other change rebuilds them.
    void follow();
    void trackVisibility();
    void scrollAnimated(double to, std::int64_t durationMs);

    UiInstance& m_instance;
    DesktopTabController& m_controller;
    TabLabelGetter m_labelGetter;
    TabMenuBuilder m_tabMenuBuilder;
    TabDecorator m_tabDecorator;
    double m_maxLabelWidth;
    // Set in the constructor; the scroll area filters its viewport's events before that.
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    std::vector<std::string> m_hiddenKeys;
    std::shared_ptr<TabScrollController> m_scroll;
    TimerHandle m_wheelDebounce;
    std::unique_ptr<ScheduledAnimation> m_scrollAnimation;
};

// The bar's right end: the hidden-tab drop-down (only for remote-screen, file-transfer,
// camera, port-forward and connection-manager windows with more than one tab and a hidden tab)
// and the frame's tail.
class WindowActionPanel : public QWidget
{
    Q_OBJECT

public:
    WindowActionPanel(UiInstance& instance, DesktopTabController& controller, const TabStrip* strip,
                      TabLabelGetter labelGetter, QWidget* tail, QWidget* parent = nullptr);

    ActionIcon* dropDown() const { return m_dropDown; }
    void refresh();
    // The drop-down's items, "N. label", with whether each offers a close glyph.
    struct Item
    {
        std::string key;
        std::string text;
        bool closable;
    };
    std::vector<Item> dropDownItems() const;
    // Opens the drop-down's menu at the last pointer-down position.
    void openDropDown();

private:
    UiInstance& m_instance;
    DesktopTabController& m_controller;
    const TabStrip* m_strip;
    TabLabelGetter m_labelGetter;
    ActionIcon* m_dropDown;
    QPoint m_lastTapDown;
};

// Shows `content` as a pop-up at `globalPos`, one at a time; it closes itself after 300 s.
// Answers the pop-up (closing it closes the menu).
QWidget* showRightMenu(UiInstance& instance, QWidget* content, QPoint globalPos);

} // namespace ui
