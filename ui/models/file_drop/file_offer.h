#pragma once

// The peer's offer of files (the file_offer event's list) and where each offered file is saved:
// only names that stay inside the target folder are kept, and each target is a name not yet
// taken on disk or by the same offer.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct OfferedFile
{
    std::string name;
    // The file's path on the peer.
    std::string path;
    bool isDir = false;
    std::int64_t size = 0;
};

// The kept elements of the offer: JSON objects whose name is not empty, ".", ".." and holds no
// "/", "\" or NUL. Text that is not a JSON list keeps nothing. A missing, negative or non-finite
// size is 0; a fractional one is truncated.
std::vector<OfferedFile> decodeFileOffer(std::string_view files);

// The first of dir/name, dir/base (2)ext, dir/base (3)ext, … that is not in `taken` and names
// nothing on disk (a link counts, dangling or not); it is added to `taken`. None when the file
// system cannot tell.
std::optional<std::string> uniqueTarget(const std::string& dir, const std::string& name, std::set<std::string>& taken);

// The Downloads folder: the system's, else HOME, USERPROFILE or "." joined with "Downloads".
std::string downloadsFolder();

} // namespace ui
