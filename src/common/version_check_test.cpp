/*
 * Tests the version arithmetic, the answer parser, and the whole check over TLS against local
 * scripted servers. The first two are tables of cases fed to plain functions and need no fixture
 * state. The network tests share VersionCheckTest, which keeps one set of servers per suite in a
 * directory of its own and, before a test, installs trust, a fixed system description and a
 * listener for global events. A typical network test plants a URL in the process-wide
 * software_update_url, runs the check to its end, then compares the returned result, the stored
 * URL and the recorded events.
 */
#include "version_check.h"
#include "version_number.h"
#include "version_response.h"

#include "fingerprint/fingerprint.h"
#include "global_events.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "runtime/block_on.h"
#include "system_info.h"
#include "tls/tls_choice.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cctype>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace libtarnwick::common {
namespace {

// One version text and the number expected for it. The name becomes part of the test's name, so it
// must be unique within the table and hold only letters, digits and underscores.
struct NumberCase
{
    const char* name;
    std::string version;
    std::int64_t number;
};

// The last main piece weighs 10 instead of 1, which leaves room for a suffix: 1.6.1 gives 1006001
// + 9 = 1006010, while 1.6.0-3 gives 1006000 + 3. The text is split at the first dash before it is
// split at dots, so 1.-6.0 has the main part "1." (1, then 1000) and the suffix "6.0", which is
// not a number and adds 0. The values that wrap are computed unsigned and then cast, because the
// signed arithmetic would overflow in the table itself.
const NumberCase kNumberCases[] = {
    {"BuiltIn", "1.6.0-varno", 1006000},
    {"Patch", "1.6.1", 1006010},
    {"SuffixNumber", "1.6.0-3", 1006003},
    {"SuffixThenMore", "1.6.0-3-beta", 1006003},
    {"SuffixNotANumber", "1.6.0-rc1", 1006000},
    {"Major", "2.0.0", 2000000},
    {"TwoPieces", "1.7", 1070},
    {"OnePiece", "5", 50},
    {"Empty", "", 0},
    {"OnlyDash", "-", 0},
    {"DashThenNumber", "-7", 7},
    {"PlusSign", "+5", 50},
    {"PlusSignedPieces", "1.+6.0", 1006000},
    {"DashEndsTheMainPart", "1.-6.0", 1000},
    {"LoneSign", "1.+.0", 1000000},
    {"DoubleSign", "1.+-6.0", 1000},
    {"DashAfterASign", "1.+-6", 1006},
    {"EmptyPieces", "1..0", 1000000},
    {"TrailingDot", "1.6.", 1006000},
    {"SpaceInPiece", "1. 6.0", 1000000},
    {"LetterInPiece", "1.6a.0", 1000000},
    {"EmptySuffix", "1.6.0--4", 1006000},
    {"PlusSuffix", "1.6.0-+4", 1006004},
    {"PieceAtMaximum", "9223372036854775807", static_cast<std::int64_t>(0x7FFFFFFFFFFFFFFFu * 10u)},
    {"PieceBeyondRangeIsZero", "9223372036854775808.1", 10},
    {"SuffixBeyondRangeIsZero", "1.6.0-9223372036854775808", 1006000},
    {"SuffixAtMaximumWraps", "1.6.0-9223372036854775807", static_cast<std::int64_t>(1006000u + 0x7FFFFFFFFFFFFFFFu)},
    {"ManyPiecesWrap", "999.999.999.999.999.999.999",
     static_cast<std::int64_t>(
         ((((((999ull * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) +
         999ull * 9)},
};

class VersionCheckNumber : public ::testing::TestWithParam<NumberCase>
{};

TEST_P(VersionCheckNumber, Value)
{
    EXPECT_EQ(version_to_number(GetParam().version), GetParam().number) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckNumber, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionCheckNumber, NewerThanTheBuiltInVersion)
{
    // The suffix "varno" is not a number and adds 0, so the built-in version equals plain 1.6.0,
    // at 1006000.
    const auto built_in = version_to_number("1.6.0-varno");
    EXPECT_GT(version_to_number("1.6.1"), built_in);
    EXPECT_GT(version_to_number("1.6.0-1"), built_in);
    EXPECT_EQ(version_to_number("1.6.0"), built_in);
    // Missing pieces are not filled in: 1 × 1000 + 7, plus 7 × 9, makes 1070, far below 1006000.
    EXPECT_LT(version_to_number("1.7"), built_in);
    EXPECT_LT(version_to_number(""), built_in);
}

struct ResponseCase
{
    const char* name;
    std::string body;
    const char* url; // nullptr: a decoding error
};

// The object cases hold the parser to one direct "url" member: a deeper one neither answers nor
// counts as a repeat. The two limit cases pad with spaces before the closing brace. The opening
// {"url":"u" takes 10 bytes, so the limit less 11 spaces plus the brace comes to exactly the
// limit, and one more space goes past it.
const ResponseCase kResponseCases[] = {
    {"Object", R"({"url":"https://example.org/releases/1.6.1"})", "https://example.org/releases/1.6.1"},
    {"ObjectWithWhiteSpace", " \r\n\t{ \"url\" : \"u\" }\n ", "u"},
    {"ExtraMembersReadPast", R"({"a":1,"url":"u","b":{"url":[1,{"url":2}]},"c":[null,true]})", "u"},
    {"NestedUrlIsNotTheAnswer", R"({"x":{"url":"inner"}})", nullptr},
    {"MissingUrl", R"({"version":"1.6.1"})", nullptr},
    {"EmptyObject", "{}", nullptr},
    {"RepeatedUrl", R"({"url":"a","url":"b"})", nullptr},
    {"RepeatedUrlSameValue", R"({"url":"a","x":0,"url":"a"})", nullptr},
    {"UrlNumber", R"({"url":1})", nullptr},
    {"UrlNull", R"({"url":null})", nullptr},
    {"UrlObject", R"({"url":{}})", nullptr},
    {"UrlArray", R"({"url":["u"]})", nullptr},
    {"OneElementArray", R"(["https://example.org/x/1.6.1"])", "https://example.org/x/1.6.1"},
    {"EmptyArray", "[]", nullptr},
    {"TwoElementArray", R"(["a","b"])", nullptr},
    {"ArrayOfNumber", "[1]", nullptr},
    {"ArrayOfArray", R"([["u"]])", nullptr},
    {"ArrayOfObject", R"([{"url":"u"}])", nullptr},
    {"TopLevelText", R"("u")", nullptr},
    {"TopLevelNumber", "1", nullptr},
    {"TrailingBytes", R"({"url":"u"}x)", nullptr},
    {"TwoValues", R"({"url":"u"} {"url":"v"})", nullptr},
    {"Truncated", R"({"url":"u")", nullptr},
    {"Empty", "", nullptr},
    {"HtmlErrorPage", "<html>500</html>", nullptr},
    {"EscapedUrl", R"({"url":"a\/b\u00e9"})", "a/b\xc3\xa9"},
    {"NotUtf8", "{\"url\":\"\xff\"}", nullptr},
    {"AtTheLimit", "{\"url\":\"u\"" + std::string(kMaxVersionResponseBytes - 11, ' ') + "}", "u"},
    {"BeyondTheLimit", "{\"url\":\"u\"" + std::string(kMaxVersionResponseBytes - 10, ' ') + "}", nullptr},
};

class VersionCheckResponse : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P(VersionCheckResponse, Grammar)
{
    const auto result = parse_version_response(GetParam().body);
    if (GetParam().url == nullptr) {
        // The detail after the prefix can be the JSON library's own text, so only the kind and the
        // prefix are compared.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, qel_common::ErrorKind::InvalidData);
        EXPECT_TRUE(result.error().text.starts_with("Failed to decode version response: ")) << result.error().text;
    } else {
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckResponse, ::testing::ValuesIn(kResponseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace libtarnwick::common

namespace libtarnwick::common {
namespace {

namespace fs = std::filesystem;
using qel_common::tls::TlsType;
using qels_http::testing::https_url;
using qels_http::testing::Peers;
using qels_http::testing::ScriptedServer;

// Percent-encodes bytes other than letters, digits, "-", "." and "_", so that a whole JSON body
// fits into one query parameter: "{" (0x7B) becomes "%7B".
std::string query_escaped(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values other than EOF and a negative
    // shift result would index before the start of the hex table.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A fixed system description, so that the expected request does not depend on the host. The quote
// inside the product version makes the body test show that the text is escaped as JSON.
class OsVersion final : public platform::darwin::SystemInfo
{
public:
    std::vector<platform::darwin::LogicalCpu> logical_cpus() override { return {{"Test CPU", 2400}}; }
    qel_common::Result<std::uint32_t> sysctl_u32(std::string_view) override { return 2u; }
    std::string os_product_version() override { return "12.9\"x"; }
};

// The servers live for a whole suite, the recorded events for one test. VersionCheckAnswer derives
// from this fixture and runs the suite hooks again for itself, so the teardown has to leave no
// servers and no directory behind.
class VersionCheckTest : public qel_common::testing::IsolatedTest
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        base_ = fs::temp_directory_path() / ("varno-version-" + std::to_string(getpid()));
        peers_ = new Peers(base_);
    }
    static void TearDownTestSuite()
    {
        // The peers were built on this directory, so they go before it is removed.
        delete peers_;
        peers_ = nullptr;
        fs::remove_all(base_);
    }
    void SetUp() override
    {
        IsolatedTest::SetUp();
        peers_->pki.install_trust();
        platform::darwin::set_system_info(std::make_shared<OsVersion>());
        // Reads the stored URL at the moment of the event, which lets a test tell whether the
        // event went out before or after the store. Both vectors grow together, so one index means
        // the same event in each.
        set_global_event_listener("main", [this](const std::string& event) {
            events_.push_back(event);
            url_at_event_.push_back(software_update_url());
        });
    }
    void TearDown() override
    {
        platform::darwin::set_system_info(nullptr);
        IsolatedTest::TearDown();
    }

    // The wanted status and body travel in the URL, so many cases can share one server without
    // setting it up for each. Unescaped, a "&" or "#" in the body would cut the parameter short.
    static std::string endpoint(const ScriptedServer& server, int status, const std::string& body)
    {
        return https_url(server, "localhost",
                         "/version/latest?status=" + std::to_string(status) + "&body=" + query_escaped(body));
    }
    // Blocks until the check has finished, so its effects can be examined on return.
    static qel_common::Result<void> check(const std::string& url)
    {
        return qel_common::runtime::block_on(check_software_version_at(url));
    }

    std::vector<std::string> events_;
    std::vector<std::string> url_at_event_;
    static inline fs::path base_;
    static inline Peers* peers_ = nullptr;
};

TEST_F(VersionCheckTest, RequestBodyByteForByte)
{
    // A server of this test's own, so that its request log holds nothing from checks made by other
    // tests.
    ScriptedServer origin(base_, "p_leaf");
    ASSERT_TRUE(check(endpoint(origin, 200, R"({"url":"https://example.org/r/1.6.0"})")).has_value());
    const auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto fingerprint = qel_common::fingerprint::cached_device_fingerprint(
        {"eol", "endianness", "brand", "speed_max", "cores", "physical_cores", "mem_total", "platform", "arch", "id",
         "addr"});
    // The fingerprint is expected as a JSON array of decimal byte values without spaces, in the
    // form [7,255].
    std::string device_id = "[";
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        device_id += (i ? "," : "") + std::to_string(fingerprint[i]);
    }
    device_id += "]";
    // Spelled out as text because the order of the members is part of the test; nlohmann::json
    // would sort them by name.
    const std::string expected = R"({"os":"macos","os_version":"12.9\"x","arch":"x86_64","device_id":)" + device_id +
                                 R"(,"typ":"tarnwick-client"})";
    EXPECT_EQ(requests[0]["method"], "POST");
    const auto encoded = requests[0]["body"].get<std::string>();
    // The server records the body as base64. That text is longer than the bytes it encodes, so a
    // buffer of its length is enough; length receives the real count, and only that many bytes are
    // compared.
    std::vector<unsigned char> decoded(encoded.size());
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), encoded.data(), encoded.size(), nullptr, &length,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(length)), expected);
    EXPECT_GE(fingerprint.size(), 64u);
}

struct AnswerCase
{
    const char* name;
    int status;
    std::string body;
    bool succeeds;
    std::string url_after; // software_update_url after the check, which starts as "earlier"
    bool event;
};

// A newer version stores its URL and sends an event, an answer that decodes but is not newer
// clears the stored URL, and a decoding failure leaves "earlier" in place. The HTTP status does
// not decide: a 500 with a valid body succeeds. The version is what follows the last slash, so a
// trailing slash leaves an empty text that counts as 0, while 9.0.0 without a slash is read whole.
const AnswerCase kAnswerCases[] = {
    {"SameVersionIsNotNewer", 200, R"({"url":"https://example.org/r/1.6.0"})", true, "", false},
    {"NewerPatch", 200, R"({"url":"https://example.org/r/1.6.1"})", true, "https://example.org/r/1.6.1", true},
    {"SuffixCounts", 200, R"({"url":"https://example.org/r/1.6.0-1"})", true, "https://example.org/r/1.6.0-1", true},
    {"TwoPieceVersionIsOlder", 200, R"({"url":"https://example.org/r/1.7"})", true, "", false},
    {"UrlEndingInSlash", 200, R"({"url":"https://example.org/r/2.0.0/"})", true, "", false},
    {"UrlWithoutSlash", 200, R"({"url":"9.0.0"})", true, "9.0.0", true},
    {"ErrorStatusWithValidBody", 500, R"({"url":"https://example.org/r/1.6.1"})", true, "https://example.org/r/1.6.1",
     true},
    {"ExtraMembers", 200, R"({"name":"x","url":"https://example.org/r/1.6.1","size":3})", true,
     "https://example.org/r/1.6.1", true},
    {"MissingUrlLeavesTheOldOne", 200, R"({"name":"x"})", false, "earlier", false},
    {"ErrorPageLeavesTheOldOne", 502, "<html>bad gateway</html>", false, "earlier", false},
};

class VersionCheckAnswer : public VersionCheckTest, public ::testing::WithParamInterface<AnswerCase>
{};

TEST_P(VersionCheckAnswer, Outcome)
{
    const auto& c = GetParam();
    // Planted so that a cleared URL and an untouched one look different afterwards.
    set_software_update_url("earlier");
    const auto result = check(endpoint(peers_->p_leaf, c.status, c.body));
    EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().text);
    if (!result) {
        EXPECT_TRUE(result.error().text.starts_with("Failed to decode version response: ")) << result.error().text;
    }
    EXPECT_EQ(software_update_url(), c.url_after);
    if (c.event) {
        // Asserted, not just expected, because the lines below index the first event.
        ASSERT_EQ(events_.size(), 1u);
        const auto event = nlohmann::json::parse(events_[0]);
        EXPECT_EQ(event, (nlohmann::json{{"name", "check_software_update_finish"}, {"url", c.url_after}}));
        // The event goes out before the URL is stored.
        EXPECT_EQ(url_at_event_[0], "earlier");
    } else {
        EXPECT_TRUE(events_.empty());
    }
    // The check writes no lines of its own.
    for (const auto& record : logs.records()) {
        EXPECT_FALSE(record.target.starts_with("libtarnwick::")) << record.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The requested body is one byte over the limit. The stored URL has to survive this as it does
// other decoding failures.
TEST_F(VersionCheckTest, AnswerOverOneMebibyteIsADecodingError)
{
    set_software_update_url("earlier");
    const auto url =
        https_url(peers_->p_leaf, "localhost", "/version/latest?size=" + std::to_string(kMaxVersionResponseBytes + 1));
    const auto result = check(url);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "Failed to decode version response: more than 1 MiB");
    EXPECT_EQ(software_update_url(), "earlier");
}

// With no choice recorded for the URL, a server that fails under portable TLS is still reached
// through system TLS, and that choice is recorded. The record must not allow invalid certificates.
TEST_F(VersionCheckTest, PortableFailingWithNothingCachedRecordsSystemTls)
{
    const auto url = endpoint(peers_->s_leaf, 200, R"({"url":"https://example.org/r/1.6.1"})");
    ASSERT_TRUE(check(url).has_value());
    EXPECT_EQ(qel_common::tls::tls_type_for_url(url), TlsType::SystemTls);
    EXPECT_EQ(qel_common::tls::accept_invalid_cert_for_url(url), false);
}

// The same server, but with portable TLS recorded beforehand. A recorded choice is kept to, so
// system TLS is not tried: the check fails, and both the record and the stored URL stay as they
// were.
TEST_F(VersionCheckTest, PortableCachedFailingEndsTheCheck)
{
    set_software_update_url("earlier");
    const auto url = endpoint(peers_->s_leaf, 200, R"({"url":"https://example.org/r/1.6.1"})");
    qel_common::tls::record_tls_choice(url, TlsType::PortableTls, false);
    const auto result = check(url);
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().text.empty());
    EXPECT_EQ(software_update_url(), "earlier");
    EXPECT_EQ(qel_common::tls::tls_type_for_url(url), TlsType::PortableTls);
}

// The answer names a newer release, so an empty URL and the absence of events show that nothing
// from it was used.
TEST_F(VersionCheckTest, NeverAcceptsAnInvalidCertificate)
{
    const auto result = check(endpoint(peers_->u_leaf, 200, R"({"url":"https://example.org/r/1.6.1"})"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(software_update_url(), "");
    EXPECT_TRUE(events_.empty());
}

// The empty segment after a trailing slash matters to the check: version_to_number reads it as 0,
// so such a URL does not count as newer.
TEST(VersionCheckEndpoint, ReleaseHostOfOurOwn)
{
    EXPECT_EQ(release_endpoint(), "https://releases.varno.example/version/latest");
    EXPECT_EQ(last_url_segment("https://h/a/1.6.1"), "1.6.1");
    EXPECT_EQ(last_url_segment("https://h/a/"), "");
    EXPECT_EQ(last_url_segment("1.6.1"), "1.6.1");
}

} // namespace
} // namespace libtarnwick::common
