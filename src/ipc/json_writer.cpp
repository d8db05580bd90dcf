/*
 * Both entry points hand the message to `write_value` and differ in whose buffer receives the
 * text.
 */
#include "json_writer.h"

namespace libtarnwick::ipc {

std::string write_data_json(const Data& data)
{
    std::string out;
    out.reserve(128);
    write_value(out, data);
    return out;
}

void write_data_json_into(std::string& out, const Data& data)
{
    out.clear();
    write_value(out, data);
}

} // namespace libtarnwick::ipc
