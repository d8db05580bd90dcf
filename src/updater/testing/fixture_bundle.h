#pragma once

// Fixture application bundles and disk images for the updater's tests and the script's bats
// tests: a bundle built from the fixture app (fixture_app.cpp), sealed by the codesign stand-in
// and packed as our disk image (a POSIX tar archive of the volume root). Failures throw
// std::runtime_error; gtest reports them as test failures.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace libtarnwick::updater::testing {

// The updater's tool stand-ins copied below a system root at the Mac's places
// (<root>/usr/bin/{hdiutil,ditto,codesign}, <root>/usr/libexec/PlistBuddy), each folder with a
// tools.root naming the root. Copies, since a stand-in finds its root beside its own executable.
struct ToolStandins
{
    std::filesystem::path hdiutil;
    std::filesystem::path ditto;
    std::filesystem::path plist_buddy;
    std::filesystem::path codesign;
};
ToolStandins install_tool_standins(const std::filesystem::path& root);

// An Ed25519 signing identity for the codesign stand-in: <root>/etc/codesign-keys/<team>.key
// ("TEAM SEEDHEX"), made once and then reused; trusted adds "TEAM PUBLICKEYHEX" to
// <root>/etc/codesign-trust (once).
struct SigningKey
{
    std::string team;
    std::filesystem::path key_file;
};
SigningKey signing_key(const std::filesystem::path& root, const std::string& team, bool trusted = true);

struct BundleEntry
{
    enum class Kind
    {
        File,
        Folder,
        Link,
        Fifo
    };
    Kind kind = Kind::File;
    std::string path;  // relative to the bundle, such as "Contents/Resources/a.txt"
    std::string value; // a file's content or a link's target
    mode_t mode = 0644;
};

struct FixtureBundleSpec
{
    std::string app_name = "Varno";
    // CFBundleShortVersionString as written into Info.plist (white space and all).
    std::string version = "1.0.0";
    bool with_version_key = true;
    bool with_app_executable = true;
    bool with_service = true;
    // Contents/Frameworks/Fixture.framework/Versions/A with the link Current -> A and the
    // framework's top-level links to Versions/Current, as a real framework has them.
    bool with_framework = false;
    std::vector<BundleEntry> extra;
    // fixture.conf for the fixture app; "version" defaults to the version (trimmed).
    std::map<std::string, std::string> app_config;
};

// Makes <folder>/<app>.app (folder made when missing) and returns its path.
std::filesystem::path make_bundle(const std::filesystem::path& folder, const FixtureBundleSpec& spec);

// Seals the bundle with the codesign stand-in; an empty team signs ad hoc.
void sign_bundle(const ToolStandins& tools, const std::filesystem::path& bundle, const SigningKey& key);
void sign_bundle_ad_hoc(const ToolStandins& tools, const std::filesystem::path& bundle);

// One member of a hand-made image, for names that no folder can hold ("../x", "/etc/x").
struct ImageMember
{
    char type = '0'; // '0' file, '2' link, '5' folder
    std::string name;
    std::string value; // a file's content or a link's target
    mode_t mode = 0644;
};

// The image of a volume folder: every entry below it, in name order, names relative to it.
void pack_image(const std::filesystem::path& volume, const std::filesystem::path& image);
void pack_members(const std::vector<ImageMember>& members, const std::filesystem::path& image);

// Runs argv (argv[0] a path, no shell) and collects both streams; exit_code is -1 unless it exited.
struct ProgramOutput
{
    int exit_code = -1;
    std::string out;
    std::string err;
};
ProgramOutput run_program(const std::vector<std::string>& argv);

// A line per entry below the bundle: kind, relative path, the file's SHA-256 and mode or the
// link's target. Two trees with the same manifest hold the same bundle.
std::string tree_manifest(const std::filesystem::path& bundle);

} // namespace libtarnwick::updater::testing
