#pragma once

// The Add-Tag and Add-ID dialogs of the tag header's menu, shown by the window-wide root's dialog
// manager and acting on the book that is current when they submit.

#include <ui_instance.h>

namespace ui {

// "Add Tag": the text split into names; a name "Untagged" (or its translation) is refused with a
// red toast and the dialog stays; else the names are added without waiting and the dialog closes.
void abAddTag(UiInstance& instance);
// "Add ID": id, alias, password (outside the personal book), note and tags; opens nothing when
// the current book is full. The dialog awaits the addition and shows its error as it comes.
void addIdToCurrentAb(UiInstance& instance);

} // namespace ui
