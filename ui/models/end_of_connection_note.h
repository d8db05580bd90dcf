#pragma once

// Whether a session owes an audit note as its connection ends: the rule the closing boxes, the
// relay hints, the toolbar's close and the tab close ask before they show the note dialog.

#include <memory>

namespace ui {

class FFI;

// False without a root. Otherwise true only when the local option "allow-ask-for-note" is on, the
// session has an audit server for "conn" and an audit id, no note was written yet and, when this
// side closes, closing now ends the connection. Every call is synchronous.
bool allowAskForNoteAtEndOfConnection(const std::shared_ptr<FFI>& root, bool closedByThisSide);

} // namespace ui
