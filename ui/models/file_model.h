#pragma once

// The file transfer of a session. Only its place on the session root here; the transfer models
// (ui/models/file_transfer/) take it over.

#include <memory>

namespace ui {

class FFI;

class FileModel
{
public:
    std::weak_ptr<FFI> parent;
};

} // namespace ui
