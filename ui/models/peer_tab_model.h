#pragma once

// The peer-list tabs of the main window. Here only what start-up needs: whether the left Shift
// key is held, for multi-selection in the peer views.

#include <rx.h>

namespace ui {

class PeerTabModel
{
public:
    void setShiftDown(bool down) { shiftDown.set(down); }

    Rx<bool> shiftDown{false};
};

} // namespace ui
