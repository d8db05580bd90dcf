#pragma once

// The remote toolbar's two button kinds: the plain icon button and the icon button that opens a
// cascading QMenu. Both are `width` x 32 with margins 2 and 6, an icon on a radius-8 background,
// and the translated tooltip.

#include "toolbar_menu_entries.h"

#include <ui_instance.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace ui {

struct ToolbarIcon
{
    // Asset path of an SVG, drawn white at 32 x 32; used when `icon` is null.
    QString svg{};
    QIcon icon{};
};

// The icon as the toolbar draws it: `icon` when given, else the SVG in white.
QPixmap toolbarIconPixmap(const ToolbarIcon& icon);

class ToolbarIconButtonBase : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 32;
    static constexpr int kHeight = 32;

    bool hover() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    ToolbarIconButtonBase(UiInstance& instance, const ToolbarIcon& icon, const std::string& tooltip, int width,
                          int horizontalMargin, int verticalMargin, QWidget* parent);
    void setColors(QColor color, QColor hoverColor);
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    UiInstance& m_instance;

private:
    void translateTooltip();

    std::string m_tooltip;
    QPixmap m_icon;
    QColor m_color;
    QColor m_hoverColor;
    int m_width;
    int m_horizontalMargin;
    int m_verticalMargin;
    bool m_hover = false;
};

class IconMenuButton : public ToolbarIconButtonBase
{
    Q_OBJECT

public:
    struct Options
    {
        ToolbarIcon icon{};
        // Translation key.
        std::string tooltip{};
        QColor color{};
        QColor hoverColor{};
        std::function<void()> onPressed{};
        int horizontalMargin = 2;
        int verticalMargin = 6;
        int width = kDefaultWidth;
    };

    IconMenuButton(UiInstance& instance, Options options, QWidget* parent = nullptr);
};

class IconSubmenuButton : public ToolbarIconButtonBase
{
    Q_OBJECT

public:
    // Takes the function that asks for a rebuild, and answers the menu's entries.
    using ChildrenGetter = std::function<ToolbarMenuChildren(std::function<void()> rebuild)>;

    struct Options
    {
        ToolbarIcon icon{};
        std::string tooltip{};
        // The opened menu's sheet; empty takes ToolbarTheme::defaultMenuStyle.
        QString menuStyle{};
        int width = kDefaultWidth;
    };

    IconSubmenuButton(UiInstance& instance, FFI& ffi, ChildrenGetter menuChildrenGetter, Options options,
                      QWidget* parent = nullptr);

    QMenu& menu() { return *m_menu; }
    // Opens the menu under the button: popup(), never exec().
    void openMenu();

private:
    void rebuild();

    FFI& m_ffi;
    ChildrenGetter m_menuChildrenGetter;
    QMenu* m_menu;
};

} // namespace ui
