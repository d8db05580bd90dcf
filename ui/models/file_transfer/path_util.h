#pragma once

// The path rules of both computers of a session: POSIX (slash separator and root) and Windows
// (backslash or slash separators, drive and share roots such as C:\ and \\host\share\), as
// Python's pure paths apply them: a path is its anchor and its parts, "." and empty parts drop
// out, ".." stays.

#include <optional>
#include <string>
#include <vector>

namespace ui::ft {

class PathUtil
{
public:
    PathUtil() = delete;

    static std::string join(const std::string& a, const std::string& b, bool isWindows);
    // The anchor (such as "/" or "C:\") first, when there is one, then every part.
    static std::vector<std::string> split(const std::string& path, bool isWindows);
    // The parent; the anchor's parent is the anchor itself, a single relative part's is ".".
    static std::string dirname(const std::string& path, bool isWindows);
    // `path` relative to `root`; none when root is no prefix of path.
    static std::optional<std::string> relative(const std::string& path, const std::string& root, bool isWindows);
    // Whole-name test: not empty; by Windows rules none of < > : " / \ | ? *, by POSIX rules no
    // slash and no NUL.
    static bool validName(const std::string& name, bool isWindows);
    // mainPath relative to mainRoot by the main side's rules, its parts joined one by one onto
    // otherRoot by the other side's; none when mainPath is not below mainRoot.
    static std::optional<std::string> getOtherSidePath(const std::string& mainRoot, const std::string& mainPath,
                                                       bool isMainWindows, const std::string& otherRoot,
                                                       bool isOtherWindows);
};

} // namespace ui::ft
