// Stand-in for the Mac's /usr/bin/codesign over a seal of our own. The seal lives in
// BUNDLE/Contents/_CodeSignature/: "CodeResources" lists every other entry of the bundle (a
// folder, a file with its SHA-256, a link with its target), with the signer's Team ID and
// Ed25519 public key at its top, and "CodeSignature" holds the hex Ed25519 signature over it.
//
//   codesign --sign KEYFILE [--force] [--deep] BUNDLE   KEYFILE: "TEAMID SEEDHEX" (32-byte seed)
//   codesign --sign - BUNDLE                             ad-hoc: a seal without Team ID or key
//   codesign --verify [--deep] [--strict] BUNDLE         the seal matches the bundle and its key is
//                                                        trusted for its Team ID
//   codesign -d [--verbose=N] BUNDLE                     the signature's facts on stderr, with
//                                                        "TeamIdentifier=" ("not set" if ad-hoc)
//
// Trust: <root>/etc/codesign-trust, lines "TEAMID PUBLICKEYHEX". Every call is recorded
// (standin_call.h). Failures print codesign's texts on stderr and exit 1.

#include "standin_call.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Signs an app bundle, checks such a signature or prints its facts, as the mode chosen in main
// asks. Signing and verifying both build their list of the bundle's entries through entry_lines,
// so a seal matches exactly when a fresh listing gives the same lines. sign puts header, team, key
// and entries into one manifest and signs those bytes; read_seal takes them apart again but keeps
// the raw text, which verify needs for the signature. Errors while walking the bundle travel as
// Failure up to main, which prints them and exits 1. libsodium has to be initialised before any of
// this runs.
constexpr const char* kSealFolder = "Contents/_CodeSignature";
constexpr const char* kManifestHeader = "varno-seal 1";

// Thrown by file_digest and list_entries from any depth of the walk and caught only in main, which
// puts the bundle's path before the text.
struct Failure
{
    std::string text;
};

std::string to_hex(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex also writes a terminating NUL and needs room for it: 32 bytes take 65
    // characters, and pop_back then leaves the 64 digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Accepts exactly `size` bytes of hex and nothing else. With no end pointer passed, sodium_hex2bin
// fails on a stray character, and it fails on input longer than the buffer; shorter input is
// caught by the length check. A 32-byte seed therefore needs 64 digits, and an empty string gives
// nullopt.
std::optional<std::vector<unsigned char>> from_hex(const std::string& text, std::size_t size)
{
    std::vector<unsigned char> out(size);
    std::size_t length = 0;
    if (sodium_hex2bin(out.data(), out.size(), text.c_str(), text.size(), nullptr, &length, nullptr) != 0 ||
        length != size) {
        return std::nullopt;
    }
    return out;
}

// Bytes that would break a manifest line are written as %XX.
std::string escape(const std::string& text)
{
    std::string out;
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative and pass
    // the <= 0x20 test, whereas UTF-8 names are meant to stay as they are. "My App" becomes
    // "My%20App", and "%" itself becomes "%25" so that two different names cannot give the same
    // text.
    for (const unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string file_digest(const std::string& path)
{
    // O_NOFOLLOW makes the open fail if the path is a link by now, so the digest cannot come from
    // a file elsewhere although lstat saw a regular file here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw Failure{path + ": " + std::strerror(errno)};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    unsigned char buffer[64 * 1024];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated, since it says nothing about the end of the
        // file.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        crypto_hash_sha256_update(&state, buffer, static_cast<unsigned long long>(n));
    }
    ::close(fd);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return to_hex(digest, sizeof digest);
}

// One line per entry below `relative` ("" = the bundle), the seal's own folder left out.
void list_entries(const std::string& bundle, const std::string& relative, std::vector<std::string>& lines)
{
    const std::string folder = relative.empty() ? bundle : bundle + "/" + relative;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        throw Failure{folder + ": " + std::strerror(errno)};
    }
    // The names are collected and the folder closed before any recursion, so only one directory is
    // open at a time however deep the bundle is.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const std::string child = relative.empty() ? name : relative + "/" + name;
        // The seal cannot list itself, because writing it would change what it lists. Only this
        // exact path is left out; a _CodeSignature folder elsewhere in the bundle is listed like
        // any other.
        if (child == kSealFolder) {
            continue;
        }
        const std::string full = bundle + "/" + child;
        struct stat info
        {};
        // lstat keeps links as links: they are recorded by their target text and never followed,
        // so a link to a folder does not pull outside files into the list or send the walk round
        // in a loop.
        if (::lstat(full.c_str(), &info) != 0) {
            throw Failure{full + ": " + std::strerror(errno)};
        }
        if (S_ISDIR(info.st_mode)) {
            lines.push_back("d " + escape(child));
            list_entries(bundle, child, lines);
        } else if (S_ISREG(info.st_mode)) {
            lines.push_back("f " + escape(child) + " " + file_digest(full));
        } else if (S_ISLNK(info.st_mode)) {
            std::vector<char> target(static_cast<std::size_t>(info.st_size) + 1);
            // readlink adds no terminator, so the string is built from the returned length.
            const auto n = ::readlink(full.c_str(), target.data(), target.size());
            lines.push_back("l " + escape(child) + " " +
                            escape(std::string(target.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)))));
        } else {
            // Sockets, pipes and devices are recorded by path alone, as their contents cannot be
            // hashed.
            lines.push_back("o " + escape(child));
        }
    }
}

// readdir gives names in no fixed order, so the lines are sorted to make the manifest repeatable.
// The first two characters, type letter and space, are skipped to sort by path. As escape leaves
// no byte as low as a space inside a path, this order is also the order of the bare paths, which
// first_difference relies on.
std::vector<std::string> entry_lines(const std::string& bundle)
{
    std::vector<std::string> lines;
    list_entries(bundle, "", lines);
    std::sort(lines.begin(), lines.end(),
              [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string. Binary
// mode and the stream buffer iterator keep each byte, whitespace included, as a signature over the
// manifest requires.
std::optional<std::string> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Seal
{
    std::string team; // empty: ad-hoc
    std::string key_hex;
    // The exact bytes of CodeResources, not text rebuilt from the parsed fields, because the
    // signature covers these bytes.
    std::string manifest;
    std::vector<std::string> entries;
    std::string signature_hex;
};

// Returns nullopt when CodeResources cannot be read or starts with another header, which callers
// report as not signed. A missing CodeSignature is no reason to refuse: signature_hex stays empty,
// and verify then rejects a seal with a team as invalid.
std::optional<Seal> read_seal(const std::string& bundle)
{
    const auto manifest = read_file(bundle + "/" + kSealFolder + "/CodeResources");
    if (!manifest) {
        return std::nullopt;
    }
    Seal seal;
    seal.manifest = *manifest;
    std::istringstream lines(*manifest);
    std::string line;
    if (!std::getline(lines, line) || line != kManifestHeader) {
        return std::nullopt;
    }
    while (std::getline(lines, line)) {
        // Entry lines start with one type letter and a space, such as "f Contents/Info.plist ...",
        // so they cannot be mistaken for the team or key line.
        if (line.rfind("team ", 0) == 0) {
            seal.team = line.substr(5);
        } else if (line.rfind("key ", 0) == 0) {
            seal.key_hex = line.substr(4);
        } else {
            seal.entries.push_back(line);
        }
    }
    if (const auto signature = read_file(bundle + "/" + kSealFolder + "/CodeSignature")) {
        seal.signature_hex = signature->substr(0, signature->find('\n'));
    }
    return seal;
}

// Turns "Foo.app/" into "Foo.app", but leaves "/" alone. With the slash kept, fs::path::stem()
// would be empty and the name missing from the output.
std::string strip_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

int sign(const std::string& identity, const std::string& bundle)
{
    std::string team;
    std::vector<unsigned char> seed;
    if (identity != "-") {
        const auto key = read_file(identity);
        // A key file that cannot be read counts as empty, so it ends in the same "no identity
        // found" as a malformed one.
        std::istringstream words(key.value_or(""));
        std::string seed_hex;
        words >> team >> seed_hex;
        auto bytes = from_hex(seed_hex, crypto_sign_SEEDBYTES);
        if (team.empty() || !bytes) {
            std::fprintf(stderr, "%s: no identity found\n", identity.c_str());
            return 1;
        }
        seed = *bytes;
    }
    // Listed before anything is written, so a Failure during the walk leaves an earlier seal
    // untouched.
    const auto lines = entry_lines(bundle);
    std::string manifest = std::string(kManifestHeader) + "\n";
    std::string signature_hex;
    if (!team.empty()) {
        unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
        unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(public_key, secret_key, seed.data());
        // Team and key go in before signing, so the signature covers them as well as the entries.
        // The key pair is derived from the seed, so the same seed gives the same key line each
        // time.
        manifest += "team " + team + "\nkey " + to_hex(public_key, sizeof public_key) + "\n";
        manifest += join_lines(lines);
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()),
                             manifest.size(), secret_key);
        // sodium_memzero is used because a plain memset of a buffer that is not read again may be
        // optimised away.
        sodium_memzero(secret_key, sizeof secret_key);
        signature_hex = to_hex(signature, sizeof signature);
    } else {
        manifest += join_lines(lines);
    }
    const auto folder = bundle + "/" + kSealFolder;
    std::error_code error;
    // The error_code overload is chosen because the throwing one raises a filesystem_error, which
    // main's handler for Failure would not catch.
    fs::create_directories(folder, error);
    std::ofstream(folder + "/CodeResources", std::ios::binary | std::ios::trunc) << manifest;
    std::ofstream(folder + "/CodeSignature", std::ios::binary | std::ios::trunc) << signature_hex << "\n";
    if (!std::ifstream(folder + "/CodeResources")) {
        std::fprintf(stderr, "%s: internal error in Code Signing subsystem\n", bundle.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s: signed app bundle with Mach-O thin (x86_64) [%s]\n", bundle.c_str(),
                 fs::path(bundle).stem().c_str());
    return 0;
}

// Team and key must stand on the same line, and the key is compared as text. to_hex writes
// lower-case digits, so a key listed in upper case does not match.
bool trusted(const fs::path& root, const std::string& team, const std::string& key_hex)
{
    std::ifstream in(root / "etc/codesign-trust");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string listed_team;
        std::string listed_key;
        if (words >> listed_team >> listed_key && listed_team == team && listed_key == key_hex) {
            return true;
        }
    }
    return false;
}

// The first difference between the sealed entries and the bundle, in codesign's words.
std::optional<std::string> first_difference(const std::string& bundle, const std::vector<std::string>& sealed,
                                            const std::vector<std::string>& now)
{
    // Takes the path between the type letter and the next space: "f Contents/a 9c..." gives
    // "Contents/a". Folder lines have no second space, so the rest of the line is the path.
    auto path_of = [](const std::string& line) {
        const auto rest = line.substr(2);
        return rest.substr(0, rest.find(' '));
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks both sorted lists side by side like a merge. With a, c sealed and a, b, c present, a
    // matches, then b sorts before c and is reported as added. Equal paths with different lines,
    // such as a new digest or a file turned into a link, count as modified.
    while (i < sealed.size() || j < now.size()) {
        if (i < sealed.size() && j < now.size() && sealed[i] == now[j]) {
            ++i;
            ++j;
            continue;
        }
        // When `now` is used up, the loop condition guarantees that sealed[i] exists; the next
        // test relies on the same for now[j].
        if (j >= now.size() || (i < sealed.size() && path_of(sealed[i]) < path_of(now[j]))) {
            return "file missing: " + bundle + "/" + path_of(sealed[i]);
        }
        if (i >= sealed.size() || path_of(now[j]) < path_of(sealed[i])) {
            return "file added: " + bundle + "/" + path_of(now[j]);
        }
        return "file modified: " + bundle + "/" + path_of(now[j]);
    }
    return std::nullopt;
}

int verify(const fs::path& root, const std::string& bundle)
{
    const auto seal = read_seal(bundle);
    if (!seal) {
        std::fprintf(stderr, "%s: code object is not signed at all\nIn architecture: x86_64\n", bundle.c_str());
        return 1;
    }
    // Only a seal with a team carries a key and signature to check; for an ad-hoc one the
    // comparison of entries decides alone.
    if (!seal->team.empty()) {
        const auto key = from_hex(seal->key_hex, crypto_sign_PUBLICKEYBYTES);
        const auto signature = from_hex(seal->signature_hex, crypto_sign_BYTES);
        if (!key || !signature ||
            crypto_sign_verify_detached(signature->data(),
                                        reinterpret_cast<const unsigned char*>(seal->manifest.data()),
                                        seal->manifest.size(), key->data()) != 0) {
            std::fprintf(stderr, "%s: invalid signature (code or signature have been modified)\n", bundle.c_str());
            return 1;
        }
        // The key comes from the seal itself, so a good signature shows only that the key's holder
        // made it. The trust list is what ties that key to the team.
        if (!trusted(root, seal->team, seal->key_hex)) {
            std::fprintf(stderr, "%s: CSSMERR_TP_NOT_TRUSTED\n", bundle.c_str());
            return 1;
        }
    }
    if (const auto difference = first_difference(bundle, seal->entries, entry_lines(bundle))) {
        std::fprintf(stderr, "%s: a sealed resource is missing or invalid\n%s\n", bundle.c_str(), difference->c_str());
        return 1;
    }
    return 0;
}

// Reports what the seal says without checking the signature, the trust list or the files, so a
// bundle that fails verify can still be displayed with exit 0. Executable and identifier are
// derived from the bundle's file name, not read from its contents.
int display(const std::string& bundle)
{
    const auto seal = read_seal(bundle);
    if (!seal) {
        std::fprintf(stderr, "%s: code object is not signed at all\n", bundle.c_str());
        return 1;
    }
    const auto name = fs::path(bundle).stem().string();
    std::fprintf(stderr, "Executable=%s/Contents/MacOS/%s\n", bundle.c_str(), name.c_str());
    std::fprintf(stderr, "Identifier=com.varn.%s\n", name.c_str());
    std::fprintf(stderr, "Format=app bundle with Mach-O thin (x86_64)\n");
    std::fprintf(stderr, "CodeDirectory v=20500 size=%zu flags=0x10000(runtime) hashes=%zu+7 location=embedded\n",
                 seal->manifest.size(), seal->entries.size());
    if (seal->team.empty()) {
        std::fprintf(stderr, "Signature=adhoc\nTeamIdentifier=not set\n");
    } else {
        std::fprintf(stderr, "Authority=Developer ID Application: Fixture (%s)\n", seal->team.c_str());
        std::fprintf(stderr, "TeamIdentifier=%s\n", seal->team.c_str());
    }
    std::fprintf(stderr, "Sealed Resources version=2 rules=13 files=%zu\n", seal->entries.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto root = standin::start_call("codesign", argc, argv);
    if (!root) {
        return 1;
    }
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        std::fputs("codesign: libsodium failed to start\n", stderr);
        return 1;
    }
    enum class Mode
    {
        None,
        Sign,
        Verify,
        Display
    } mode = Mode::None;
    std::string identity;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The identity is consumed here, so the "-" of an ad-hoc signature never reaches the test
        // for unknown options. A --sign with nothing after it does get there and exits 2. When
        // several modes are given, the last one wins.
        if ((arg == "--sign" || arg == "-s") && i + 1 < argc) {
            mode = Mode::Sign;
            identity = argv[++i];
        } else if (arg == "--verify" || arg == "-v") {
            mode = Mode::Verify;
        } else if (arg == "-d" || arg == "--display") {
            mode = Mode::Display;
        } else if (arg == "--deep" || arg == "--strict" || arg == "--force" || arg == "-f" ||
                   arg.rfind("--verbose", 0) == 0 || arg.rfind("--strict=", 0) == 0 ||
                   arg.rfind("--timestamp", 0) == 0) {
        } else if (!arg.empty() && arg.front() == '-') {
            std::fprintf(stderr, "codesign: unrecognized option `%s'\n", arg.c_str());
            return 2;
        } else {
            paths.push_back(strip_slash(arg));
        }
    }
    // Exactly one bundle is accepted per call. Wrong usage exits 2, while a failed operation exits
    // 1.
    if (mode == Mode::None || paths.size() != 1) {
        std::fputs("Usage: codesign -s identity [-fv*] path ...\n       codesign -v [-v*] path ...\n"
                   "       codesign -d [options] path ...\n",
                   stderr);
        return 2;
    }
    const auto& bundle = paths[0];
    struct stat info
    {};
    if (::stat(bundle.c_str(), &info) != 0) {
        std::fprintf(stderr, "%s: No such file or directory\n", bundle.c_str());
        return 1;
    }
    try {
        switch (mode) {
        case Mode::Sign:
            return sign(identity, bundle);
        case Mode::Verify:
            return verify(*root, bundle);
        case Mode::Display:
            return display(bundle);
        // None has already returned with the usage text; the case is listed so that the switch
        // names each mode.
        case Mode::None:
            break;
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", bundle.c_str(), failure.text.c_str());
        return 1;
    }
    return 2;
}
