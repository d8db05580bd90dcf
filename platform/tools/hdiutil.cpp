// Stand-in for the Mac's /usr/bin/hdiutil over our disk-image format: a POSIX tar archive of the
// volume root (such as "Varno.app/...") under the image's name.
//
//   attach -nobrowse -mountpoint M IMAGE   extracts IMAGE into M: no owners are applied,
//                                          set-id bits are dropped, links are kept as they are;
//                                          an absolute or ".." member refuses the whole image
//   detach M [-force]                      empties M (M itself stays, as an unmounted mount point)
//
// Every call is recorded (standin_call.h). Failures print "hdiutil: attach failed - ..." (or
// detach) on stderr and exit 1.

#include "standin_call.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Unpacks a tar stream into a mount folder and later empties that folder again. main picks attach
// or detach by the first argument; attach opens the image and the folder and hands both to
// Extractor, whose run reads one header after another and passes each real member to extract. Its
// methods share the stream position, so whoever handles a member must consume its data and padding
// exactly, or the next header is read from the wrong place. Members are placed relative to folder
// descriptors opened from the mount point. Errors are thrown as Failure and printed by attach.
constexpr std::size_t kBlock = 512;

struct Failure
{
    std::string text;
};

// Reads errno, so it has to be called right after the failing call.
std::string errno_text(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A file descriptor closed with its scope.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {}
    // The source is left at -1 so that only one of the two objects closes the descriptor.
    Fd(Fd&& other) noexcept
        : fd_(other.fd_)
    {
        other.fd_ = -1;
    }
    Fd& operator=(Fd&& other) noexcept
    {
        // The old descriptor moves into the temporary and is closed when that dies; open_parent
        // relies on this to drop each folder as it steps down.
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads a numeric header field. In the octal form spaces are skipped and a NUL ends the number, so
// "0000644" gives 6*64 + 4*8 + 4 = 420 and an empty field gives 0. The widest field read here has
// 12 digits, or 36 bits, which fits the result.
std::uint64_t parse_number(const char* field, std::size_t size)
{
    // GNU's base-256 form for values that do not fit the octal field.
    if ((static_cast<unsigned char>(field[0]) & 0x80) != 0) {
        // The top bit is only the marker; the rest is a big-endian number. A field ending in the
        // bytes 01 00, with zeros between the marker and them, gives 1, then 1 << 8 = 256.
        std::uint64_t value = static_cast<unsigned char>(field[0]) & 0x7f;
        for (std::size_t i = 1; i < size; ++i) {
            value = (value << 8) | static_cast<unsigned char>(field[i]);
        }
        return value;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
        if (field[i] == ' ') {
            continue;
        }
        if (field[i] < '0' || field[i] > '7') {
            throw Failure{"not a recognized disk image"};
        }
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    return value;
}

// A text that fills its whole field has no terminator, so the length is bounded by the field size.
std::string field_text(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

// "a/./b/" → {"a", "b"}; an absolute name or a ".." component refuses the image.
std::vector<std::string> member_components(const std::string& name)
{
    if (!name.empty() && name.front() == '/') {
        throw Failure{"absolute member name in image: " + name};
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size after a trailing slash; that last part is empty and dropped. A name
    // such as "./" therefore gives an empty list, which callers must check before using back().
    while (start <= name.size()) {
        const auto slash = name.find('/', start);
        const auto part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            throw Failure{"member name leaves the volume: " + name};
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Opens the parent folder of a member below the mount point, never following a link, making
// missing folders on the way.
Fd open_parent(int mount_fd, const std::vector<std::string>& parts)
{
    // Works on a duplicate, because current is closed at each step while mount_fd must stay open
    // for the next member.
    Fd current(::fcntl(mount_fd, F_DUPFD_CLOEXEC, 0));
    // The last part is left to the caller: for {"a", "b", "c"} this opens a, then b inside it, and
    // returns b. With a single part the result is the mount point itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Opening one component at a time with O_NOFOLLOW makes a link left by an earlier member
        // fail here instead of leading out of the mount point. A whole path in one call would
        // check only its last component.
        int next = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
                throw Failure{errno_text(parts[i])};
            }
            next = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            throw Failure{errno_text(parts[i])};
        }
        current = Fd(next);
    }
    return current;
}

// Clears the member's place unless it is a folder that a folder member may keep.
void clear_place(int parent, const std::string& name, bool keep_folder)
{
    struct stat info
    {};
    // An unreadable place counts as vacant; the creating call that follows reports the error if
    // there is one.
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    // A folder is never deleted to make room: a folder member reuses it and other kinds are
    // refused. Anything else in the place is unlinked, even for a folder member.
    if (S_ISDIR(info.st_mode)) {
        if (keep_folder) {
            return;
        }
        throw Failure{"member replaces a folder: " + name};
    }
    if (::unlinkat(parent, name.c_str(), 0) != 0) {
        throw Failure{errno_text(name)};
    }
}

// Mode and time of an extracted folder, held back until all members are in place. parts is never
// empty, since extract returns earlier for the volume root.
struct FolderTimes
{
    std::vector<std::string> parts;
    mode_t mode;
    std::int64_t mtime;
};

class Extractor
{
public:
    // Keeps a reference and a borrowed descriptor, so both must outlive the extractor.
    Extractor(std::ifstream& image, int mount_fd)
        : image_(image)
        , mount_fd_(mount_fd)
    {}

    void run()
    {
        // These values come from extension members and replace the header fields of the next
        // ordinary member.
        std::optional<std::string> long_name;
        std::optional<std::string> long_link;
        std::optional<std::uint64_t> pax_size;
        std::optional<std::int64_t> pax_mtime;
        bool any = false;
        char header[kBlock];
        while (read_block(header)) {
            // One block of zeros is enough to end the archive; what follows is not read.
            if (std::all_of(header, header + kBlock, [](char c) { return c == '\0'; })) {
                break;
            }
            check_header(header);
            any = true;
            const char type = header[156];
            std::uint64_t size = pax_size.value_or(parse_number(header + 124, 12));
            // These types describe other members and create nothing themselves. Global 'g' records
            // are read only to move past them.
            if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
                const auto data = read_data(size);
                if (type == 'x') {
                    parse_pax(data, long_name, long_link, pax_size, pax_mtime);
                } else if (type == 'L') {
                    // The stored name may carry a terminating NUL, which must not become part of
                    // the path.
                    long_name = data.substr(0, ::strnlen(data.c_str(), data.size()));
                } else if (type == 'K') {
                    long_link = data.substr(0, ::strnlen(data.c_str(), data.size()));
                }
                continue;
            }
            std::string name = long_name.value_or(member_name(header));
            std::string link = long_link.value_or(field_text(header + 157, 100));
            // The mask keeps the nine permission bits: 04755 becomes 0755.
            const auto mode = static_cast<mode_t>(parse_number(header + 100, 8)) & 0777;
            const auto mtime = pax_mtime.value_or(static_cast<std::int64_t>(parse_number(header + 136, 12)));
            // Cleared before extracting, because the values hold for one member; otherwise the
            // next one would take the same name or size.
            long_name.reset();
            long_link.reset();
            pax_size.reset();
            pax_mtime.reset();
            extract(type, name, link, mode, mtime, size);
        }
        // Catches an empty file and one that begins with a zero block.
        if (!any) {
            throw Failure{"not a recognized disk image"};
        }
        // Folders last, deepest first, so a read-only folder is filled before it closes.
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
            // Each parent is opened again from the mount point, so no descriptors pile up while
            // the archive is read.
            auto parent = open_parent(mount_fd_, it->parts);
            const auto& leaf = it->parts.back();
            ::fchmodat(parent.get(), leaf.c_str(), it->mode, 0);
            // Times wait until the end too, since every entry added to a folder changes its
            // modification time.
            set_time(parent.get(), leaf, it->mtime);
        }
    }

private:
    bool read_block(char* block)
    {
        image_.read(block, kBlock);
        // No bytes at all means the file ended between blocks, which is accepted as the end of the
        // archive even without a zero block; a partial block is an error.
        if (image_.gcount() == 0) {
            return false;
        }
        if (static_cast<std::size_t>(image_.gcount()) != kBlock) {
            throw Failure{"truncated disk image"};
        }
        return true;
    }

    std::string read_data(std::uint64_t size)
    {
        // The data is held in memory, so the size is checked against 4 GiB before the string is
        // allocated.
        if (size > (std::uint64_t{1} << 32)) {
            throw Failure{"member too large"};
        }
        std::string data(size, '\0');
        image_.read(data.data(), static_cast<std::streamsize>(size));
        if (static_cast<std::uint64_t>(image_.gcount()) != size) {
            throw Failure{"truncated disk image"};
        }
        skip_padding(size);
        return data;
    }

    void skip_padding(std::uint64_t size)
    {
        // Data is filled up to whole blocks. For 1000 bytes, 1000 % 512 = 488 and 24 bytes are
        // skipped; for 1024 the outer remainder turns 512 into 0.
        const auto rest = (kBlock - size % kBlock) % kBlock;
        image_.ignore(static_cast<std::streamsize>(rest));
    }

    static void check_header(const char* header)
    {
        // Only five characters are compared, so both the POSIX and the GNU magic pass.
        if (std::strncmp(header + 257, "ustar", 5) != 0) {
            throw Failure{"not a recognized disk image"};
        }
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            // The checksum was computed with its own eight bytes taken as spaces, so they are
            // counted that way here. The others are summed as unsigned bytes, whatever the sign of
            // char.
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        }
        if (sum != parse_number(header + 148, 8)) {
            throw Failure{"disk image checksum error"};
        }
    }

    static std::string member_name(const char* header)
    {
        std::string name = field_text(header, 100);
        // The POSIX prefix field; GNU's own magic uses that space for other things.
        if (std::strncmp(header + 257, "ustar\0", 6) == 0) {
            // Long paths are split over two fields: prefix "Varno.app/Contents" and name
            // "Info.plist" are joined again with a slash.
            const auto prefix = field_text(header + 345, 155);
            if (!prefix.empty()) {
                name = prefix + "/" + name;
            }
        }
        return name;
    }

    // Walks records of the form "LENGTH key=value" plus a newline, where LENGTH counts the whole
    // record including its own digits. Unknown keys are skipped and a repeated key keeps the last
    // value. A length or number without digits makes the standard conversion throw, which attach
    // catches as std::exception.
    static void parse_pax(const std::string& data, std::optional<std::string>& name, std::optional<std::string>& link,
                          std::optional<std::uint64_t>& size, std::optional<std::int64_t>& mtime)
    {
        std::size_t at = 0;
        while (at < data.size()) {
            const auto space = data.find(' ', at);
            if (space == std::string::npos) {
                throw Failure{"bad extended header"};
            }
            const auto length = std::stoull(data.substr(at, space - at));
            if (length == 0 || at + length > data.size()) {
                throw Failure{"bad extended header"};
            }
            // For "12 path=a/b" and its newline, at is 0 and space is 2, so 12 - 2 - 2 = 8
            // characters from index 3 give "path=a/b". The subtraction leaves out the space and
            // the newline.
            const auto record = data.substr(space + 1, at + length - space - 2);
            const auto equals = record.find('=');
            if (equals != std::string::npos) {
                const auto key = record.substr(0, equals);
                const auto value = record.substr(equals + 1);
                if (key == "path") {
                    name = value;
                } else if (key == "linkpath") {
                    link = value;
                } else if (key == "size") {
                    size = std::stoull(value);
                } else if (key == "mtime") {
                    // Conversion stops at the decimal point, so "1700000000.5" is stored as
                    // 1700000000.
                    mtime = std::stoll(value);
                }
            }
            at += length;
        }
    }

    static void set_time(int parent, const std::string& leaf, std::int64_t mtime)
    {
        // The access time is set to the modification time as well.
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(parent, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    // Creates one member below the mount point. Only the regular file types read data from the
    // stream, using size; each case clears the place first, so a later member with the same name
    // replaces an earlier file or link.
    void extract(char type, const std::string& name, const std::string& link, mode_t mode, std::int64_t mtime,
                 std::uint64_t size)
    {
        const auto parts = member_components(name);
        if (parts.empty()) {
            // The volume root itself ("./") is a folder; links and folders carry no data.
            if (type != '5') {
                throw Failure{"bad member name: " + name};
            }
            return;
        }
        auto parent = open_parent(mount_fd_, parts);
        const auto& leaf = parts.back();
        switch (type) {
        // '\0' is the old mark for a regular file, and '7', a contiguous file, is stored like one.
        case '0':
        case '\0':
        case '7': {
            clear_place(parent.get(), leaf, false);
            // O_EXCL guarantees a newly made file after clear_place. It stays private at 0600
            // until the data is written, then gets its mode and time; the time must come after the
            // writes.
            Fd file(::openat(parent.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (file.get() < 0) {
                throw Failure{errno_text(name)};
            }
            copy_data(file.get(), size, name);
            ::fchmod(file.get(), mode);
            const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
            ::futimens(file.get(), times);
            return;
        }
        case '1': {
            // A hard link names its target from the volume root, not from the link's own folder,
            // so it goes through the same component check as a member name. The target must have
            // been extracted already.
            const auto target = member_components(link);
            if (target.empty()) {
                throw Failure{"bad hard link: " + name};
            }
            auto target_parent = open_parent(mount_fd_, target);
            clear_place(parent.get(), leaf, false);
            // With flags 0 a symbolic link as target is linked itself, not followed.
            if (::linkat(target_parent.get(), target.back().c_str(), parent.get(), leaf.c_str(), 0) != 0) {
                throw Failure{errno_text(name)};
            }
            return;
        }
        case '2':
            clear_place(parent.get(), leaf, false);
            // The link text is stored unchanged and may point anywhere; it isn't resolved here,
            // and open_parent refuses to walk through it.
            if (::symlinkat(link.c_str(), parent.get(), leaf.c_str()) != 0) {
                throw Failure{errno_text(name)};
            }
            set_time(parent.get(), leaf, mtime);
            return;
        case '5':
            clear_place(parent.get(), leaf, true);
            // EEXIST is expected when clear_place kept a folder. A new one gets 0700 so that later
            // members can be written into it; run sets the final mode.
            if (::mkdirat(parent.get(), leaf.c_str(), 0700) != 0 && errno != EEXIST) {
                throw Failure{errno_text(name)};
            }
            folders_.push_back({parts, mode, mtime});
            return;
        case '6':
            clear_place(parent.get(), leaf, false);
            if (::mkfifoat(parent.get(), leaf.c_str(), mode) != 0) {
                throw Failure{errno_text(name)};
            }
            return;
        default:
            throw Failure{"unsupported member type in image: " + name};
        }
    }

    void copy_data(int fd, std::uint64_t size, const std::string& name)
    {
        char buffer[64 * 1024];
        std::uint64_t left = size;
        while (left > 0) {
            // Never reads past the member: 100000 bytes come as 65536 and 34464, and skip_padding
            // then drops 352 to reach the next header.
            const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, sizeof buffer));
            image_.read(buffer, chunk);
            if (image_.gcount() != chunk) {
                throw Failure{"truncated disk image"};
            }
            std::size_t done = 0;
            // write may take fewer bytes than asked, so the rest is offered again until the chunk
            // is done.
            while (done < static_cast<std::size_t>(chunk)) {
                const auto n = ::write(fd, buffer + done, static_cast<std::size_t>(chunk) - done);
                if (n < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw Failure{errno_text(name)};
                }
                done += static_cast<std::size_t>(n);
            }
            left -= static_cast<std::uint64_t>(chunk);
        }
        skip_padding(size);
    }

    std::ifstream& image_;
    int mount_fd_;
    std::vector<FolderTimes> folders_;
};

// Removes everything below `folder`, never following a link; read-only folders are opened first.
bool empty_folder(const fs::path& folder, std::error_code& error)
{
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const auto& path = it->path();
        // is_directory follows links, so the second test is needed to keep a link to a folder from
        // being entered; the link itself is removed below.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            ::chmod(path.c_str(), 0700);
            if (!empty_folder(path, error)) {
                return false;
            }
        }
        // remove takes only an empty folder, which is why the recursion has to come first.
        fs::remove(path, error);
        if (error) {
            return false;
        }
    }
    return !error;
}

int attach(const std::vector<std::string>& args)
{
    std::optional<std::string> mount_point;
    std::vector<std::string> images;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-nobrowse" || args[i] == "-noverify" || args[i] == "-quiet") {
            continue;
        }
        // A trailing "-mountpoint" without a value falls through to the images, and the usage
        // check below then rejects the call.
        if (args[i] == "-mountpoint" && i + 1 < args.size()) {
            mount_point = args[++i];
            continue;
        }
        images.push_back(args[i]);
    }
    if (!mount_point || images.size() != 1) {
        std::fputs("Usage: hdiutil attach -nobrowse -mountpoint <dir> <image>\n", stderr);
        return 1;
    }
    try {
        std::ifstream image(images[0], std::ios::binary);
        if (!image) {
            throw Failure{"No such file or directory"};
        }
        // The mount point must already exist; it is not created here.
        Fd mount_fd(::open(mount_point->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (mount_fd.get() < 0) {
            throw Failure{errno_text(*mount_point)};
        }
        Extractor(image, mount_fd.get()).run();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "hdiutil: attach failed - %s\n", failure.text.c_str());
        return 1;
    } catch (const std::exception& error) {
        // Covers standard library errors, such as a bad number in an extended header.
        std::fprintf(stderr, "hdiutil: attach failed - %s\n", error.what());
        return 1;
    }
    // No device is attached, so the device names are fixed text; only the mount path varies.
    std::printf("/dev/disk4          \tGUID_partition_scheme\t\n/dev/disk4s1        \tApple_HFS\t%s\n",
                mount_point->c_str());
    return 0;
}

int detach(const std::vector<std::string>& args)
{
    std::vector<std::string> points;
    for (const auto& arg : args) {
        if (arg != "-force" && arg != "-quiet") {
            points.push_back(arg);
        }
    }
    if (points.size() != 1) {
        std::fputs("Usage: hdiutil detach <mountpoint> [-force]\n", stderr);
        return 1;
    }
    struct stat info
    {};
    // lstat doesn't follow links, so a link to a folder is refused and its target is not emptied.
    if (::lstat(points[0].c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "hdiutil: detach failed - No such file or directory\n");
        return 1;
    }
    std::error_code error;
    if (!empty_folder(points[0], error)) {
        std::fprintf(stderr, "hdiutil: detach failed - %s\n", error.message().c_str());
        return 1;
    }
    std::printf("\"disk4\" ejected.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!standin::start_call("hdiutil", argc, argv)) {
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "attach") {
        return attach({args.begin() + 1, args.end()});
    }
    if (!args.empty() && args[0] == "detach") {
        return detach({args.begin() + 1, args.end()});
    }
    std::fputs("Usage: hdiutil <verb> <options>\n", stderr);
    return 1;
}
