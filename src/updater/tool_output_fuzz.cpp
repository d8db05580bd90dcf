// mktemp and PlistBuddy output as the staging steps read it: whatever the bytes, a value is
// valid UTF-8 without surrounding white space and never empty, and an error has its step's text.

#include "staging_tool_output.h"
#include "utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using libtarnwick::updater::ToolOutput;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void check(const qel_common::Result<std::string>& result, std::string_view error_prefix_a,
           std::string_view error_prefix_b)
{
    if (!result) {
        const auto& text = result.error().text;
        if (text.rfind(error_prefix_a, 0) != 0 && text.rfind(error_prefix_b, 0) != 0) {
            std::abort();
        }
        return;
    }
    const auto& value = *result;
    if (value.empty() || is_space(value.front()) || is_space(value.back()) || !qel_common::utf8::is_valid(value)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the exit status; the rest splits into standard output and error.
    const int wait_status = (data[0] & 3) << 8;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto split = rest.find('\0');
    const ToolOutput output{std::string(rest.substr(0, split)),
                            split == std::string_view::npos ? std::string() : std::string(rest.substr(split + 1)),
                            wait_status};
    check(libtarnwick::updater::staging_dir_from_mktemp(output),
          "[root-update] mktemp output error: ", "[root-update] Failed to create temp directory");
    check(libtarnwick::updater::mount_dir_from_mktemp(output), "Failed to create a private DMG mount directory",
          "Invalid DMG mount directory: ");
    const auto version = libtarnwick::updater::staged_version_from_output(output);
    check(version, "[root-update] failed to read staged bundle version: ", "[root-update] staged bundle version ");
    if (!version && !qel_common::utf8::is_valid(version.error().text)) {
        std::abort();
    }
    return 0;
}
