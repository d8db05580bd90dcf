#pragma once

// Where the session bar of a remote-desktop tab lives and how long it is: pure functions of
// the view size, the remote size and the display count, in logical pixels.

#include <session_bar_placement.h>

#include <QSizeF>

#include <string>

namespace ui {

// "SessionBarPlacement." + the value's name.
std::string toString(SessionBarPlacement placement);

// `view` is the view's size before any bar inset; the remote size is the shown displays'
// rectangle in whole pixels.
SessionBarPlacement computeSessionBarPlacement(QSizeF view, int remoteWidth, int remoteHeight, int displayCount);

double sessionToolbarVerticalLength(int displayCount);
double sessionToolbarHorizontalLength(int displayCount);

// Whether a side sheet 360 wide, 16 from the right edge, keeps 16 clear of the right end of
// the bottom bar centred in a view `viewWidth` wide.
bool sideSheetClearsBottomToolbar(int displayCount, double viewWidth);

// The toolbar panel window: as wide as a vertical bar, as long as one.
QSizeF toolbarPanelSize(int displayCount);

} // namespace ui
