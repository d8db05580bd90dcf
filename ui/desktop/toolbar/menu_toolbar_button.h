#pragma once

// The bar's "More" button: a toolbar button that opens a QMenu with popup(), never exec(). The
// menu is cleared and filled from its entries each time it is about to show; headers are
// disabled entries 32 high, choices checkable entries 48 high, dividers 16 high. A choice
// reports its value; a close without one reports a cancel, after the close has settled (Qt hides
// the menu before it announces the chosen entry).

#include "toolbar_button.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace ui {

struct SessionMenuEntry
{
    enum class Kind
    {
        header,
        choice,
        divider,
        // A plain entry 48 high with an icon (the system keys).
        action,
    };
    Kind kind = Kind::choice;
    std::string label;
    std::string value;
    bool checked = false;
    QString icon;
};

struct MenuToolbarButtonSpec
{
    ToolbarButtonSpec button;
    std::function<std::vector<SessionMenuEntry>()> menuItems;
    std::function<void()> onMenuOpened;
    std::function<void()> onMenuCanceled;
    std::function<void(const std::string&)> onMenuSelected;
    // Replaces the local menu when set.
    std::function<void()> onMore;
    // The headers' text colour.
    QColor headerColor;
};

class MenuToolbarButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 32;
    static constexpr int kChoiceHeight = 48;
    static constexpr int kDividerHeight = 16;

    MenuToolbarButton(MenuToolbarButtonSpec spec, QWidget* parent = nullptr);

    ToolbarButton& button() { return *m_button; }
    // Made at the first call.
    QMenu& menu();

private:
    void tap();
    void fill();

    MenuToolbarButtonSpec m_spec;
    ToolbarButton* m_button;
    QMenu* m_menu = nullptr;
    bool m_chosen = false;
};

} // namespace ui
