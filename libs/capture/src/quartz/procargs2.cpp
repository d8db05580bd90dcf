/*
 * Walks the block from the 4-byte count over the path, its padding and the program name to the
 * next string, and gives none as soon as an expected end is missing.
 */
#include "procargs2.h"

#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace brelin::quartz {

std::optional<std::string> procargs2_first_argument(std::string_view block)
{
    std::int32_t argc = 0;
    if (block.size() < 5) {
        return std::nullopt;
    }
    // Copied out because the view's data need not be aligned for an int32.
    std::memcpy(&argc, block.data(), sizeof argc);
    // The count includes the program name, so 2 is the least that promises an argument; negative
    // counts fail here too.
    if (argc < 2) {
        return std::nullopt;
    }
    std::string_view rest = block.substr(sizeof argc);
    // The executable path, then NUL padding, then the program's own name.
    const auto path_end = rest.find('\0');
    if (path_end == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(path_end);
    const auto first = rest.find_first_not_of('\0');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(first);
    const auto program_end = rest.find('\0');
    if (program_end == std::string_view::npos) {
        return std::nullopt;
    }
    // This may leave rest empty; the search below then finds no NUL.
    rest.remove_prefix(program_end + 1);
    const auto argument_end = rest.find('\0');
    if (argument_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view argument = rest.substr(0, argument_end);
    if (!qel_common::utf8::is_valid(argument)) {
        return std::nullopt;
    }
    return std::string{argument};
}

} // namespace brelin::quartz
