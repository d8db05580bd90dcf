#pragma once

// Pieces the settings and address-book dialogs share: their titles, selectable texts, the
// linear progress bar and glyph buttons.

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <text_helpers.h>
#include <ui_instance.h>

#include <QColor>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <string>

namespace ui {

// The translation of `key` as a QString.
// A widget whose vertical layout, without margins or spacing, is handed back in `layout`.
QWidget* column(QVBoxLayout*& layout);
// A translated dialog title in the title style.
QLabel* dialogTitle(UiInstance& instance, const std::string& key);
// The glyph in `colour`, then the translated title 10 to its right, centred.
QWidget* glyphTitle(UiInstance& instance, char32_t glyph, QColor colour, const std::string& key);
// Plain text the user can select, at `pixelSize`.
QLabel* selectableText(const QString& text, int pixelSize);
// A running linear progress bar, shown only while `visible`.
QProgressBar* linearProgress(bool visible);
// From the next task on, the dialog holding `inside` grows with its content (up to the frame's
// limit), so that a line shown later, an error say, makes it taller instead of scrolling it.
void fitDialogToContent(UiInstance& instance, QWidget* inside);
// The frame of most of these dialogs: `content` 500 wide, growing with it, then "Cancel" (also
// Escape) and `primary`. The caller adds the title and what Enter does.
AlertDialogSpec cancelAndPrimary(UiInstance& instance, DialogContext<bool>& context, QWidget* content,
                                 QWidget* primary);
// A flat button drawing the glyph, with the translated tool tip.
QToolButton* glyphButton(UiInstance& instance, char32_t glyph, const std::string& toolTip,
                         std::function<void()> onPressed);

} // namespace ui
