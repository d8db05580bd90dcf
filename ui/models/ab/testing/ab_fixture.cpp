/*
 * Collects the first argument of each recorded wire_main_save_ab call, in call order, skipping
 * calls without arguments.
 */
#include "ab_fixture.h"

#include <control.h>

namespace ui::testing {

std::vector<std::string> AbFixture::savedCaches()
{
    std::vector<std::string> texts;
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_main_save_ab" && !call.arguments.empty()) {
            texts.push_back(call.arguments[0].bytes);
        }
    }
    return texts;
}

} // namespace ui::testing
