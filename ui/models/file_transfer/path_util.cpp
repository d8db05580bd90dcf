/*
 * Splits, joins and compares paths as plain text, by Windows or POSIX rules, without touching the
 * file system. Each path is parsed into drive, root and names, worked on in that form and put
 * together again, so repeated separators and "." items vanish from formatted results, while ".."
 * stays as an ordinary name. The rules are chosen per call because the two sides of a transfer can
 * run different systems. getOtherSidePath relies on this: it takes a path apart by one side's
 * rules and rebuilds it by the other's.
 */
#include "path_util.h"

#include <algorithm>

namespace ui::ft {

namespace {

// When drive or root is set, parts[0] is the two joined, and code below skips it with begin() + 1.
// "C:\a" gives "C:", "\" and the parts "C:\" and "a"; "C:a" has no root and gives the parts "C:"
// and "a".
struct Parsed
{
    std::string drive;
    std::string root;
    // The anchor (drive + root) first when there is one, then the names.
    std::vector<std::string> parts;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds ASCII letters only and leaves other bytes alone, so names that differ in the case of a
// non-ASCII letter count as different.
std::string lowerAscii(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Drive, root and the rest of one path text with its separators already made `sep`.
void splitRoot(const std::string& part, bool isWindows, std::string& drive, std::string& root, std::string& rest)
{
    drive.clear();
    root.clear();
    if (!isWindows) {
        std::size_t slashes = 0;
        while (slashes < part.size() && part[slashes] == '/') {
            ++slashes;
        }
        // Exactly two leading slashes are a root of their own by POSIX.
        root = slashes == 0 ? "" : (slashes == 2 ? "//" : "/");
        rest = part.substr(slashes);
        return;
    }
    const char sep = '\\';
    std::size_t at = 0;
    // Three or more leading separators are no share; they collapse into a single root further
    // down.
    if (part.size() >= 2 && part[0] == sep && part[1] == sep && (part.size() < 3 || part[2] != sep)) {
        // A share: \\host\share, then its root.
        const auto index = part.find(sep, 2);
        if (index != std::string::npos) {
            auto index2 = part.find(sep, index + 1);
            // An empty share name, as in "\\host\\x", is no share either. For "\\host\share\dir"
            // the drive becomes "\\host\share" and the rest "dir". The root is set even when
            // nothing follows the share.
            if (index2 != index + 1) {
                if (index2 == std::string::npos) {
                    index2 = part.size();
                }
                drive = part.substr(0, index2);
                root = std::string(1, sep);
                rest = index2 + 1 <= part.size() ? part.substr(std::min(index2 + 1, part.size())) : "";
                return;
            }
        }
    }
    if (part.size() >= 2 && part[1] == ':' && isLetter(part[0])) {
        drive = part.substr(0, 2);
        at = 2;
    }
    // Without a separator here the root stays empty: "C:a" is relative to the drive's current
    // directory, "C:\a" is not.
    if (at < part.size() && part[at] == sep) {
        root = std::string(1, sep);
        while (at < part.size() && part[at] == sep) {
            ++at;
        }
    }
    rest = part.substr(at);
}

Parsed parse(const std::string& text, bool isWindows)
{
    std::string part = text;
    const char sep = isWindows ? '\\' : '/';
    // On Windows both separators count, so "C:/a" parses like "C:\a". On POSIX a backslash remains
    // part of the name.
    if (isWindows) {
        std::replace(part.begin(), part.end(), '/', '\\');
    }
    Parsed out;
    std::string rest;
    splitRoot(part, isWindows, out.drive, out.root, rest);
    if (!out.drive.empty() || !out.root.empty()) {
        out.parts.push_back(out.drive + out.root);
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto end = rest.find(sep, start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        auto name = rest.substr(start, end - start);
        if (!name.empty() && name != ".") {
            out.parts.push_back(std::move(name));
        }
        start = end + 1;
    }
    return out;
}

std::string format(const std::string& drive, const std::string& root, const std::vector<std::string>& parts,
                   bool isWindows)
{
    const char sep = isWindows ? '\\' : '/';
    std::string out;
    std::size_t first = 0;
    // parts[0] already holds the anchor, so output resumes at index 1, and no separator follows
    // the anchor: "C:\" and "a" give "C:\a".
    if (!drive.empty() || !root.empty()) {
        out = drive + root;
        first = 1;
    }
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (i > first) {
            out += sep;
        }
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string format(const Parsed& p, bool isWindows)
{
    return format(p.drive, p.root, p.parts, isWindows);
}

Parsed joinParsed(const Parsed& a, const Parsed& b, bool isWindows)
{
    const auto fold = [isWindows](const std::string& s) { return isWindows ? lowerAscii(s) : s; };
    // A rooted second path replaces the first, but a root without a drive keeps the first one's
    // drive: "C:\a" joined with "\b" is "C:\b".
    if (!b.root.empty()) {
        if (b.drive.empty() && !a.drive.empty()) {
            Parsed out{a.drive, b.root, {a.drive + b.root}};
            out.parts.insert(out.parts.end(), b.parts.begin() + 1, b.parts.end());
            return out;
        }
        return b;
    }
    if (!b.drive.empty()) {
        // On the same drive, ignoring case, a rootless second path continues the first: "C:\x" and
        // "c:y" give "C:\x\y". On another drive it replaces the first.
        if (fold(b.drive) == fold(a.drive)) {
            Parsed out = a;
            out.parts.insert(out.parts.end(), b.parts.begin() + 1, b.parts.end());
            return out;
        }
        return b;
    }
    Parsed out = a;
    out.parts.insert(out.parts.end(), b.parts.begin(), b.parts.end());
    return out;
}

// The parts with drive and root as separate items, as a relative path is matched on them.
std::vector<std::string> absoluteParts(const Parsed& p)
{
    // A lone drive stays one item, so "C:" can match the start of "C:\a", which becomes "C:", "\",
    // "a". On POSIX "/a" becomes "", "/", "a" and never matches a relative "a".
    if (p.root.empty()) {
        return p.parts;
    }
    std::vector<std::string> out{p.drive, p.root};
    out.insert(out.end(), p.parts.begin() + 1, p.parts.end());
    return out;
}

} // namespace

std::string PathUtil::join(const std::string& a, const std::string& b, bool isWindows)
{
    return format(joinParsed(parse(a, isWindows), parse(b, isWindows), isWindows), isWindows);
}

std::vector<std::string> PathUtil::split(const std::string& path, bool isWindows)
{
    return parse(path, isWindows).parts;
}

std::string PathUtil::dirname(const std::string& path, bool isWindows)
{
    auto p = parse(path, isWindows);
    // A bare anchor is its own parent, so "/" stays "/". A single relative name loses its only
    // part below and gives ".".
    if (p.parts.size() == 1 && (!p.drive.empty() || !p.root.empty())) {
        return format(p, isWindows);
    }
    if (!p.parts.empty()) {
        p.parts.pop_back();
    }
    return format(p, isWindows);
}

std::optional<std::string> PathUtil::relative(const std::string& path, const std::string& root, bool isWindows)
{
    const auto self = parse(path, isWindows);
    const auto to = parse(root, isWindows);
    const auto selfParts = absoluteParts(self);
    const auto toParts = absoluteParts(to);
    const auto n = toParts.size();
    if (n == 0) {
        // An empty or "." root contains relative paths only.
        if (!self.root.empty() || !self.drive.empty()) {
            return std::nullopt;
        }
    } else {
        if (selfParts.size() < n) {
            return std::nullopt;
        }
        // Whole items are compared, so "/ab" is not taken to lie under "/a".
        for (std::size_t i = 0; i < n; ++i) {
            const bool same =
                isWindows ? lowerAscii(selfParts[i]) == lowerAscii(toParts[i]) : selfParts[i] == toParts[i];
            if (!same) {
                return std::nullopt;
            }
        }
    }
    std::vector<std::string> rest(selfParts.begin() + std::ptrdiff_t(n), selfParts.end());
    // With one matched item the root had no root part of its own, so the path's own root is still
    // among the remaining items and is passed as their anchor: "C:\a" relative to "C:" is "\a".
    // Equal paths leave nothing and give ".".
    return format("", n == 1 ? self.root : "", rest, isWindows);
}

bool PathUtil::validName(const std::string& name, bool isWindows)
{
    if (name.empty()) {
        return false;
    }
    if (isWindows) {
        return name.find_first_of("<>:\"/\\|?*") == std::string::npos;
    }
    // A std::string can hold a zero byte, but a POSIX path ends at one, so it is refused along
    // with the separator.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> PathUtil::getOtherSidePath(const std::string& mainRoot, const std::string& mainPath,
                                                      bool isMainWindows, const std::string& otherRoot,
                                                      bool isOtherWindows)
{
    const auto rel = relative(mainPath, mainRoot, isMainWindows);
    if (!rel) {
        return std::nullopt;
    }
    auto out = otherRoot;
    // From "C:\a\b\c" under "C:\a", the names "b" and "c" are joined to "/r" as "/r/b/c". If
    // mainPath equals mainRoot, "." splits into no parts and otherRoot is returned exactly as
    // given.
    for (const auto& part : split(*rel, isMainWindows)) {
        out = join(out, part, isOtherWindows);
    }
    return out;
}

} // namespace ui::ft
