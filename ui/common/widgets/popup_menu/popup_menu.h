#pragma once

// The program's own popup menu: a compact card of items in a frameless popup window, opened at
// the anchor's start edge with no screen margin, no transition and no flipping, its width
// following its content. Not a QMenu, which keeps a margin to the screen edge and flips at edges.
// Items carry no values: each entry acts through its own action, so every close completes
// showMenu with an empty result.

#include <task.h>
#include <ui_instance.h>

#include <QAbstractButton>
#include <QFrame>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ui {

// Items and dividers, handed to the menu that shows them.
using PopupMenuItems = std::vector<std::unique_ptr<QWidget>>;

// Closes the open menu that holds `from` with an empty result; false when `from` lies in no
// closable menu (the static body PopupMenu, say).
bool closeEnclosingMenu(QWidget* from);

// One item: its content in a button over the whole item area. An inner button that is enabled
// takes the click and decides about closing; a click on a disabled one falls through to the item,
// which runs onTap and closes the menu.
class PopupMenuItem : public QAbstractButton
{
    Q_OBJECT

public:
    // The height every item the program makes has.
    static constexpr int kDefaultHeight = 20;
    static constexpr QMargins kDefaultPadding{16, 0, 16, 0};

    struct Options
    {
        int height = kDefaultHeight;
        std::optional<QMargins> padding{};
        std::function<void()> onTap{};
    };

    PopupMenuItem(UiInstance& instance, QWidget* child, Options options);
    PopupMenuItem(UiInstance& instance, QWidget* child)
        : PopupMenuItem(instance, child, Options{})
    {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// A horizontal divider line in a box `height` high.
class PopupMenuDivider : public QWidget
{
    Q_OBJECT

public:
    PopupMenuDivider(UiInstance& instance, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The menu's card: the items in a vertical list with 8 px above and below and none at the sides,
// as wide as its widest item, in a scroll view; a card of the popup-menu theme. Owners that place
// a menu themselves show this body directly.
class PopupMenu : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kVerticalPadding = 8;
    static constexpr int kCornerRadius = 12;

    PopupMenu(UiInstance& instance, PopupMenuItems items, QWidget* parent = nullptr);

    // The laid-out size of each item, in order.
    std::vector<QSize> itemSizes() const;
    // The whole list's size, before any limit.
    QSize contentSize() const;
    // Takes the content's size within `limit`; the list scrolls when it is taller.
    void fitWithin(const QSize& limit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_list;
    std::vector<QPointer<QWidget>> m_items;
    QColor m_background;
    QColor m_outline;
};

// The open menu: a frameless popup window holding the card at its computed position, with the
// card's shadow around it. Closes on a click outside it, on Escape and when the window it was
// opened from deactivates; then it announces closed() once and deletes itself.
class PopupMenuWindow : public QWidget
{
    Q_OBJECT

public:
    PopupMenuWindow(UiInstance& instance, QWidget& context, PopupMenuItems items, std::optional<int> elevation);

    PopupMenu& menu() { return *m_menu; }
    // Places the card at the anchor (global coordinates) on the context's screen and shows it.
    void open(const QRect& anchor);
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();

    PopupMenu* m_menu;
    QPointer<QWidget> m_context;
    int m_shadow;
    bool m_finished = false;
};

// Opens the menu of `items` over `context`'s window at `anchor` (global coordinates); it is fully
// shown when this returns. The task completes with an empty value when the menu closes, whatever
// closed it. The elevation (8 and 4 in use; none takes the theme's, 3) sets the card's shadow.
Task<std::optional<std::string>> showMenu(UiInstance& instance, QWidget& context, PopupMenuItems items,
                                          const QRect& anchor, std::optional<int> elevation = std::nullopt);

// The theme's popup-menu text: the large label style at weight 500.
QFont popupMenuFont();

} // namespace ui
