#include "json_writer.h"

namespace libtarnwick::ipc {

std::string write_data_json(const Data& data)
{
    std::string out;
    out.reserve(128);
    write_value(out, data);
    return out;
}

} // namespace libtarnwick::ipc
