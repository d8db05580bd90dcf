/*
 * Checks the plain records a peer connection leaves behind: the display getters of PeerInfo, the
 * comparison of displays, the readers of the platform additions, and the cached session data with
 * its JSON text. The display tests build their input through display() and setDisplays(), which
 * give each display its own x, so a result shows which one was picked. The cache tests start from
 * sample(), whose text must survive a round trip and be refused once a single entry has the wrong
 * type. One test also runs python3 through a shell, so it needs both on the machine.
 */
#include "cached_peer_data.h"
#include "peer_info.h"

#include <conn_type.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

Display display(double x, int width, double scale = 1)
{
    Display d;
    d.x = x;
    d.width = width;
    d.scale = scale;
    return d;
}

// Display i gets x = 100·i, width 100 + i and scale 1 + i/2, so index 2 is x 200, width 102, scale
// 2. The x alone tells the displays apart in the checks below.
void setDisplays(PeerInfo& info, int count)
{
    std::vector<Display> displays;
    for (int i = 0; i < count; ++i) {
        displays.push_back(display(i * 100.0, 100 + i, 1 + i * 0.5));
    }
    info.displays.set(displays);
}

// An index of -1 means all displays. The getters differ in what they do with an index that names
// no display: getCurDisplays gives an empty list, tryGetDisplay falls back to the first display,
// and tryGetDisplayIfNotAllDisplay gives nothing.
TEST(PeerRecords, DisplayGettersFollowTheCurrentIndex)
{
    struct Case
    {
        int count;
        int current;
        std::size_t curDisplays;      // getCurDisplays' size
        std::optional<double> tried;  // x of tryGetDisplay
        std::optional<double> notAll; // x of tryGetDisplayIfNotAllDisplay()
    };
    // With three displays and current 5, the size is 0 yet tryGetDisplay still finds x 0. With -1
    // the size is 3, and with 2 both single getters give x 200. With no displays nothing can be
    // found, whatever the index.
    const Case cases[] = {
        {3, 5, 0, 0.0, std::nullopt}, {3, -1, 3, 0.0, std::nullopt},         {3, 2, 1, 200.0, 200.0},
        {3, 3, 0, 0.0, std::nullopt}, {0, 0, 0, std::nullopt, std::nullopt}, {0, -1, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " displays, current " + std::to_string(c.current));
        PeerInfo info;
        setDisplays(info, c.count);
        info.currentDisplay = c.current;
        EXPECT_EQ(info.getCurDisplays().size(), c.curDisplays);
        auto tried = info.tryGetDisplay();
        EXPECT_EQ(tried ? std::optional(tried->x) : std::nullopt, c.tried);
        auto notAll = info.tryGetDisplayIfNotAllDisplay();
        EXPECT_EQ(notAll ? std::optional(notAll->x) : std::nullopt, c.notAll);
    }
    // An index passed as an argument is used in place of the current one, which stays at its
    // default here.
    PeerInfo info;
    setDisplays(info, 3);
    EXPECT_FALSE(info.tryGetDisplayIfNotAllDisplay(-1)) << "-1 is all displays, never one";
    ASSERT_TRUE(info.tryGetDisplayIfNotAllDisplay(1));
    // Display 1 starts at x 100 and is 101 wide, so its right edge is 201. The bottom edge of 720
    // is the default height, which display() leaves alone.
    EXPECT_EQ(info.getDisplayRect(1), QRectF(QPointF(100, 0), QPointF(201, 720)));
    EXPECT_FALSE(info.getDisplayRect(-1));
    EXPECT_FALSE(info.getDisplayRect(3));
}

// The stored 0.5 is raised to 1, while 2 passes through. An index outside the list also reads as
// 1, so a caller can use the result without checking the index first.
TEST(PeerRecords, ScaleOfDisplayIsAtLeastOne)
{
    PeerInfo info;
    info.displays.set({display(0, 100, 0.5), display(0, 100, 2), display(0, 100, 1)});
    EXPECT_EQ(info.scaleOfDisplay(0), 1);
    EXPECT_EQ(info.scaleOfDisplay(1), 2);
    EXPECT_EQ(info.scaleOfDisplay(7), 1);
    EXPECT_EQ(info.scaleOfDisplay(-1), 1);
}

TEST(PeerRecords, OriginalResolutionAndEquality)
{
    // The original size times the scale must give the current size: 1440 × 2 = 2880 and 900 × 2 =
    // 1800.
    Display retina;
    retina.width = 2880;
    retina.height = 1800;
    retina.originalWidth = 1440;
    retina.originalHeight = 900;
    retina.scale = 2;
    EXPECT_TRUE(retina.isOriginalResolution());
    // The products are rounded: 1366 × 1.5 = 2049.
    Display fractional = retina;
    fractional.width = 2049;
    fractional.height = 1152;
    fractional.originalWidth = 1366;
    fractional.originalHeight = 768;
    fractional.scale = 1.5;
    EXPECT_TRUE(fractional.isOriginalResolution());
    // With the scale taken as 1 the product stays 1440 × 900, which is not the 2880 × 1800 copied
    // from retina.
    Display small = retina;
    small.scale = 0.5;
    EXPECT_FALSE(small.isOriginalResolution()) << "a scale below 1 counts as 1";
    Display unknown;
    EXPECT_FALSE(unknown.isOriginalResolution());

    Display a = display(10, 1920, 1);
    Display b = display(10, 1920, 2);
    b.originalWidth = 3840;
    EXPECT_EQ(a, b) << "scale and originals take no part";
    b.cursorEmbedded = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(Display().width, 1080);
    EXPECT_EQ(Display().height, 720);
}

// The additions are a free JSON object sent with the peer's platform. The platform name takes part
// in the answer too: the same is_installed value of false counts for "Windows" and is ignored for
// "Mac OS".
TEST(PeerRecords, PlatformAdditions)
{
    PeerInfo info;
    info.platform = "Mac OS";
    info.platformAdditions = {{"is_installed", false}};
    EXPECT_TRUE(info.isInstalled()) << "only a Windows peer can be portable";
    info.platform = "Windows";
    EXPECT_FALSE(info.isInstalled());
    info.platformAdditions = {{"is_installed", true},
                              {"is_wayland", true},
                              {"amyuni_virtual_displays", 2},
                              {"idd_impl", "tarnwick_idd"},
                              {"tarnwick_virtual_displays", {1, 3}}};
    EXPECT_TRUE(info.isInstalled());
    EXPECT_TRUE(info.isWayland());
    EXPECT_EQ(info.amyuniVirtualDisplayCount(), 2);
    EXPECT_TRUE(info.isTarnwickIdd());
    EXPECT_FALSE(info.isAmyuniIdd());
    EXPECT_EQ(info.TarnwickVirtualDisplays(), (std::vector<int>{1, 3}));
    // With the keys gone the readers fall back to 0, an empty list and false instead of throwing.
    info.platformAdditions = Json::object();
    EXPECT_EQ(info.amyuniVirtualDisplayCount(), 0);
    EXPECT_TRUE(info.TarnwickVirtualDisplays().empty());
    EXPECT_FALSE(info.isWayland());
}

TEST(PeerRecords, TextForms)
{
    EXPECT_EQ((Resolution{1920, 1080}.toString()), "Resolution(1920,1080)");
    using helpers::ConnType;
    const std::pair<ConnType, const char*> names[] = {
        {ConnType::RemoteDesktop, "ConnType.defaultConn"}, {ConnType::FileTransfer, "ConnType.fileTransfer"},
        {ConnType::PortForward, "ConnType.portForward"},   {ConnType::Rdp, "ConnType.rdp"},
        {ConnType::ViewCamera, "ConnType.viewCamera"},     {ConnType::Terminal, "ConnType.terminal"},
    };
    for (const auto& [type, text] : names) {
        EXPECT_EQ(helpers::connTypeText(type), text);
    }
}

// updatePrivacyMode and direct keep their defaults, so the tests also cover entries nobody has
// set. The values must hold no apostrophe, because the round-trip test puts the text between
// single quotes in a shell command.
CachedPeerData sample()
{
    CachedPeerData data;
    data.peerInfo = {{"name", "peer_info"}, {"displays", "[]"}};
    data.addCursorData({{"name", "cursor_data"}, {"id", "7"}, {"width", "16"}});
    data.lastCursorId = {{"name", "cursor_id"}, {"id", "7"}};
    data.permissions = {{"keyboard", true}, {"clipboard", false}};
    data.secure = true;
    data.streamType = "TCP";
    return data;
}

TEST(PeerRecords, CachedDataRoundTripsWithItsKeysInOrder)
{
    const CachedPeerData data = sample();
    const std::string text = data.toString();
    // Parsed as ordered_json, which keeps the keys as they stand in the text. The default
    // nlohmann::json would sort them, and the order check would prove nothing.
    const Json json = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"updatePrivacyMode", "peerInfo", "cursorDataList", "lastCursorId",
                                              "permissions", "secure", "direct", "streamType"}));
    auto back = CachedPeerData::fromString(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);

    // A real reader of the other side: python3's json keeps the order and the types.
    const std::string script = "import json,sys; d=json.loads(sys.stdin.read()); "
                               "print(','.join(d.keys())); print(type(d['secure']).__name__, d['permissions'])";
    // printf '%s' passes the text on unchanged, even if it holds percent signs or backslashes. The
    // script sits in double quotes, so it uses only single quotes itself.
    FILE* pipe = ::popen(("printf '%s' '" + text + "' | python3 -c \"" + script + "\"").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    // A shell pipeline returns the status of its last command, so this is python3's own result,
    // and it is not zero when json.loads rejects the text.
    EXPECT_EQ(::pclose(pipe), 0);
    // "bool" shows that secure was written as a JSON boolean and not as a text. The permissions
    // come out sorted by name, although sample() lists keyboard first.
    EXPECT_EQ(out, "updatePrivacyMode,peerInfo,cursorDataList,lastCursorId,permissions,secure,direct,streamType\n"
                   "bool {'clipboard': False, 'keyboard': True}\n");
}

// One wrong entry is enough to refuse the whole text, and each refusal writes exactly one log
// line. Every case starts from a fresh copy of the good JSON, so it holds a single fault.
TEST(PeerRecords, CachedDataRefusesAnyIllTypedEntry)
{
    const Json good = Json::parse(sample().toString());
    struct Case
    {
        const char* key;
        Json value; // null removes the key
    };
    const Case cases[] = {
        {"secure", "true"},
        {"direct", 1},
        {"streamType", false},
        {"peerInfo", Json::array()},
        {"updatePrivacyMode", nullptr},
        {"cursorDataList", Json::array({1})},
        {"lastCursorId", "7"},
        {"permissions", {{"keyboard", "Y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
        Json bad = good;
        if (c.value.is_null()) {
            bad.erase(c.key);
        } else {
            bad[c.key] = c.value;
        }
        testing::LogCapture logs;
        EXPECT_FALSE(CachedPeerData::fromString(bad.dump()));
        EXPECT_EQ(logs.countPrefix("Failed to parse CachedPeerData: "), 1u);
    }
    // Broken JSON and valid JSON that is no object end the same way, with one line each, hence two
    // in this capture.
    testing::LogCapture logs;
    EXPECT_FALSE(CachedPeerData::fromString("{not json"));
    EXPECT_FALSE(CachedPeerData::fromString("[]"));
    EXPECT_EQ(logs.countPrefix("Failed to parse CachedPeerData: "), 2u);
}

// The list goes 1; 1,2; 2,1; 2,1,3; 1,3,2 and stays so for the last repeat: an id that comes again
// leaves its old place and moves to the end.
TEST(PeerRecords, OneCursorEntryPerIdInTheOrderOfLatestArrival)
{
    CachedPeerData data;
    for (const char* id : {"1", "2", "1", "3", "2", "2"}) {
        // The "seen" number differs between arrivals of one id, so entries have to be matched by
        // id and not by their whole content.
        data.addCursorData({{"name", "cursor_data"}, {"id", id}, {"seen", data.cursorDataList.size()}});
    }
    ASSERT_EQ(data.cursorDataList.size(), 3u);
    EXPECT_EQ(data.cursorDataList[0]["id"], "1");
    EXPECT_EQ(data.cursorDataList[1]["id"], "3");
    EXPECT_EQ(data.cursorDataList[2]["id"], "2");
    // The ids run from 0 to 3. Three of them are in the list already, so 10000 arrivals add just
    // one entry.
    for (int i = 0; i < 10000; ++i) {
        data.addCursorData({{"name", "cursor_data"}, {"id", std::to_string(i % 4)}});
    }
    EXPECT_EQ(data.cursorDataList.size(), 4u) << "a long session keeps one entry per cursor";
}

} // namespace
} // namespace ui
