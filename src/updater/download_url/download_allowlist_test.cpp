/*
 * Tests the rewriting of release page URLs, the allowlist and the file name check from tables.
 * allow_cases feeds two tests: one calls download_url_allowed, the other hands the same URLs to
 * Node's URL parser, and allowed_by_node applies the same rules to what Node reports. Both are
 * held against the table's own verdict, so a difference between the two parsers that changes a
 * verdict shows up as a failure in one of them. The Node test starts an outside process and fails
 * when that cannot run.
 */
#include "download_url.h"
#include "peers.h"
#include "release_asset_host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace libtarnwick::updater {
namespace {

// Must stay above kAsset, which is built from it: constants in one file are initialised in the
// order of their definition.
const std::string kHost(kReleaseAssetHost);
const std::string kAsset = "https://" + kHost + "/tarnwick/tarnwick/releases/download/2.0.1/tarnwick-2.0.1-x86_64.dmg";

TEST(DownloadAllowlist, ReleasePagesBecomeImageUrls)
{
    struct Case
    {
        const char* name;
        std::string release_url;
        std::string version;
        std::string url;
    };
    // The replacement sees plain text, not URL parts, so it also changes the host
    // "tagged.example". In "tatagg" the scan keeps "ta", replaces the "tag" at index 2 and keeps
    // the last "g", which gives "tadownloadg".
    const Case cases[] = {
        {"a release page", "https://" + kHost + "/tarnwick/tarnwick/releases/tag/2.0.1", "2.0.1", kAsset},
        {"a trailing slash", "https://" + kHost + "/tarnwick/tarnwick/releases/tag/", "",
         "https://" + kHost + "/tarnwick/tarnwick/releases/download//tarnwick--x86_64.dmg"},
        {"no slash", "2.0.1", "2.0.1", "2.0.1/tarnwick-2.0.1-x86_64.dmg"},
        {"tag inside the host and the version", "https://tagged.example/tarnwick/tarnwick/releases/tag/1.0-tag",
         "1.0-download",
         "https://downloadged.example/tarnwick/tarnwick/releases/download/1.0-download/"
         "tarnwick-1.0-download-x86_64.dmg"},
        {"overlapping tags are replaced left to right", "tatagg", "tadownloadg",
         "tadownloadg/tarnwick-tadownloadg-x86_64.dmg"},
        {"empty", "", "", "/tarnwick--x86_64.dmg"},
    };
    for (const auto& c : cases) {
        const auto target = make_download_url(c.release_url);
        EXPECT_EQ(target.version, c.version) << c.name;
        EXPECT_EQ(target.url, c.url) << c.name;
    }
}

struct AllowCase
{
    const char* name;
    std::string url;
    bool allowed;
};

std::vector<AllowCase> allow_cases()
{
    const std::string base = "https://" + kHost + "/tarnwick/tarnwick/releases/download/";
    std::string upper_host = kHost;
    // A URL parser lower-cases the host, so only the comparison with the raw text can refuse this
    // one. The row needs a host that starts with a lower-case letter.
    upper_host[0] = static_cast<char>(std::toupper(upper_host[0]));
    // Dot segments are resolved by the parser before the path rules apply: "2.0.1/.." leaves five
    // segments, "2.0.1/." leaves six with an empty last one, and both are refused. A backslash
    // counts as a slash, so "2.0.1\x.dmg" has the six segments needed while "2.0.1/a\x.dmg" has
    // seven. The written-out port 443 vanishes in parsing and is caught by the raw prefix.
    return {
        {"the asset", kAsset, true},
        {"another file name", base + "2.0.1/notes.txt", true},
        {"a tag holding the replaced word",
         make_download_url("https://" + kHost + "/tarnwick/tarnwick/releases/tag/v-tag").url, true},
        {"clear text", "http://" + kHost + "/tarnwick/tarnwick/releases/download/2.0.1/tarnwick-2.0.1-x86_64.dmg",
         false},
        {"upper case in the raw host", "https://" + upper_host + "/tarnwick/tarnwick/releases/download/2.0.1/x.dmg",
         false},
        {"the default port written out", "https://" + kHost + ":443/tarnwick/tarnwick/releases/download/2.0.1/x.dmg",
         false},
        {"another port", "https://" + kHost + ":8443/tarnwick/tarnwick/releases/download/2.0.1/x.dmg", false},
        {"a user name", "https://user@" + kHost + "/tarnwick/tarnwick/releases/download/2.0.1/x.dmg", false},
        {"a password", "https://user:pw@" + kHost + "/tarnwick/tarnwick/releases/download/2.0.1/x.dmg", false},
        {"a query", kAsset + "?x=1", false},
        {"an empty query", kAsset + "?", false},
        {"a fragment", kAsset + "#top", false},
        {"an empty fragment", kAsset + "#", false},
        {"another owner", "https://" + kHost + "/other/tarnwick/releases/download/2.0.1/x.dmg", false},
        {"another repository", "https://" + kHost + "/tarnwick/other/releases/download/2.0.1/x.dmg", false},
        {"the release page itself", "https://" + kHost + "/tarnwick/tarnwick/releases/tag/2.0.1/x.dmg", false},
        {"an extra segment", base + "2.0.1/extra/x.dmg", false},
        {"a trailing slash", kAsset + "/", false},
        {"an empty tag", base + "/tarnwick--x86_64.dmg", false},
        {"a file name of two dots", base + "2.0.1/..", false},
        {"two dots percent-encoded", base + "2.0.1/%2e%2E", false},
        {"a dot", base + "2.0.1/.", false},
        {"dots that climb out", base + "../../../../etc/x.dmg", false},
        {"a backslash is a slash", base + "2.0.1\\x.dmg", true},
        {"a backslash adds a segment", base + "2.0.1/a\\x.dmg", false},
        {"a colon in the file name", base + "2.0.1/a:b.dmg", false},
        {"another host", "https://elsewhere.example/tarnwick/tarnwick/releases/download/2.0.1/x.dmg", false},
        {"a host changed by the replacement",
         make_download_url("https://tag." + kHost + "/tarnwick/tarnwick/releases/tag/2.0.1").url, false},
        {"the host with a suffix", "https://" + kHost + ".evil.example/tarnwick/tarnwick/releases/download/2.0.1/x.dmg",
         false},
        {"the host with a trailing dot", "https://" + kHost + "./tarnwick/tarnwick/releases/download/2.0.1/x.dmg",
         false},
        {"nothing after the host", "https://" + kHost + "/", false},
        {"not a URL", "https://" + kHost + "/%zz/[", false},
        {"empty", "", false},
    };
}

// The allowlist's rules applied to Node's view of the URL: scheme, host, credentials, port,
// query and fragment (from the serialised form: Node shows an empty query as ""), and the path.
bool allowed_by_node(const std::string& raw, const nlohmann::json& node)
{
    // The raw prefix is checked here as well, since Node's fields no longer show an upper-case
    // host or a written-out default port.
    if (!node.value("ok", false) || !raw.starts_with("https://" + kHost + "/")) {
        return false;
    }
    const auto href = node["href"].get<std::string>();
    if (node["protocol"] != "https:" || node["hostname"] != kHost || node["username"] != "" || node["password"] != "" ||
        node["port"] != "" || href.find_first_of("?#") != std::string::npos) {
        return false;
    }
    std::vector<std::string> segments;
    // The added "/" keeps a trailing empty segment, which getline would otherwise drop: "/a/"
    // becomes "a//" and gives "a" and "", as the URL parser counts it.
    std::istringstream path(node["pathname"].get<std::string>().substr(1) + "/");
    for (std::string segment; std::getline(path, segment, '/');) {
        segments.push_back(segment);
    }
    // The size comes first, because the indexes after it need all six segments.
    return segments.size() == 6 && segments[0] == "tarnwick" && segments[1] == "tarnwick" &&
           segments[2] == "releases" && segments[3] == "download" && !segments[4].empty() &&
           is_safe_file_name(segments[5]);
}

TEST(DownloadAllowlist, OnlyTheProductsOwnReleaseAssets)
{
    for (const auto& c : allow_cases()) {
        EXPECT_EQ(download_url_allowed(c.url), c.allowed) << c.name << ": " << c.url;
    }
}

TEST(DownloadAllowlist, TheParserSeesEachUrlAsNodeDoes)
{
    const auto cases = allow_cases();
    std::string input;
    for (const auto& c : cases) {
        // JSON quoting keeps each URL on one line, even the empty one, so line i of the output can
        // be matched to case i.
        input += nlohmann::json(c.url).dump() + "\n";
    }
    const auto script = (qel_common::testing::source_dir() / "libs/qel_common/src/url/url_fields.js").string();
    const auto out = qel_common::testing::run_command({"/usr/bin/env", "node", script}, input);
    ASSERT_EQ(out.exit_code, 0) << "node's URL is missing: install nodejs (scripts/install-deps)";
    std::istringstream lines(out.out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        // Stops before cases[i] would run past the end if more lines come back; the check after
        // the loop catches too few.
        ASSERT_LT(i, cases.size());
        EXPECT_EQ(allowed_by_node(cases[i].url, nlohmann::json::parse(line)), cases[i].allowed)
            << cases[i].name << ": " << line;
    }
    EXPECT_EQ(i, cases.size());
}

TEST(DownloadAllowlist, SafeFileNames)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    // Only the exact names "." and ".." are special, so three dots pass. The colon rule refuses
    // "C:x".
    const Case cases[] = {
        {"tarnwick-2.0.1-x86_64.dmg", true},
        {"a", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"a\\b", false},
        {"C:x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_safe_file_name(c.name), c.safe) << c.name;
    }
}

} // namespace
} // namespace libtarnwick::updater
