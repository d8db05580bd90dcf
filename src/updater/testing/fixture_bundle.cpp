/*
 * Builds application bundles as real files, signs them by running a codesign program, and packs
 * folders or hand-picked members into tar images. The usual path is install_tool_standins and
 * signing_key on one root, then make_bundle, sign_bundle and pack_image; signing has to follow the
 * last change to a bundle, and packing has to follow signing. tree_manifest turns a bundle into
 * text, so that a copy or a mounted image can be compared with its source. No state stays in
 * memory between calls: keys, the trust list and the tools' root files live on disk below the
 * root.
 */
#include "fixture_bundle.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libtarnwick::updater::testing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& text)
{
    throw std::runtime_error("fixture bundle: " + text);
}

// The mode is set by chmod after the write, so the umask has no say in it: 0644 stays 0644 even
// under umask 077. The stream is tested after close, when buffered data has been flushed and a
// full disk shows.
void write_file(const fs::path& path, const std::string& content, mode_t mode)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out || ::chmod(path.c_str(), mode) != 0) {
        fail("cannot write " + path.string());
    }
}

// A file that cannot be opened reads as an empty string, with no error. signing_key relies on this
// when the trust file does not exist yet.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string to_hex(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex also writes a closing NUL and needs room for it: 32 bytes take a buffer of 65
    // and give 64 digits once the NUL is popped.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

std::string xml_escape(const std::string& text)
{
    std::string out;
    // Going character by character keeps the & of an inserted entity from being escaped again:
    // "a<b" becomes "a&lt;b". Quotes stay as they are, since the result is used as element text
    // and not in attributes.
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void run_tool(const std::vector<std::string>& argv)
{
    const auto output = run_program(argv);
    // A program that could not be started shows up here as 127 and one ended by a signal as -1, so
    // both throw along with ordinary failures.
    if (output.exit_code != 0) {
        fail(argv[0] + " failed (" + std::to_string(output.exit_code) + "): " + output.err);
    }
}

// @VERSION@ shares its line with </dict> because its replacement brings its own line end; an empty
// replacement then leaves no blank line behind.
const char* kTemplatePlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleExecutable</key>
    <string>@APP@</string>
    <key>CFBundleIdentifier</key>
    <string>com.varn.@APP@</string>
    <key>CFBundleName</key>
    <string>@APP@</string>
@VERSION@</dict>
</plist>
)";

std::string info_plist(const FixtureBundleSpec& spec)
{
    std::string text = kTemplatePlist;
    for (auto at = text.find("@APP@"); at != std::string::npos; at = text.find("@APP@", at)) {
        text.replace(at, 5, xml_escape(spec.app_name));
    }
    // The version goes in untrimmed, so a test can put white space around it; without the key the
    // whole entry is missing rather than empty. It is inserted after the name loop, so its text is
    // not searched for @APP@.
    const std::string version = spec.with_version_key ? "    <key>CFBundleShortVersionString</key>\n    <string>" +
                                                            xml_escape(spec.version) + "</string>\n"
                                                      : "";
    text.replace(text.find("@VERSION@"), 9, version);
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of white space alone has to return here, since substr throws for a start of npos.
    // Otherwise " 1.2 \n" has its first kept character at 1 and its last at 3, which gives 3
    // characters, "1.2".
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void add_entry(const fs::path& bundle, const BundleEntry& entry)
{
    const auto path = bundle / entry.path;
    fs::create_directories(path.parent_path());
    switch (entry.kind) {
    case BundleEntry::Kind::File:
        write_file(path, entry.value, entry.mode);
        return;
    case BundleEntry::Kind::Folder:
        // BundleEntry's default mode of 0644 would leave a folder without the search bit and its
        // content out of reach, so for a folder 0644 stands for 0755. Other modes are applied as
        // given, also to a folder that exists already.
        fs::create_directories(path);
        ::chmod(path.c_str(), entry.mode == 0644 ? 0755 : entry.mode);
        return;
    case BundleEntry::Kind::Link:
        fs::create_symlink(entry.value, path);
        return;
    case BundleEntry::Kind::Fifo:
        // Unlike the chmod used for files and folders, mkfifo lets the umask clear bits of the
        // mode, and it fails when the path already exists.
        if (::mkfifo(path.c_str(), entry.mode) != 0) {
            fail("mkfifo " + path.string());
        }
        return;
    }
}

// ustar with a pax header for what the fixed fields cannot hold.
class TarWriter
{
public:
    explicit TarWriter(const fs::path& image)
        : out_(image, std::ios::binary | std::ios::trunc)
    {
        if (!out_) {
            fail("cannot write " + image.string());
        }
    }

    void add(char type, const std::string& name, const std::string& value, mode_t mode, std::int64_t mtime)
    {
        const bool link = type == '2';
        // Only a regular file ('0') has data after its header. Other members are written with size
        // 0 and no data blocks, since a reader skips ahead by the size in the header.
        const std::string& data = type == '0' ? value : empty_;
        std::string pax;
        // The name field has 100 bytes, and 99 leaves one for a closing NUL. A longer name goes
        // whole into a pax record, while the header below gets its first 99 characters; a folder's
        // trailing slash counts too.
        if (name.size() > 99) {
            pax += record("path", name);
        }
        if (link && value.size() > 99) {
            pax += record("linkpath", value);
        }
        if (!pax.empty()) {
            // The 'x' member describes the member right after it, so nothing may be written
            // between the two. Its own name needs no pax record: "PaxHeaders/" and 80 characters
            // make at most 91.
            header('x', "PaxHeaders/" + name.substr(0, 80), "", 0644, mtime, pax.size());
            body(pax);
        }
        header(type, name.substr(0, 99), link ? value.substr(0, 99) : "", mode, mtime, data.size());
        body(data);
    }

    void finish()
    {
        // Two zero blocks of 512 bytes end a tar archive. A write error in an earlier add stays
        // set in the stream and is reported here, so finish has to be called after the last
        // member.
        const std::string zeros(1024, '\0');
        out_.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        out_.close();
        if (!out_) {
            fail("cannot finish the image");
        }
    }

private:
    static std::string record(const std::string& key, const std::string& value)
    {
        const std::string rest = " " + key + "=" + value + "\n";
        // The length at the front of a pax record counts its own digits too, so it is searched for
        // upwards. A path of 100 characters gives a rest of 107; the search starts at 108 and
        // stops at 110, as 3 digits and 107 make 110.
        std::size_t length = rest.size() + 1;
        while (std::to_string(length).size() + rest.size() != length) {
            ++length;
        }
        return std::to_string(length) + rest;
    }

    // Zero-filled octal digits and a closing NUL. By hand, since a formatted print into the field
    // is a truncation warning, and so an error, in the optimised build.
    static void octal(char* field, std::size_t size, std::uint64_t value)
    {
        field[size - 1] = '\0';
        // Fills from the right, three bits a digit: 0644 in a field of 8 becomes "0000644". Bits
        // that do not fit are dropped, so the 11 digits of a 12-byte size field reach up to 8 GiB
        // less one byte.
        for (std::size_t i = size - 1; i-- > 0; value >>= 3) {
            field[i] = static_cast<char>('0' + (value & 7));
        }
    }

    void header(char type, const std::string& name, const std::string& link, mode_t mode, std::int64_t mtime,
                std::size_t size)
    {
        // Starting from zeros closes the names with a NUL and leaves unused fields empty. The
        // offsets are those of the ustar header, and the checksum comes last because it covers all
        // the other fields.
        char block[512] = {};
        std::memcpy(block, name.data(), std::min<std::size_t>(name.size(), 100));
        // pack_tree passes st_mode as lstat gave it, such as 0100644; the mask takes off the file
        // type, which has its own field.
        octal(block + 100, 8, mode & 07777);
        octal(block + 108, 8, 0);
        octal(block + 116, 8, 0);
        octal(block + 124, 12, size);
        // A time before 1970 is negative and would turn into a huge number in the cast, so it is
        // stored as 0.
        octal(block + 136, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(mtime, 0)));
        block[156] = type;
        std::memcpy(block + 157, link.data(), std::min<std::size_t>(link.size(), 100));
        // The magic and the version are two literals because "\000" in one would be read as a
        // single octal escape, and two bytes would be lost.
        std::memcpy(block + 257,
                    "ustar\0"
                    "00",
                    8);
        std::memcpy(block + 265, "root", 4);
        std::memcpy(block + 297, "wheel", 5);
        // The checksum is defined over the header with its own field full of spaces. Six digits
        // are enough: 512 bytes of 255 add up to 130560, which is 377000 in octal.
        std::memset(block + 148, ' ', 8);
        unsigned sum = 0;
        for (const unsigned char c : block) {
            sum += c;
        }
        std::snprintf(block + 148, 8, "%06o", sum);
        block[155] = ' ';
        out_.write(block, sizeof block);
    }

    void body(const std::string& data)
    {
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Data is filled up to whole blocks of 512: 1030 bytes leave 6 in the last block and get
        // 506 zeros. The outer remainder turns 512 into 0, so full blocks and empty data get no
        // padding.
        const std::string padding((512 - data.size() % 512) % 512, '\0');
        out_.write(padding.data(), static_cast<std::streamsize>(padding.size()));
    }

    std::ofstream out_;
    // A member rather than a literal in add: both arms of the choice there are then strings of the
    // same type, and the reference binds to one without copying a file's content.
    const std::string empty_;
};

// Writes a folder before what it holds, so a reader can create members in the order they come.
// relative is empty for the volume itself, which keeps a leading slash out of the names.
void pack_tree(TarWriter& tar, const fs::path& volume, const std::string& relative)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(relative.empty() ? volume : volume / relative)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting makes the order of members the same on each
    // run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string child = relative.empty() ? name : relative + "/" + name;
        const auto full = volume / child;
        struct stat info
        {};
        // lstat looks at a link itself, so a link is packed as one, even if it points nowhere, and
        // a link to a folder is not walked into.
        if (::lstat(full.c_str(), &info) != 0) {
            fail("cannot read " + full.string());
        }
        if (S_ISDIR(info.st_mode)) {
            tar.add('5', child + "/", "", info.st_mode, info.st_mtim.tv_sec);
            pack_tree(tar, volume, child);
        } else if (S_ISLNK(info.st_mode)) {
            tar.add('2', child, fs::read_symlink(full).string(), info.st_mode, info.st_mtim.tv_sec);
        } else if (S_ISFIFO(info.st_mode)) {
            tar.add('6', child, "", info.st_mode, info.st_mtim.tv_sec);
        } else if (S_ISREG(info.st_mode)) {
            tar.add('0', child, read_file(full), info.st_mode, info.st_mtim.tv_sec);
        } else {
            fail("cannot pack " + full.string());
        }
    }
}

std::string file_digest(const fs::path& path)
{
    const auto content = read_file(path);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return to_hex(digest, sizeof digest);
}

// Collects lines in whatever order the folders are read; tree_manifest sorts them. Modes are
// listed for regular files alone, so a difference in a folder's mode does not show, and a FIFO
// appears as "o" with just its path.
void manifest_lines(const fs::path& bundle, const std::string& relative, std::vector<std::string>& lines)
{
    for (const auto& entry : fs::directory_iterator(relative.empty() ? bundle : bundle / relative)) {
        const std::string child = (relative.empty() ? "" : relative + "/") + entry.path().filename().string();
        struct stat info
        {};
        if (::lstat(entry.path().c_str(), &info) != 0) {
            fail("cannot read " + entry.path().string());
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        if (S_ISDIR(info.st_mode)) {
            lines.push_back("d " + child);
            manifest_lines(bundle, child, lines);
        } else if (S_ISLNK(info.st_mode)) {
            lines.push_back("l " + child + " -> " + fs::read_symlink(entry.path()).string());
        } else if (S_ISREG(info.st_mode)) {
            lines.push_back("f " + child + " " + file_digest(entry.path()) + " " + mode);
        } else {
            lines.push_back("o " + child);
        }
    }
}

} // namespace

// argv needs at least the program's path. The call returns once both streams have reached their
// end, so a process the program leaves behind with one of them open keeps the caller waiting.
ProgramOutput run_program(const std::vector<std::string>& argv)
{
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the pipes' own descriptors out of the new program. The copies that dup2
    // puts on 1 and 2 do not inherit the flag and stay open.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv needs a null pointer at the end of the list, and returns only on failure. The
        // child then leaves with 127 through _exit, which skips the exit handlers and stream
        // buffers copied from the parent.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProgramOutput output;
    // Both pipes are watched together: reading one to its end first could hang for good if the
    // program filled the other and blocked. The parent's write ends are closed above, as otherwise
    // no end of file would ever arrive.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with data still in the pipe, so it leads to a read as well, and
            // the stream counts as done at a read of 0. Its descriptor is then set to -1, which
            // poll ignores.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_streams;
                }
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

ToolStandins install_tool_standins(const fs::path& root)
{
    const fs::path built = VARNO_STANDIN_TOOLS_DIR;
    ToolStandins tools{root / "usr/bin/hdiutil", root / "usr/bin/ditto", root / "usr/libexec/PlistBuddy",
                       root / "usr/bin/codesign"};
    // The pairs point into tools, so each copy lands at the very path that is returned. copy_file
    // does not create folders, hence the call before it.
    const std::pair<const char*, fs::path*> copies[] = {{"hdiutil", &tools.hdiutil},
                                                        {"ditto", &tools.ditto},
                                                        {"PlistBuddy", &tools.plist_buddy},
                                                        {"codesign", &tools.codesign}};
    for (const auto& [name, target] : copies) {
        fs::create_directories(target->parent_path());
        fs::copy_file(built / name, *target, fs::copy_options::overwrite_existing);
        write_file(target->parent_path() / "tools.root", root.string() + "\n", 0644);
    }
    return tools;
}

SigningKey signing_key(const fs::path& root, const std::string& team, bool trusted)
{
    if (sodium_init() < 0) {
        fail("libsodium failed to start");
    }
    // The key belongs to the team below this root: a later call finds the file and keeps its seed,
    // so bundles signed earlier still match the key.
    SigningKey key{team, root / "etc/codesign-keys" / (team + ".key")};
    if (!fs::exists(key.key_file)) {
        unsigned char seed[crypto_sign_SEEDBYTES];
        randombytes_buf(seed, sizeof seed);
        write_file(key.key_file, team + " " + to_hex(seed, sizeof seed) + "\n", 0600);
    }
    // The public key is derived again from the stored seed, which gives the same line each time,
    // so the search finds an earlier entry and adds no second one. Passing false adds nothing but
    // does not take back trust given before.
    if (trusted) {
        std::istringstream words(read_file(key.key_file));
        std::string listed_team;
        std::string seed_hex;
        words >> listed_team >> seed_hex;
        unsigned char seed[crypto_sign_SEEDBYTES];
        sodium_hex2bin(seed, sizeof seed, seed_hex.c_str(), seed_hex.size(), nullptr, nullptr, nullptr);
        unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
        unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(public_key, secret_key, seed);
        const std::string line = team + " " + to_hex(public_key, sizeof public_key);
        const auto trust_file = root / "etc/codesign-trust";
        if (read_file(trust_file).find(line + "\n") == std::string::npos) {
            fs::create_directories(trust_file.parent_path());
            std::ofstream(trust_file, std::ios::app) << line << "\n";
        }
    }
    return key;
}

// The bundle comes back unsigned. An existing one is not cleared first: files are overwritten, but
// create_symlink throws on a path that exists, so the framework needs a fresh folder.
fs::path make_bundle(const fs::path& folder, const FixtureBundleSpec& spec)
{
    const auto bundle = folder / (spec.app_name + ".app");
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    write_file(bundle / "Contents/Info.plist", info_plist(spec), 0644);
    const fs::path app = VARNO_FIXTURE_APP;
    if (spec.with_app_executable) {
        fs::copy_file(app, bundle / "Contents/MacOS" / spec.app_name, fs::copy_options::overwrite_existing);
        ::chmod((bundle / "Contents/MacOS" / spec.app_name).c_str(), 0755);
    }
    if (spec.with_service) {
        fs::copy_file(app, bundle / "Contents/MacOS/service", fs::copy_options::overwrite_existing);
        ::chmod((bundle / "Contents/MacOS/service").c_str(), 0755);
    }
    auto config = spec.app_config;
    // A version in app_config wins, so the app can be configured with another version than its
    // Info.plist shows. Keys and values are written unescaped, one pair a line, and must hold no
    // line break.
    if (!config.contains("version")) {
        config["version"] = trimmed(spec.version);
    }
    std::string conf;
    for (const auto& [key, value] : config) {
        conf += key + "=" + value + "\n";
    }
    write_file(bundle / "Contents/Resources/fixture.conf", conf, 0644);
    if (spec.with_framework) {
        const auto framework = bundle / "Contents/Frameworks/Fixture.framework";
        write_file(framework / "Versions/A/Fixture", "framework code\n", 0755);
        write_file(framework / "Versions/A/Resources/Info.plist", "<plist/>\n", 0644);
        // The targets are relative, so the links still lead into the bundle after it has been
        // copied or mounted elsewhere.
        fs::create_symlink("A", framework / "Versions/Current");
        fs::create_symlink("Versions/Current/Fixture", framework / "Fixture");
        fs::create_symlink("Versions/Current/Resources", framework / "Resources");
    }
    // Extras come last, so they can replace a standard file or add to the framework.
    for (const auto& entry : spec.extra) {
        add_entry(bundle, entry);
    }
    return bundle;
}

void sign_bundle(const ToolStandins& tools, const fs::path& bundle, const SigningKey& key)
{
    run_tool({tools.codesign.string(), "--force", "--deep", "--sign", key.key_file.string(), bundle.string()});
}

void sign_bundle_ad_hoc(const ToolStandins& tools, const fs::path& bundle)
{
    // "-" in place of a key file is codesign's way to ask for an ad hoc signature, one without an
    // identity.
    run_tool({tools.codesign.string(), "--force", "--sign", "-", bundle.string()});
}

void pack_image(const fs::path& volume, const fs::path& image)
{
    // The image is created before the volume is walked, so it has to lie outside the volume;
    // inside it, the unfinished image would be packed too.
    TarWriter tar(image);
    pack_tree(tar, volume, "");
    tar.finish();
}

void pack_members(const std::vector<ImageMember>& members, const fs::path& image)
{
    TarWriter tar(image);
    for (const auto& member : members) {
        // Names are passed on unchecked and in the given order, without adding parent folders, so
        // a list can describe an image that pack_image would not produce. The time is fixed at 0.
        tar.add(member.type, member.name, member.value, member.mode, 0);
    }
    tar.finish();
}

std::string tree_manifest(const fs::path& bundle)
{
    std::vector<std::string> lines;
    manifest_lines(bundle, "", lines);
    // Whole lines are sorted, so folders come first, then files, links and the rest, each by path.
    // The bundle's own folder has no line, which lets bundles at different places compare equal.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

} // namespace libtarnwick::updater::testing
