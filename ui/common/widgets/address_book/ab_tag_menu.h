#pragma once

// The address-book tab's menus: the plain entries both share (`getEntry`), the tag header's menu
// with its three switches and the web console, and a tag chip's Rename, Change Color and Delete.
// Every entry closes the menu before its action starts; the actions start model work without
// waiting for it.

#include <menu_entries.h>
#include <ui_instance.h>

#include <QColor>
#include <QRect>

#include <memory>
#include <string>

class QWidget;

namespace ui {

// The colour dialog of "Change Color": the colour to store, `start` when cancelled.
class ColorPicker
{
public:
    virtual ~ColorPicker() = default;
    virtual QColor pick(QWidget* parent, QColor start) = 0;
};

// QColorDialog until a test sets another.
ColorPicker& colorPicker(UiInstance& instance);
void setColorPicker(UiInstance& instance, std::shared_ptr<ColorPicker> picker);

// Entries drawn in 0xFF2F628C, 20 high, dividers 3.
MenuConfig abMenuConfig();
// The translated key, closing the menu, then running `action`.
std::shared_ptr<MenuEntryButton> getEntry(UiInstance& instance, const std::string& key, std::function<void()> action);

// The switches of local options: "Sort tags", "Sync with recent sessions" and "Filter by
// intersection"; each closes the menu and is disabled while its option is fixed.
std::shared_ptr<MenuEntryBase> sortMenuItem(UiInstance& instance);
std::shared_ptr<MenuEntryBase> syncMenuItem(UiInstance& instance);
std::shared_ptr<MenuEntryBase> filterMenuItem(UiInstance& instance);
// "Y" when on; off is "N" in a custom client, else "" (the default).
std::string abOptionValue(UiInstance& instance, bool on);

// Opens the API server's address when it is an http or https one; otherwise does nothing.
Task<void> openAbWebConsole(UiInstance& instance);

// The tag header's entries for the current book.
MenuEntries abTagHeaderEntries(UiInstance& instance);
// A tag chip's Rename, Change Color and Delete.
MenuEntries abTagChipEntries(UiInstance& instance, const std::string& tag);

// Opens `entries` over `context` at `anchor` (global), elevation 8; returns once it is shown.
void showAbMenu(UiInstance& instance, QWidget& context, MenuEntries entries, QRect anchor);

} // namespace ui
