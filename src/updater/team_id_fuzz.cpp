// codesign's display output: a Team ID found in any bytes is one non-empty, trimmed line of
// valid UTF-8 that is not "not set".

#include "bundle_verifier.h"
#include "utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const auto team = libtarnwick::updater::team_identifier_from_display(output);
    if (!team) {
        return 0;
    }
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    if (team->empty() || *team == "not set" || team->find('\n') != std::string::npos || space(team->front()) ||
        space(team->back()) || !qel_common::utf8::is_valid(*team)) {
        std::abort();
    }
    return 0;
}
