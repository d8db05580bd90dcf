/*
 * Checks the signed configuration from raw text to the resulting option maps. Tables of cases feed
 * either the parser directly, using the fixture key, or a custom.txt in a temporary bundle that
 * the loader finds through a fake executable path. The direct route leaves out the built-in server
 * values, so those tests can compare whole maps; the file route includes them and shows that they
 * win. The last test records the order in which the maps are locked.
 */
#include "custom_client_config.h"
#include "custom_settings.h"

#include "config/app_names.h"
#include "config/option_maps.h"
#include "constants.h"
#include "custom_config_signing.h"
#include "isolated_test.h"
#include "peers.h"
#include "process_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <fstream>
#include <memory>
#include <vector>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
using qel_common::testing::IsolatedTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::kTestPublicKey;
using testing::libsodium_signed;
using testing::libsodium_text;
using testing::to_base64;
using testing::tweetnacl_text;

// Answers both path queries with one fixed result, which may be an error, and ignores the process
// id. The loader can thus be pointed at a scratch bundle instead of the test binary's own folder.
class ExecutableAt final : public platform::darwin::ProcessInfo
{
public:
    explicit ExecutableAt(qel_common::Result<std::string> path)
        : path_(std::move(path))
    {}
    qel_common::Result<std::string> process_path(std::int32_t) override { return path_; }
    qel_common::Result<std::string> current_executable_path() override { return path_; }

private:
    qel_common::Result<std::string> path_;
};

// Builds an empty bundle for each test. No custom.txt exists until a test writes one, so a test
// that calls only the loader sees the missing-file path.
class CustomClientConfigTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the bundle is created under its scratch() folder.
        IsolatedTest::SetUp();
        bundle_ = scratch() / "Varno.app/Contents";
        // MacOS has to exist although nothing is put in it: the loader opens
        // "MacOS/../Resources/custom.txt", and the system resolves that path through the folder.
        std::filesystem::create_directories(bundle_ / "MacOS");
        std::filesystem::create_directories(bundle_ / "Resources");
        // The "service" file itself is not created; the loader uses only the parent folder of this
        // path.
        set_executable((bundle_ / "MacOS/service").string());
    }
    void TearDown() override
    {
        // Process info is set through a global function, so the fake is taken out before the
        // scratch folder's owner is torn down.
        platform::darwin::set_process_info(nullptr);
        IsolatedTest::TearDown();
    }

    void set_executable(qel_common::Result<std::string> path)
    {
        platform::darwin::set_process_info(std::make_shared<ExecutableAt>(std::move(path)));
    }
    void write_custom_txt(std::string_view content)
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the loader runs. Binary mode keeps the bytes as given.
        std::ofstream(bundle_ / "Resources/custom.txt", std::ios::binary) << content;
    }
    // Skips the file and the built-in server values, so after this call the maps hold only what
    // the message put there.
    void parse(std::string_view text) { parse_custom_client_config_with_key(text, kTestPublicKey); }
    std::vector<std::string> error_lines() const { return logs.texts_at_least(qel_common::log::Level::Error); }

    std::filesystem::path bundle_;
};

// The file tests sign with the fixture key but verify with the configured one, so they can pass
// only while the two are equal.
TEST(CustomClientConfigKey, DefaultBuildKeyIsTheFixtureKey)
{
    EXPECT_EQ(custom_config_public_key(), kTestPublicKey);
}

// One text and the single error line it must cause. The text is a function, so signing happens
// while the test runs and not during static initialisation.
struct TextCase
{
    const char* name;
    std::function<std::string()> text;
    const char* error; // "" when the configuration applies
};

// Carries both an application name and a preset, so a refused text can be shown to have changed
// neither. It is 48 bytes long, which makes 112 with the signature and gives base64 that ends in
// "==".
const std::string kMessage = R"({"app-name":"Brandy","password":"preset-secret"})";

std::string flip_last_signature_byte()
{
    auto bytes = libsodium_signed(kMessage);
    // Byte 63 is the last of the 64 signature bytes. The base64 and the JSON after it stay valid,
    // so only the signature check can fail.
    bytes[63] ^= 0x01;
    return to_base64(bytes);
}

// Yields text that a lenient decoder would accept as the same bytes, to show that the strict one
// refuses it.
std::string non_canonical_padding()
{
    // Two bytes give three characters and "="; the third one's low two bits must be zero.
    auto text = libsodium_text(kMessage + std::string(1, ' '));
    // The extra space makes 113 signed bytes, two more than a multiple of three, hence exactly one
    // "=". Without it there would be two, and the character changed below would carry four spare
    // bits instead of two.
    EXPECT_TRUE(text.ends_with("="));
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t last = text.find_last_not_of('=');
    const auto value = alphabet.find(text[last]);
    // Sets a spare bit. The last byte is the space 0x20, whose low four bits are zero, so the
    // third character is "A" (0) and becomes "B" (1).
    text[last] = alphabet[value | 1];
    return text;
}

const TextCase kTextCases[] = {
    {"SignedByLibsodium", [] { return libsodium_text(kMessage); }, ""},
    {"SignedByTweetnacl", [] { return tweetnacl_text(kMessage); }, ""},
    {"BadSignature", flip_last_signature_byte, "Failed to dec custom client config"},
    {"SignedByAnotherKey",
     [] {
         // The signature is sound but belongs to a fresh key pair, so the text decodes well and
         // fails only against the fixture key.
         unsigned char pk[crypto_sign_PUBLICKEYBYTES];
         unsigned char sk[crypto_sign_SECRETKEYBYTES];
         crypto_sign_keypair(pk, sk);
         // Sized for the message plus 64 signature bytes, which is just what crypto_sign writes,
         // so the buffer needs no trimming by `length`.
         std::vector<unsigned char> out(kMessage.size() + crypto_sign_BYTES);
         unsigned long long length = 0;
         crypto_sign(out.data(), &length, reinterpret_cast<const unsigned char*>(kMessage.data()), kMessage.size(), sk);
         return to_base64(out);
     },
     "Failed to dec custom client config"},
    {"FewerThan64Bytes", [] { return to_base64(std::vector<unsigned char>(63, 7)); },
     "Failed to dec custom client config"},
    {"Empty", [] { return std::string(); }, "Failed to dec custom client config"},
    {"MissingPadding",
     [] {
         auto text = libsodium_text(kMessage + " ");
         // Cuts at the first "=", leaving 151 characters for 113 bytes; the data is complete and
         // only the padding is gone.
         return text.substr(0, text.find('='));
     },
     "Failed to decode custom client config"},
    {"NonCanonicalPaddingBits", non_canonical_padding, "Failed to decode custom client config"},
    {"SpaceInside",
     [] {
         auto text = libsodium_text(kMessage);
         return text.insert(20, " ");
     },
     "Failed to decode custom client config"},
    {"NewlineInside",
     [] {
         auto text = libsodium_text(kMessage);
         return text.insert(20, "\n");
     },
     "Failed to decode custom client config"},
    {"UrlSafeAlphabet",
     [] {
         auto text = libsodium_text(kMessage);
         std::replace(text.begin(), text.end(), '+', '-');
         std::replace(text.begin(), text.end(), '/', '_');
         // If the signature and message happened to give neither "+" nor "/", the replacements
         // changed nothing, and an appended "-" makes sure that the text is still invalid.
         return text + (text.find_first_of("-_") == std::string::npos ? "-" : "");
     },
     "Failed to decode custom client config"},
    {"MessageIsArray", [] { return libsodium_text(R"(["app-name","Brandy"])"); },
     "Failed to parse custom client config"},
    {"MessageIsText", [] { return libsodium_text(R"("Brandy")"); }, "Failed to parse custom client config"},
    {"MessageIsNotJson", [] { return libsodium_text(R"({"app-name":"Brandy")"); },
     "Failed to parse custom client config"},
    {"MessageHasTrailingBytes", [] { return libsodium_text(R"({"app-name":"Brandy"} x)"); },
     "Failed to parse custom client config"},
    {"MessageIsNotUtf8", [] { return libsodium_text("{\"app-name\":\"Br\xff\"}"); },
     "Failed to parse custom client config"},
};

class CustomClientConfigText : public CustomClientConfigTest, public ::testing::WithParamInterface<TextCase>
{};

// All or nothing: a refused text must leave the name at "Varno" and the presets empty, while an
// accepted one must set both and log no error.
TEST_P(CustomClientConfigText, AppliesOnlyAVerifiedObject)
{
    const auto& c = GetParam();
    // The temporary string lives until the call returns, which is long enough for the view that
    // the parser takes.
    parse(c.text());
    if (std::string_view(c.error).empty()) {
        EXPECT_THAT(error_lines(), IsEmpty());
        EXPECT_EQ(config::app_name(), "Brandy");
        EXPECT_EQ(config::preset_password_settings().get("password"), "preset-secret");
    } else {
        // ElementsAre with one item also demands that no second error line follows, so a failure
        // must stop the later stages.
        EXPECT_THAT(error_lines(), ElementsAre(c.error));
        EXPECT_EQ(config::app_name(), "Varno");
        EXPECT_THAT(config::preset_password_settings().snapshot(), IsEmpty());
    }
    // The error lines carry no detail, the preset password least of all.
    EXPECT_FALSE(logs.mentions("preset-secret"));
}

// gtest accepts only letters, digits and underscores in these names and wants them unique, so the
// `name` fields have to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, CustomClientConfigText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is a good one because it is decoded before the key; a bad text would stop with its own
// error and the key check would not be reached.
TEST_F(CustomClientConfigTest, KeyOfWrongLengthIsRefused)
{
    const auto text = libsodium_text(kMessage);
    // The first key lacks its padding and does not decode at all. "AAAA" decodes to 3 bytes and
    // the last one to 34, so both miss the 32 bytes a key must have.
    for (const auto key : {"saTsZsl/WH3LI+SWD7139Z1v1QOxgWyneVOnLVwz+4c", "AAAA", "",
                           "saTsZsl/WH3LI+SWD7139Z1v1QOxgWyneVOnLVwz+4eAAA=="}) {
        // Each round must see only its own error line.
        logs.clear();
        parse_custom_client_config_with_key(text, key);
        EXPECT_THAT(error_lines(), ElementsAre("Failed to parse public key of custom client")) << key;
    }
    EXPECT_EQ(config::app_name(), "Varno");
}

// Content for custom.txt, and whether it takes effect. A refused case here must fail in base64
// decoding, not in reading.
struct FileCase
{
    const char* name;
    std::function<std::string()> content;
    bool applied;
};

// Trimming works on scalars, not bytes. At the end of UnicodeWhiteSpaceAround it steps back over
// E3 80 80 (U+3000), then C2 85 (U+0085), then E2 80 A8 (U+2028), and stops at the base64 text.
const FileCase kFileCases[] = {
    {"Bare", [] { return libsodium_text(kMessage); }, true},
    {"AsciiWhiteSpaceAround", [] { return " \t\r\n" + libsodium_text(kMessage) + "\n\n\x0b\x0c"; }, true},
    // U+00A0 no-break space, U+3000 ideographic space, U+2028 line separator, U+0085 next line.
    {"UnicodeWhiteSpaceAround",
     [] { return "\xc2\xa0\xe3\x80\x80" + libsodium_text(kMessage) + "\xe2\x80\xa8\xc2\x85\xe3\x80\x80"; }, true},
    {"NoBreakSpaceInside",
     [] {
         auto text = libsodium_text(kMessage);
         // The inserted bytes are valid UTF-8, so the file is read; trimming does not reach the
         // middle, and the decoder refuses them.
         return text.insert(8, "\xc2\xa0");
     },
     false},
    // U+200B is no white space.
    {"ZeroWidthSpaceAround", [] { return "\xe2\x80\x8b" + libsodium_text(kMessage); }, false},
};

class CustomClientConfigFile : public CustomClientConfigTest, public ::testing::WithParamInterface<FileCase>
{};

// Goes through the file on disk, so the UTF-8 check and the trimming take part, which the direct
// parser tests leave out.
TEST_P(CustomClientConfigFile, WhiteSpaceOnlyAroundTheText)
{
    write_custom_txt(GetParam().content());
    load_custom_client_config();
    if (GetParam().applied) {
        EXPECT_THAT(error_lines(), IsEmpty());
        EXPECT_EQ(config::app_name(), "Brandy");
    } else {
        EXPECT_THAT(error_lines(), ElementsAre("Failed to decode custom client config"));
        EXPECT_EQ(config::app_name(), "Varno");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomClientConfigFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bundle without custom.txt is a normal case: no line is logged at any level, and the built-in
// server values are in place.
TEST_F(CustomClientConfigTest, MissingFileAppliesTheBuiltInSettingsSilently)
{
    load_custom_client_config();
    EXPECT_THAT(logs.texts(), IsEmpty());
    EXPECT_EQ(config::app_name(), "Varno");
    EXPECT_EQ(config::override_settings().get("custom-rendezvous-server"), qel_common::DEFAULT_RENDEZVOUS_HOST);
    EXPECT_EQ(config::override_settings().get("api-server"),
              "http://" + std::string(qel_common::DEFAULT_RENDEZVOUS_HOST) + ":21114");
    EXPECT_EQ(config::override_settings().get("key"), qel_common::BUILTIN_SERVER_KEY);
    EXPECT_EQ(config::default_display_settings().get("view_style"), "adaptive");
}

// Walks through three early exits of the loader in turn: no executable path, a path without a
// parent folder, and something other than a regular file at the expected place.
TEST_F(CustomClientConfigTest, NoExecutablePathOrNoRegularFileStopsSilently)
{
    // A valid file is present for the first two rounds, so only the executable path can be what
    // keeps it from being applied.
    write_custom_txt(libsodium_text(kMessage));
    set_executable(qel_common::make_error(qel_common::ErrorKind::NotFound, "no such process"));
    load_custom_client_config();
    set_executable(std::string("service"));
    load_custom_client_config();
    std::filesystem::remove(bundle_ / "Resources/custom.txt");
    // A folder with the file's name exists but is not a regular file, so it is passed over without
    // an error line.
    std::filesystem::create_directory(bundle_ / "Resources/custom.txt");
    // Gives back a usable path; otherwise the loader would stop before it looked at the folder.
    set_executable((bundle_ / "MacOS/service").string());
    load_custom_client_config();
    EXPECT_THAT(logs.texts(), IsEmpty());
    EXPECT_EQ(config::app_name(), "Varno");
    // The built-in values are there although each of the three calls left the file step early.
    EXPECT_EQ(config::builtin_settings().get("register-device"), "Y");
}

// The regular-file check follows symbolic links, so a link counts as the file it points to, even
// when that lies outside the bundle.
TEST_F(CustomClientConfigTest, LinkToTheFileIsFollowed)
{
    const auto target = scratch() / "elsewhere.txt";
    std::ofstream(target) << libsodium_text(kMessage);
    std::filesystem::create_symlink(target, bundle_ / "Resources/custom.txt");
    load_custom_client_config();
    EXPECT_EQ(config::app_name(), "Brandy");
}

TEST_F(CustomClientConfigTest, FileThatIsNotUtf8IsNotRead)
{
    // The byte FF cannot occur in UTF-8. The file is refused as a whole before trimming and
    // decoding, hence the "read" error and not the "decode" one.
    write_custom_txt(libsodium_text(kMessage) + "\xff");
    load_custom_client_config();
    EXPECT_THAT(error_lines(), ElementsAre("Failed to read custom client config"));
    EXPECT_EQ(config::app_name(), "Varno");
    EXPECT_EQ(config::builtin_settings().get("hide-server-settings"), "Y");
}

// The file is valid and gets applied, but the built-in values are written again after it. For
// example, "register-device" is "N" in the file and "Y" once the loader returns.
TEST_F(CustomClientConfigTest, BuiltInEntriesOverrideTheFile)
{
    // Most of these members contradict a built-in value; "enable-audio" is the counter-example,
    // since no built-in entry replaces it.
    write_custom_txt(libsodium_text(R"({"override-settings":{"api-server":"https://api.example.org",
        "custom-rendezvous-server":"203.0.113.5","key":"mine","verification-method":"use-temporary-password",
        "disable-group-panel":"N","register-device":"N","hide-powered-by-me":"N","enable-audio":"N"},
        "default-settings":{"view_style":"original","hide-server-settings":"N"}})"));
    load_custom_client_config();
    EXPECT_EQ(config::override_settings().get("api-server"),
              "http://" + std::string(qel_common::DEFAULT_RENDEZVOUS_HOST) + ":21114");
    EXPECT_EQ(config::override_settings().get("custom-rendezvous-server"), qel_common::DEFAULT_RENDEZVOUS_HOST);
    EXPECT_EQ(config::override_settings().get("key"), qel_common::BUILTIN_SERVER_KEY);
    EXPECT_EQ(config::override_settings().get("verification-method"), "use-permanent-password");
    EXPECT_EQ(config::override_local_settings().get("disable-group-panel"), "Y");
    EXPECT_EQ(config::builtin_settings().get("register-device"), "Y");
    EXPECT_EQ(config::builtin_settings().get("hide-powered-by-me"), "Y");
    EXPECT_EQ(config::builtin_settings().get("hide-server-settings"), "Y");
    EXPECT_EQ(config::default_display_settings().get("view_style"), "adaptive");
    // What the built-in table does not name stays as the file set it.
    EXPECT_EQ(config::override_settings().get("enable-audio"), "N");
}

// One message with the name and the complete set of presets it must leave. "Varno" as `app_name`
// means that the name was not changed.
struct MemberCase
{
    const char* name;
    const char* message;
    std::string app_name;
    config::OptionValues presets;
};

// The JSON parser keeps the last of two equal names, which is why "Two" wins. Both settings
// members are removed from the object whatever their type, so even as plain strings they do not
// turn up among the presets.
const MemberCase kMemberCases[] = {
    {"EmptyAppName", R"({"app-name":""})", "", {}},
    {"NumericAppNameIgnored", R"({"app-name":7})", "Varno", {}},
    {"NullAppNameIgnored", R"({"app-name":null})", "Varno", {}},
    {"RepeatedAppNameKeepsTheLast", R"({"app-name":"One","app-name":"Two"})", "Two", {}},
    {"AppNameIsNotAPreset", R"({"app-name":"Brandy","salt":"s1"})", "Brandy", {{"salt", "s1"}}},
    {"TopLevelTextsArePresets",
     R"({"password":"p1","salt":"s1","anything":"x"})",
     "Varno",
     {{"anything", "x"}, {"password", "p1"}, {"salt", "s1"}}},
    {"NonTextTopLevelMembersSkipped",
     R"({"password":1,"salt":true,"note":{"a":"b"},"tag":"t"})",
     "Varno",
     {{"tag", "t"}}},
    {"SettingsObjectsAreNotPresets", R"({"default-settings":"x","override-settings":"y"})", "Varno", {}},
};

class CustomClientConfigMembers : public CustomClientConfigTest, public ::testing::WithParamInterface<MemberCase>
{};

// An ignored member is not an error: values of the wrong type are skipped without an error line,
// and the other members still apply.
TEST_P(CustomClientConfigMembers, TopLevelMembers)
{
    parse(libsodium_text(GetParam().message));
    EXPECT_THAT(error_lines(), IsEmpty());
    EXPECT_EQ(config::app_name(), GetParam().app_name);
    // Compares the whole snapshot, so an unexpected extra preset fails the test as well.
    EXPECT_EQ(config::preset_password_settings().snapshot(), GetParam().presets);
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomClientConfigMembers, ::testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every map a scope can reach, by name, with what the case expects in it.
struct Maps
{
    // The empty defaults let a case name only the maps it expects to be filled; those left out
    // must then be empty. Designated initialisers have to follow the order of these fields.
    config::OptionValues override_display = {};
    config::OptionValues override_local = {};
    config::OptionValues override_global = {};
    config::OptionValues default_display = {};
    config::OptionValues default_local = {};
    config::OptionValues default_global = {};
    config::OptionValues builtin = {};
};

// The values are matched to the fields by position and share one type, so a swapped pair would
// still compile. The order here has to follow the struct.
Maps current_maps()
{
    return {config::override_display_settings().snapshot(), config::override_local_settings().snapshot(),
            config::override_settings().snapshot(),         config::default_display_settings().snapshot(),
            config::default_local_settings().snapshot(),    config::default_settings().snapshot(),
            config::builtin_settings().snapshot()};
}

// One message and the full content of the maps after it. The built-in map has no scope of its own:
// default and override settings can both write to it.
struct RoutingCase
{
    const char* name;
    const char* message;
    Maps expected;
};

// A name is looked up in its dashed form. "view-only" is found in the display list and stored
// there as "view_only". "view_only" is not found, so it goes to all four maps of the scope, under
// the dashed name and as written. When both are present, "view-only" first stores "A" under
// "view_only", and the later "B" replaces it. "foo" has no underscore, so its two forms coincide
// and each map gets one entry.
const RoutingCase kRoutingCases[] = {
    {"DashedFormFindsTheDisplayList",
     R"({"override-settings":{"view-only":"Y"}})",
     {.override_display = {{"view_only", "Y"}}}},
    {"ListedFormIsNotIndexed",
     R"({"override-settings":{"view_only":"Y"}})",
     {.override_display = {{"view-only", "Y"}, {"view_only", "Y"}},
      .override_local = {{"view-only", "Y"}, {"view_only", "Y"}},
      .override_global = {{"view-only", "Y"}, {"view_only", "Y"}},
      .builtin = {{"view-only", "Y"}, {"view_only", "Y"}}}},
    // "view-only" sorts before "view_only", so the unlisted form's value is written last.
    {"BothFormsByteOrderDecides",
     R"({"override-settings":{"view_only":"B","view-only":"A"}})",
     {.override_display = {{"view-only", "B"}, {"view_only", "B"}},
      .override_local = {{"view-only", "B"}, {"view_only", "B"}},
      .override_global = {{"view-only", "B"}, {"view_only", "B"}},
      .builtin = {{"view-only", "B"}, {"view_only", "B"}}}},
    {"TouchModeGoesToTheDisplayList",
     R"({"default-settings":{"touch-mode":"Y"}})",
     {.default_display = {{"touch-mode", "Y"}}}},
    {"LocalList", R"({"default-settings":{"theme":"dark"}})", {.default_local = {{"theme", "dark"}}}},
    {"GlobalList",
     R"({"override-settings":{"proxy-url":"socks5://192.0.2.1"}})",
     {.override_global = {{"proxy-url", "socks5://192.0.2.1"}}}},
    {"BuiltinListFromEitherScope",
     R"({"default-settings":{"hide-tray":"Y"},"override-settings":{"hide-stop-service":"N"}})",
     {.builtin = {{"hide-stop-service", "N"}, {"hide-tray", "Y"}}}},
    {"DisplayNameOverrideWins",
     R"({"override-settings":{"display-name":"Override"},"default-settings":{"display-name":"Default"}})",
     {.builtin = {{"display-name", "Override"}}}},
    {"UnlistedPlainNameInAllFourMaps",
     R"({"default-settings":{"foo":"1"}})",
     {.default_display = {{"foo", "1"}},
      .default_local = {{"foo", "1"}},
      .default_global = {{"foo", "1"}},
      .builtin = {{"foo", "1"}}}},
    {"NonTextValuesSkippedOneByOne",
     R"({"override-settings":{"enable-audio":false,"enable-keyboard":"N","custom-fps":30,"theme":null}})",
     {.override_global = {{"enable-keyboard", "N"}}}},
    {"NonObjectSettingsIgnored", R"({"override-settings":["view-only","Y"],"default-settings":"Y"})", {}},
};

class CustomClientConfigRouting : public CustomClientConfigTest, public ::testing::WithParamInterface<RoutingCase>
{};

// Compares all the maps, not only those a case names, so a value that strays into another map is
// caught. The separate checks show which map differs.
TEST_P(CustomClientConfigRouting, RoutesIntoTheScopeMaps)
{
    parse(libsodium_text(GetParam().message));
    const auto maps = current_maps();
    const auto& want = GetParam().expected;
    EXPECT_EQ(maps.override_display, want.override_display);
    EXPECT_EQ(maps.override_local, want.override_local);
    EXPECT_EQ(maps.override_global, want.override_global);
    EXPECT_EQ(maps.default_display, want.default_display);
    EXPECT_EQ(maps.default_local, want.default_local);
    EXPECT_EQ(maps.default_global, want.default_global);
    EXPECT_EQ(maps.builtin, want.builtin);
    // The settings objects are consumed before the presets are collected, so nothing inside them
    // may appear as a preset.
    EXPECT_THAT(config::preset_password_settings().snapshot(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomClientConfigRouting, ::testing::ValuesIn(kRoutingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The observer lambda captures nothing, so what it sees has to be kept outside the test body.
std::vector<const config::OptionMap*> g_locked;

// Fixes the locking order for three calls, four maps each: display, local, global, built-in for
// the override scope, the same for the default scope, and a different sequence for the built-in
// server values.
TEST_F(CustomClientConfigTest, LockOrder)
{
    // The list outlives the test, so a repeated run in the same process would otherwise start with
    // old entries.
    g_locked.clear();
    config::set_lock_observer([](const config::OptionMap& map) { g_locked.push_back(&map); });
    apply_custom_client_settings(nlohmann::json::parse(R"({"view-only":"Y"})"), SettingsScope::Override);
    // The empty object shows that the four maps of a scope are locked even when there is nothing
    // to write.
    apply_custom_client_settings(nlohmann::json::object(), SettingsScope::Default);
    builtin_server_defaults();
    // Removed before the check, so that later use of the maps, here or in another test, adds
    // nothing to the list.
    config::set_lock_observer(nullptr);
    // Compares addresses, so it relies on each accessor returning the same object on every call.
    EXPECT_THAT(g_locked, ElementsAre(&config::override_display_settings(), &config::override_local_settings(),
                                      &config::override_settings(), &config::builtin_settings(),
                                      &config::default_display_settings(), &config::default_local_settings(),
                                      &config::default_settings(), &config::builtin_settings(),
                                      &config::override_settings(), &config::override_local_settings(),
                                      &config::builtin_settings(), &config::default_display_settings()));
}

} // namespace
} // namespace libtarnwick::common
