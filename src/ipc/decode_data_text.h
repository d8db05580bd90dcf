#pragma once

// Reads one IPC message from the text of one frame: the UTF-8 check, the envelope walk and the
// payload readers, then nothing but white space. Every refusal is a value; nothing of a refused
// message survives.

#include "data.h"
#include "reader_error.h"
#include "result.h"

#include <string_view>

namespace libtarnwick::ipc {

qel_common::Result<Data, ReaderError> decode_data_text(std::string_view text);

} // namespace libtarnwick::ipc
