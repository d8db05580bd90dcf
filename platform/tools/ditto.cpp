// Stand-in for the Mac's /usr/bin/ditto: `ditto SRC DST` copies SRC to DST recursively, keeping
// permission bits, modification times and symbolic links (copied as links, never followed).
// A folder SRC is merged into DST, which is made when missing (with its parents). Every call is
// recorded (standin_call.h); a failure prints "ditto: PATH: reason" and exits 1.

#include "standin_call.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies a tree by walking it depth first. main makes the parents of the target and calls
// copy_tree, which handles links and folders itself, hands regular files to copy_file and calls
// itself for each folder entry. Errors travel as a Failure thrown by fail and caught in main, so
// the first one ends the copy and what was already copied stays.
struct Failure
{
    std::string text;
};

// Takes the reason from errno, so it must run before another call can change it.
[[noreturn]] void fail(const std::string& path)
{
    throw Failure{path + ": " + std::strerror(errno)};
}

void copy_times(const std::string& path, const struct stat& from)
{
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void copy_file(const std::string& src, const std::string& dst, const struct stat& info)
{
    const int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        fail(src);
    }
    struct stat existing
    {};
    // Removing an old file or link first lets the O_EXCL open below succeed, and a link's target
    // is never written through. A folder is left alone and makes that open fail.
    if (::lstat(dst.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
        ::unlink(dst.c_str());
    }
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // close may overwrite errno, which fail still has to read.
        const int saved = errno;
        ::close(in);
        errno = saved;
        fail(dst);
    }
    char buffer[128 * 1024];
    for (;;) {
        const auto n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(src);
        }
        for (ssize_t done = 0; done < n;) {
            const auto written = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(dst);
            }
            done += written;
        }
    }
    ::fchmod(out, info.st_mode & 07777);
    // Set after the last write, which would otherwise move the modification time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out, times);
    ::close(in);
    // Some file systems report a write error only at close.
    if (::close(out) != 0) {
        fail(dst);
    }
}

void copy_tree(const std::string& src, const std::string& dst)
{
    struct stat info
    {};
    if (::lstat(src.c_str(), &info) != 0) {
        fail(src);
    }
    if (S_ISLNK(info.st_mode)) {
        // readlink adds no terminator, so the text is cut to the n bytes it returned.
        std::vector<char> target(static_cast<std::size_t>(info.st_size) + 1);
        const auto n = ::readlink(src.c_str(), target.data(), target.size());
        if (n < 0) {
            fail(src);
        }
        ::unlink(dst.c_str());
        if (::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), dst.c_str()) != 0) {
            fail(dst);
        }
        copy_times(dst, info);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        copy_file(src, dst, info);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTSUP;
        fail(src);
    }
    struct stat existing
    {};
    if (::lstat(dst.c_str(), &existing) != 0) {
        // The folder starts as 0700 so that it can be filled even when the source is read-only;
        // the real mode follows after the children.
        if (::mkdir(dst.c_str(), 0700) != 0) {
            fail(dst);
        }
    } else if (!S_ISDIR(existing.st_mode)) {
        errno = ENOTDIR;
        fail(dst);
    }
    DIR* folder = ::opendir(src.c_str());
    if (folder == nullptr) {
        fail(src);
    }
    // Names are collected and the folder closed before recursing, so deep trees don't hold one
    // open descriptor per level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    for (const auto& name : names) {
        copy_tree(src + "/" + name, dst + "/" + name);
    }
    ::chmod(dst.c_str(), info.st_mode & 07777);
    // Adding entries changes a folder's modification time, so this comes last.
    copy_times(dst, info);
}

} // namespace

int main(int argc, char** argv)
{
    if (!standin::start_call("ditto", argc, argv)) {
        return 1;
    }
    if (argc != 3) {
        std::fputs("usage: ditto src dst\n", stderr);
        return 1;
    }
    try {
        const std::string dst = argv[2];
        const auto parent = fs::path(dst).parent_path();
        // A parent that couldn't be made makes the copy itself fail, and that error is reported.
        std::error_code ignored;
        if (!parent.empty()) {
            fs::create_directories(parent, ignored);
        }
        copy_tree(argv[1], dst);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "ditto: %s\n", failure.text.c_str());
        return 1;
    }
    return 0;
}
