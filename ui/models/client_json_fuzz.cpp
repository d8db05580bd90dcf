// Any text as a client record: a record that decodes writes JSON that decodes to the same record.

#include "client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Json = ui::Client::Json;
    const auto json =
        Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data + size), nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    try {
        const ui::Client client = ui::Client::fromJson(json);
        const Json written = client.toJson();
        if (ui::Client::fromJson(Json::parse(written.dump())).toJson() != written) {
            std::abort();
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
