// Links and argument lists from outside: the first NUL-separated piece is read as a link, the
// whole input as an argument list; both must take anything, and a walk's id comes from its input.

#include "link_args.h"

#include "fuzz_input.h"

#include <redact.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = ui::nulSeparatedArgs(data, size);
    if (auto url = qel_common::url::parse(args.front())) {
        if (auto fromLink = ui::urlLinkToCmdArgs(*url)) {
            (void)ui::walkArgs(*fromLink);
        }
    }
    (void)ui::redactLink(args.front());
    const auto request = ui::walkArgs(args);
    if (request.kind && std::find(args.begin(), args.end(), request.id) == args.end()) {
        __builtin_trap();
    }
    return 0;
}
