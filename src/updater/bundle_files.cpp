#include "bundle_files.h"

#include "system_error.h"
#include "utf8.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace libtarnwick::updater {
namespace {

using qel_common::ErrorKind;
using qel_common::make_error;

constexpr std::string_view kFrameworkSuffix = ".framework";

struct Pending
{
    std::string path;
    // The enclosing framework, shared by its entries; null outside any.
    std::shared_ptr<const std::string> framework_root;
    // Named "*.framework": a folder of that name is the framework root of what it holds. A link
    // of that name is not its own root: it would count as inside whatever it points to.
    bool framework_name = false;
    // Read with the listing of its folder (relative to it, no link followed); the first entry
    // has none yet.
    bool have_status = false;
    int status_errno = 0;
    mode_t mode = 0;
    off_t size = 0;
};

struct Listed
{
    std::string name;
    int status_errno;
    mode_t mode;
    off_t size;
};

qel_common::Result<std::string> canonical(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return qel_common::last_errno_error();
    }
    return std::string(resolved.get());
}

bool inside(const std::string& path, const std::string& root)
{
    if (root == "/") {
        return true;
    }
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

qel_common::Result<void> check_link(const std::string& path, std::size_t link_size, const std::string& framework_root)
{
    std::string target(link_size + 1, '\0');
    const auto n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
        return qel_common::last_errno_error();
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target.front() != '/') {
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
        // A relative path without a folder part has its link in the current folder.
        target = (slash == std::string::npos ? std::string(".") : parent) + "/" + target;
    }
    auto resolved_target = canonical(target);
    if (!resolved_target) {
        return resolved_target.error();
    }
    auto resolved_root = canonical(framework_root);
    if (!resolved_root) {
        return resolved_root.error();
    }
    if (!inside(*resolved_target, *resolved_root)) {
        return make_error(ErrorKind::InvalidData, "[root-update] symlink in update bundle: " + path);
    }
    return {};
}

bool names_framework(std::string_view name)
{
    return name.size() >= kFrameworkSuffix.size() &&
           name.substr(name.size() - kFrameworkSuffix.size()) == kFrameworkSuffix && qel_common::utf8::is_valid(name);
}

} // namespace

// Depth first with a stack of its own, in the order a recursive walk visits entries, so that a
// deeply nested image cannot exhaust the updater thread's stack.
qel_common::Result<void> check_update_bundle_files(const std::filesystem::path& path,
                                                   const std::optional<std::filesystem::path>& framework_root)
{
    std::vector<Pending> pending;
    pending.push_back({path.string(),
                       framework_root ? std::make_shared<const std::string>(framework_root->string()) : nullptr,
                       false});
    std::vector<Listed> listed;
    while (!pending.empty()) {
        Pending entry = std::move(pending.back());
        pending.pop_back();
        if (!entry.have_status) {
            struct stat info
            {};
            entry.status_errno = ::lstat(entry.path.c_str(), &info) == 0 ? 0 : errno;
            entry.mode = info.st_mode;
            entry.size = info.st_size;
        }
        if (entry.status_errno != 0) {
            return qel_common::errno_error(entry.status_errno);
        }
        if (S_ISREG(entry.mode)) {
            continue;
        }
        if (S_ISLNK(entry.mode)) {
            if (!entry.framework_root) {
                return make_error(ErrorKind::InvalidData, "[root-update] symlink outside framework: " + entry.path);
            }
            if (auto checked = check_link(entry.path, static_cast<std::size_t>(entry.size), *entry.framework_root);
                !checked) {
                return checked.error();
            }
            continue;
        }
        if (!S_ISDIR(entry.mode)) {
            return make_error(ErrorKind::InvalidData, "[root-update] unsupported file in update bundle: " + entry.path);
        }
        DIR* dir = ::opendir(entry.path.c_str());
        if (dir == nullptr) {
            return qel_common::last_errno_error();
        }
        listed.clear();
        errno = 0;
        while (const dirent* child = ::readdir(dir)) {
            const std::string_view name = child->d_name;
            if (name != "." && name != "..") {
                struct stat info
                {};
                const int failed = ::fstatat(::dirfd(dir), child->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
                listed.push_back({std::string(name), failed, info.st_mode, info.st_size});
            }
            errno = 0;
        }
        const int read_error = errno;
        ::closedir(dir);
        if (read_error != 0) {
            return qel_common::errno_error(read_error);
        }
        const auto children_root =
            entry.framework_name ? std::make_shared<const std::string>(entry.path) : entry.framework_root;
        // Pushed in reverse, so the first entry listed is checked first. A regular file read
        // without error passes as it is.
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
            if (it->status_errno == 0 && S_ISREG(it->mode)) {
                continue;
            }
            pending.push_back({entry.path + "/" + it->name, children_root, names_framework(it->name), true,
                               it->status_errno, it->mode, it->size});
        }
    }
    return {};
}

} // namespace libtarnwick::updater
