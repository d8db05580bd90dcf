#pragma once

// The small models a session root owns beside the big ones. Empty until the connection-quality,
// recording and elevation work fills them.

#include <memory>

namespace ui {

class FFI;

class QualityMonitorModel
{
public:
    std::weak_ptr<FFI> parent;
};

class RecordingModel
{
public:
    std::weak_ptr<FFI> parent;
    bool start = false;
};

class ElevationModel
{
public:
    bool showRequestMenu = false;
    bool showElevated = false;
};

} // namespace ui
