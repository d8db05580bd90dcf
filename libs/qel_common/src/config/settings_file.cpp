/*
 * Loads and stores the settings files so that a failure ends in a log line and not in an error for
 * the caller. A load reads the whole file, checks that it is UTF-8, skips a byte-order mark and
 * parses the TOML. A store writes a private temporary beside the target, flushes it, renames it
 * over the old file and then flushes the directory; that order keeps the old file whole until the
 * new one is complete.
 */
#include "settings_file.h"

#include "log.h"
#include "result.h"
#include "settings_paths.h"
#include "settings_temporaries.h"
#include "utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";
// EEXIST on every one of this many names means something keeps planting files: give up.
constexpr int kMaxTemporaryNames = 64;

std::string load_failure_line(const std::filesystem::path& path, std::string_view text)
{
    return "Failed to load config '" + path.string() + "': " + std::string(text);
}

// Reads from the current position to the end. The descriptor stays the caller's to close, on
// failure too.
Result<std::string> read_whole_file(int fd)
{
    struct stat status
    {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Sized from the file, plus one byte so that a file that grew shows at once.
    std::string text(regular && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4096, '\0');
    std::size_t used = 0;
    for (;;) {
        // A file of 100 bytes gets a buffer of 101, and one read returning 100 ends the loop. Had
        // it grown to 101 or more, the buffer would be full and double to 202.
        if (used == text.size()) {
            text.resize(text.size() * 2);
        }
        const std::size_t wanted = text.size() - used;
        const auto n = ::read(fd, text.data() + used, wanted);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return make_error(ErrorKind::InvalidData, "Failed to read configuration file");
        }
        used += static_cast<std::size_t>(n);
        // A short read of a regular file is its end; other files end with a read of nothing.
        if (n == 0 || (regular && static_cast<std::size_t>(n) < wanted)) {
            // Drops the zero bytes with which the buffer was filled.
            text.resize(used);
            return text;
        }
    }
}

// A write may take only part of the text, so the loop goes on with the rest. A write of nothing
// counts as failure, or the loop could spin for ever.
bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const auto n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Result<void> write_settings_file(const std::filesystem::path& path, const TomlTable& document)
{
    const auto parent = path.parent_path();
    // A bare file name has no parent to hold the temporary, and a root has no name to rename to.
    if (path.empty() || parent.empty() || !path.has_relative_path()) {
        return make_error(ErrorKind::InvalidInput,
                          "Bad configuration directory: " + path.string() + " is a root or prefix");
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        return make_error(ErrorKind::Other, "Failed to create directory");
    }
    // Rendered before a file is opened, so a failure here leaves no temporary behind.
    const std::string text = emit_toml(document);

    std::int64_t last_stamp = 0;
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 1; attempt <= kMaxTemporaryNames && fd < 0; ++attempt) {
        temporary = parent / settings_temporary_name(last_stamp, attempt);
        // O_EXCL refuses a name that exists, even as a dangling link, so a planted file is never
        // written through. Only EEXIST is worth another name.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return make_error(ErrorKind::Other, "Failed to open configuration file");
        }
    }
    if (fd < 0) {
        return make_error(ErrorKind::Other, "Failed to open configuration file");
    }
    // Serves every failure between creating the temporary and renaming it. An fd of -1 means that
    // it is already closed.
    const auto fail = [&](const char* message) -> Result<void> {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return make_error(ErrorKind::Other, message);
    };
    // The umask can take bits from the mode given to open: 0277 turns 0600 into 0400. fchmod does
    // not apply the mask.
    if (::fchmod(fd, 0600) != 0) {
        return fail("Failed to set configuration file permissions");
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        return fail("Failed to write configuration file");
    }
    const int closing = fd;
    // Cleared before the close, so that fail does not close the same number twice; another thread
    // may have been given it by then.
    fd = -1;
    if (::close(closing) != 0) {
        return fail("Failed to write configuration file");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("Failed to write configuration file");
    }
    // The rename itself reaches the disk only with the directory.
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is in place by now. An error from here on says only that the rename may not
    // survive a crash.
    if (dir < 0) {
        return make_error(ErrorKind::Other, "Failed to write configuration file");
    }
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    if (!synced) {
        return make_error(ErrorKind::Other, "Failed to write configuration file");
    }
    return {};
}

} // namespace

std::optional<toml::table> read_settings_document(std::string_view suffix)
{
    const auto path = config_file_path(suffix);
    remove_leftover_temporaries_once(path.parent_path());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is the normal state before the first store, so it is not logged.
        if (errno != ENOENT) {
            log::error(kTarget, load_failure_line(path, "Failed to load configuration file"));
        }
        return std::nullopt;
    }
    auto text = read_whole_file(fd);
    ::close(fd);
    // Checked before parsing, so bad bytes are reported as a read failure and not as bad TOML.
    if (!text || !utf8::is_valid(*text)) {
        log::error(kTarget, load_failure_line(path, "Failed to read configuration file"));
        return std::nullopt;
    }
    // A view into text, which has to stay alive until the parse is done.
    std::string_view body = *text;
    if (body.starts_with("\xEF\xBB\xBF")) {
        body.remove_prefix(3);
    }
    try {
        return toml::parse(body);
    } catch (const toml::parse_error&) {
        log::error(kTarget, load_failure_line(path, "Bad TOML data"));
        return std::nullopt;
    }
}

// Used when the syntax was good but the reader refused the content; the log line is the same as
// for a syntax error.
void log_rejected_settings(std::string_view suffix)
{
    log::error(kTarget, load_failure_line(config_file_path(suffix), "Bad TOML data"));
}

void store_settings_file(std::string_view suffix, const TomlTable& document)
{
    const auto path = config_file_path(suffix);
    auto stored = write_settings_file(path, document);
    if (!stored) {
        log::error(kTarget, "Failed to store " + std::string(suffix) + " config: " + stored.error().text);
    }
}

} // namespace qel_common::config
