#pragma once

// The entry model of the program's popup menu: small objects a menu owner creates, each of which
// builds its item for a MenuConfig and decides itself whether a click closes the menu, so a menu
// can mix entries that close it with check boxes that keep it open. Entries are shared with the
// widgets built from them and live as long as their menu.

#include "popup_menu.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QColor>
#include <QFont>
#include <QMargins>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;

namespace ui {

// Drawing parameters handed to every entry's build.
struct MenuConfig
{
    int height = PopupMenuItem::kDefaultHeight;
    int dividerHeight = 3;
    // Empty: each item as wide as its content.
    std::optional<int> boxWidth{};
    QColor commonColor = QColor::fromRgba(0xFF2F628C);
};

struct MenuTextStyle
{
    QFont font;
    QColor color;
    bool operator==(const MenuTextStyle&) const = default;
};

// Named parameters of every entry.
struct MenuEntryOptions
{
    // A click closes the menu, then runs dismissCallback, then the entry's own action.
    bool dismissOnClicked = false;
    std::function<void()> dismissCallback{};
    // Empty counts as enabled; a button entry makes one at its first build.
    std::shared_ptr<Rx<bool>> enabled{};
    std::optional<QMargins> padding{};
};

class MenuEntryBase : public std::enable_shared_from_this<MenuEntryBase>
{
public:
    explicit MenuEntryBase(MenuEntryOptions options)
        : options(std::move(options))
    {}
    virtual ~MenuEntryBase() = default;

    // Exactly one item of the popup menu.
    virtual PopupMenuItems build(UiInstance& instance, const MenuConfig& config) = 0;

    // Size 14, weight 400, in the theme's large title colour; disabled in grey.
    static MenuTextStyle enabledStyle(UiInstance& instance);
    static MenuTextStyle disabledStyle(UiInstance& instance);

    bool isEnabled() const { return !options.enabled || options.enabled->get(); }

    MenuEntryOptions options;
};

using MenuEntries = std::vector<std::shared_ptr<MenuEntryBase>>;

// Every entry's item, in order: what showMenu and PopupMenu take.
PopupMenuItems buildMenuItems(UiInstance& instance, const MenuEntries& entries, const MenuConfig& config);

// An entry that runs an action.
class MenuEntryButton : public MenuEntryBase
{
public:
    using ChildBuilder = std::function<QWidget*(const MenuTextStyle&)>;

    MenuEntryButton(ChildBuilder childBuilder, std::function<void()> action, MenuEntryOptions options = {});

    PopupMenuItems build(UiInstance& instance, const MenuConfig& config) override;

    // What a click on the enabled entry does; `from` is the entry's widget.
    void click(QWidget* from);

    ChildBuilder childBuilder;
    std::function<void()> action;
};

// A plain-text label in the given style; the text is shown as it is, never as rich text.
MenuEntryButton::ChildBuilder menuText(const std::string& text);

// An on/off entry: its label, then a check box at the right.
class MenuEntrySwitchBase : public MenuEntryBase
{
public:
    MenuEntrySwitchBase(std::string text, MenuEntryOptions options);

    PopupMenuItems build(UiInstance& instance, const MenuConfig& config) override;

    // The state the check box shows.
    virtual Rx<bool>& curOption() = 0;
    // Applies a new state; an empty one (a box cleared to no state) is ignored.
    virtual Task<void> setOption(std::optional<bool> option) = 0;
    // Closes the menu when the entry closes it and it can be closed, then runs dismissCallback.
    void tryPop(QWidget* from);

    std::string text;
    // Made at the first build when none was given.
    std::shared_ptr<Rx<MenuTextStyle>> textStyle;
};

// A switch whose state the entry keeps: read at creation, written and read back on each change,
// so it always shows what the getter reports after the write.
class MenuEntrySwitch : public MenuEntrySwitchBase
{
public:
    using Getter = std::function<Task<bool>()>;
    using Setter = std::function<Task<void>(bool)>;

    // Starts the getter at once: the box shows false until its answer arrives.
    static std::shared_ptr<MenuEntrySwitch> create(UiInstance& instance, Getter getter, Setter setter, std::string text,
                                                   MenuEntryOptions options = {});

    Rx<bool>& curOption() override { return m_curOption; }
    Task<void> setOption(std::optional<bool> option) override;

    // Use create().
    MenuEntrySwitch(Getter getter, Setter setter, std::string text, MenuEntryOptions options);

private:
    Getter m_getter;
    Setter m_setter;
    Rx<bool> m_curOption{false};
};

// A switch whose state its owner keeps and shows as it changes.
class MenuEntrySwitchSync : public MenuEntrySwitchBase
{
public:
    using Setter = std::function<Task<void>(bool)>;

    MenuEntrySwitchSync(std::shared_ptr<Rx<bool>> curOption, Setter setter, std::string text,
                        MenuEntryOptions options = {});

    Rx<bool>& curOption() override { return *m_curOption; }
    Task<void> setOption(std::optional<bool> option) override;

private:
    std::shared_ptr<Rx<bool>> m_curOption;
    Setter m_setter;
};

class MenuEntryDivider : public MenuEntryBase
{
public:
    MenuEntryDivider()
        : MenuEntryBase({})
    {}
    PopupMenuItems build(UiInstance& instance, const MenuConfig& config) override;
};

} // namespace ui
