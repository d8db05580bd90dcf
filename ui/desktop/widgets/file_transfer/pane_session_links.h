#pragma once

// What a pane of a session reads outside its controller: the platform of its side and the
// double-click interval from the core, the peer's version from the session, and the program's
// popup menu.

#include "file_manager_view.h"

#include <file_model.h>

namespace ui::ft {

FileManagerView::Links sessionPaneLinks(UiInstance& instance, FileModel& model, FileController& controller,
                                        QWidget& menuContext);

} // namespace ui::ft
