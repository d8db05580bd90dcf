// make-fixture-bundle: the fixture bundle builder for shell tests (bats).
//
//   make_fixture_bundle --root ROOT --out FOLDER [--app NAME] [--version TEXT]
//                       [--team TEAMID | --adhoc | --unsigned] [--untrusted]
//                       [--framework] [--no-service] [--no-app-executable] [--no-version]
//                       [--conf KEY=VALUE]... [--file PATH=CONTENT]... [--link PATH=TARGET]...
//                       [--image IMAGE]
//
// Installs the tool stand-ins below ROOT (fixture_bundle.h), makes FOLDER/NAME.app, seals it
// (default team "FIXTURETM1", trusted unless --untrusted), packs FOLDER as IMAGE when asked,
// and prints the bundle's path (and the image's on a second line).

#include "fixture_bundle.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

using namespace libtarnwick::updater::testing;

// Cuts at the first '=', so the value may itself contain more of them: "A=b=c" gives key "A" and
// value "b=c". An empty key or value is accepted. Without any '=' it returns false and leaves both
// outputs untouched.
bool split_pair(const std::string& text, std::string& key, std::string& value)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    key = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

// Returns the exit status for a bad command line, 2, which main passes on; a failure while
// building gives 1 instead, so a shell test can tell the two apart.
int usage()
{
    std::fputs("usage: make_fixture_bundle --root ROOT --out FOLDER [--app NAME] [--version TEXT] "
               "[--team TEAMID|--adhoc|--unsigned] [--untrusted] [--framework] [--no-service] "
               "[--no-app-executable] [--no-version] [--conf K=V]... [--file P=CONTENT]... "
               "[--link P=TARGET]... [--image IMAGE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    std::string out;
    std::string image;
    // Read only when the bundle is sealed with a team key; --adhoc and --unsigned leave it unused.
    std::string team = "FIXTURETM1";
    bool adhoc = false;
    bool unsigned_bundle = false;
    bool trusted = true;
    FixtureBundleSpec spec;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails its test below and falls through to
        // usage(). The next word is taken as it is, even if it looks like an option: "--root
        // --out" sets root to "--out".
        const bool has_value = i + 1 < argc;
        std::string key;
        std::string value;
        if (arg == "--root" && has_value) {
            root = argv[++i];
        } else if (arg == "--out" && has_value) {
            out = argv[++i];
        } else if (arg == "--app" && has_value) {
            spec.app_name = argv[++i];
        } else if (arg == "--version" && has_value) {
            spec.version = argv[++i];
        } else if (arg == "--team" && has_value) {
            team = argv[++i];
        } else if (arg == "--image" && has_value) {
            image = argv[++i];
        } else if (arg == "--adhoc") {
            adhoc = true;
        } else if (arg == "--unsigned") {
            unsigned_bundle = true;
        } else if (arg == "--untrusted") {
            trusted = false;
        } else if (arg == "--framework") {
            spec.with_framework = true;
        } else if (arg == "--no-service") {
            spec.with_service = false;
        } else if (arg == "--no-app-executable") {
            spec.with_app_executable = false;
        } else if (arg == "--no-version") {
            // The && order matters: i moves on only once a following word is known to exist. If
            // that word has no '=', the condition is false although i has advanced, but no later
            // branch matches "--conf", so the chain ends in usage().
            spec.with_version_key = false;
        } else if (arg == "--conf" && has_value && split_pair(argv[++i], key, value)) {
            spec.app_config[key] = value;
        } else if (arg == "--file" && has_value && split_pair(argv[++i], key, value)) {
            spec.extra.push_back({BundleEntry::Kind::File, key, value, 0644});
        } else if (arg == "--link" && has_value && split_pair(argv[++i], key, value)) {
            spec.extra.push_back({BundleEntry::Kind::Link, key, value, 0644});
        } else {
            return usage();
        }
    }
    // Catches an option given with an empty string as well as one left out.
    if (root.empty() || out.empty()) {
        return usage();
    }
    try {
        const auto tools = install_tool_standins(root);
        const auto bundle = make_bundle(out, spec);
        // With both flags given, --adhoc wins over --unsigned. The team and trust settings matter
        // only in the last branch.
        if (adhoc) {
            sign_bundle_ad_hoc(tools, bundle);
        } else if (!unsigned_bundle) {
            sign_bundle(tools, bundle, signing_key(root, team, trusted));
        }
        // Printed before packing, so when pack_image throws, standard output still holds the
        // bundle's path while the exit status is 1.
        std::printf("%s\n", bundle.c_str());
        if (!image.empty()) {
            pack_image(out, image);
            std::printf("%s\n", image.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fixture_bundle: %s\n", error.what());
        return 1;
    }
    return 0;
}
