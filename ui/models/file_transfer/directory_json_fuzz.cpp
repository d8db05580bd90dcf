// Any text as a listing: the strict reader, then the path join of both rules and every sort, in
// both directions; no crash, and a sort keeps every entry.

#include "directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto listing = ui::ft::FileDirectory::fromJsonText(text);
    if (!listing) {
        return 0;
    }
    for (bool isWindows : {false, true}) {
        auto copy = *listing;
        copy.format(isWindows);
        for (auto by : {ui::ft::SortBy::name, ui::ft::SortBy::type, ui::ft::SortBy::modified, ui::ft::SortBy::size}) {
            for (bool ascending : {true, false}) {
                if (ui::ft::sortEntries(copy.entries, by, ascending).size() != copy.entries.size()) {
                    std::abort();
                }
            }
        }
        for (const auto& entry : copy.entries) {
            (void)entry->lastModified();
        }
    }
    return 0;
}
