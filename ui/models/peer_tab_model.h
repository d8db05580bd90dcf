#pragma once

// The peer-list tabs of the main window. Here only what start-up and the peer search need: the
// tabs, the one shown, and whether the left Shift key is held, for multi-selection in the peer
// views.

#include <rx.h>

namespace ui {

// The tab numbers 0..4, also the stored options' values.
enum class PeerTabIndex
{
    recent,
    fav,
    lan,
    ab,
    group,
};

class PeerTabModel
{
public:
    void setShiftDown(bool down) { shiftDown.set(down); }

    Rx<bool> shiftDown{false};
    Rx<PeerTabIndex> currentTab{PeerTabIndex::recent};
};

} // namespace ui
