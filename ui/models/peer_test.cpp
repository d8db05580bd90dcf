// Peer records: the reading rules, the four writers' key orders and values, copy and getId, and
// the group API's record with its platform rule.

#include "peer.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Iterates in insertion order, which ordered_json keeps, so the result shows the order in which a
// writer put its keys and not an alphabetical one.
std::vector<std::string> keysOf(const Json& json)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(PeerRecord, ReadingRules)
{
    // One input text and the outcome of its read. The relay, note and sameServer columns are
    // compared only when ok is true, so in the refused rows they are just placeholders.
    struct Case
    {
        const char* json;
        bool ok;
        bool relay;
        std::string note;
        std::optional<bool> sameServer;
    };
    // The rows pair up near misses. Only the exact text "true" turns the relay on; a JSON true or
    // "TRUE" leaves it off without an error. A numeric note is read as "", while a numeric
    // hostname refuses the whole record. A null counts as absent, and same_server keeps three
    // states: true, false and unset.
    const Case cases[] = {
        {R"({})", true, false, "", std::nullopt},
        {R"({"forceAlwaysRelay":true})", true, false, "", std::nullopt},
        {R"({"forceAlwaysRelay":"true"})", true, true, "", std::nullopt},
        {R"({"forceAlwaysRelay":"TRUE"})", true, false, "", std::nullopt},
        {R"({"note":12})", true, false, "", std::nullopt},
        {R"({"note":"n"})", true, false, "n", std::nullopt},
        {R"({"hostname":12})", false, false, "", std::nullopt},
        {R"({"id":null,"alias":null})", true, false, "", std::nullopt},
        {R"({"same_server":true})", true, false, "", true},
        {R"({"same_server":false})", true, false, "", false},
        {R"({"same_server":null})", true, false, "", std::nullopt},
        {R"({"same_server":"true"})", false, false, "", std::nullopt},
        {R"({"tags":"work"})", false, false, "", std::nullopt},
        {R"({"tags":null})", true, false, "", std::nullopt},
        {R"({"device_group_name":[]})", false, false, "", std::nullopt},
        {R"([1])", false, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto peer = Peer::fromJson(Json::parse(c.json));
        // The assertion has to come before the dereferences below: a read that fails unexpectedly
        // ends the test here instead of reaching through an empty result.
        ASSERT_EQ(bool(peer), c.ok);
        if (c.ok) {
            EXPECT_EQ(peer->forceAlwaysRelay, c.relay);
            EXPECT_EQ(peer->note, c.note);
            EXPECT_EQ(peer->sameServer, c.sameServer);
            EXPECT_FALSE(peer->online);
        }
    }
}

TEST(PeerRecord, EveryFieldReadAndWrittenInItsOrder)
{
    // The keys stand in the order the full writer uses, because this text serves both as the input
    // and as the expected output. A new field of the full record belongs here at its written
    // position.
    const Json in = Json::parse(R"({"id":"1","hash":"h","password":"p","username":"u","hostname":"host",
        "platform":"Linux","alias":"a","tags":["t1","t2"],"forceAlwaysRelay":"true","rdpPort":"3389",
        "rdpUsername":"r","loginName":"l","device_group_name":"g","note":"n","same_server":true})");
    auto peer = Peer::fromJson(in);
    ASSERT_TRUE(peer);
    // Set between reading and writing, so that an online key slipping into the output would make
    // the comparison with the input fail.
    peer->online = true;
    EXPECT_EQ(peer->toJson(), in) << "online is not written";
    EXPECT_EQ(keysOf(peer->toJson()), keysOf(in));

    Peer plain;
    // The relay flag is written as a text, matching the reader, which accepts only the text
    // "true".
    EXPECT_EQ(plain.toJson()["forceAlwaysRelay"], "false");
    EXPECT_TRUE(plain.toJson()["same_server"].is_null());
    // An explicit false has to come out as false and stay distinct from the null of an unset
    // value.
    plain.sameServer = false;
    EXPECT_EQ(plain.toJson()["same_server"], false);

    // The flag only appends hash after the same six keys. Fields such as password, note and
    // loginName are left out in both forms.
    EXPECT_EQ(keysOf(peer->toCustomJson(false)),
              (std::vector<std::string>{"id", "username", "hostname", "platform", "alias", "tags"}));
    EXPECT_EQ(keysOf(peer->toCustomJson(true)),
              (std::vector<std::string>{"id", "username", "hostname", "platform", "alias", "tags", "hash"}));
    EXPECT_EQ(peer->toCustomJson(true)["hash"], "h");
    // The group cache spells its key login_name, while the full record writes the same field as
    // loginName, so the two forms are not interchangeable.
    const Json group = peer->toGroupCacheJson();
    EXPECT_EQ(keysOf(group),
              (std::vector<std::string>{"id", "username", "hostname", "platform", "login_name", "device_group_name"}));
    EXPECT_EQ(group["login_name"], "l");
    EXPECT_EQ(group["device_group_name"], "g");
}

TEST(PeerRecord, CopyIsIndependentAndGetIdPrefersTheAlias)
{
    Peer peer{"1", "u", "h", "Linux", "", ""};
    peer.tags = {"a"};
    peer.online = true;
    auto copy = Peer::copy(peer);
    EXPECT_EQ(*copy, peer) << "online kept";
    // Growing the copy's tags must leave the source with its single "a", which shows that the two
    // records do not share the tag list.
    copy->tags.push_back("b");
    EXPECT_EQ(peer.tags, std::vector<std::string>{"a"});
    // The alias is still empty here, so the id "1" is returned; once it is "office", that text
    // takes its place.
    EXPECT_EQ(peer.getId(), "1");
    peer.alias = "office";
    EXPECT_EQ(peer.getId(), "office");
}

TEST(PeerRecord, PayloadPlatformTable)
{
    // Case is ignored, and Linux is found in the middle of a text too, as in "Ubuntu GNU/LINUX
    // 22.04". "macOS / 14.1" becomes "Mac OS", yet "mac os / 14" with its space matches nothing.
    // Null, a number and an unlisted system such as "FreeBSD" give no platform.
    const std::pair<Json, std::optional<std::string>> cases[] = {
        {Json(nullptr), std::nullopt},
        {"windows", "Windows"},
        {"WINDOWS / 10.0.19045", "Windows"},
        {"macOS / 14.1", "Mac OS"},
        {"MacOS", "Mac OS"},
        {"mac os / 14", std::nullopt},
        {"Android / 13", "Android"},
        {"Linux / Debian 12", "Linux"},
        {"Ubuntu GNU/LINUX 22.04", "Linux"},
        {"Debian / linux", "Linux"},
        {"FreeBSD", std::nullopt},
        {12, std::nullopt},
    };
    for (const auto& [os, platform] : cases) {
        // The value is dumped as JSON because some rows are null or a number and have no text of
        // their own to show.
        SCOPED_TRACE(os.dump());
        EXPECT_EQ(PeerPayload::platformOf(os), platform);
    }
}

TEST(PeerRecord, PayloadReadAndConvertedToAPeer)
{
    // The nested info object supplies the user name, platform and host name. The login name comes
    // from user_name, "ann@corp", and not from user, "u1".
    auto payload = PeerPayload::fromJson(Json::parse(R"({"id":"42","info":{"username":"ann","os":"windows / 11",
        "device_name":"desk"},"status":1,"user":"u1","user_name":"ann@corp","device_group_name":"lab","note":"n"})"));
    ASSERT_TRUE(payload);
    auto peer = payload->toPeer();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->id, "42");
    EXPECT_EQ(peer->username, "ann");
    EXPECT_EQ(peer->hostname, "desk");
    EXPECT_EQ(peer->platform, "Windows");
    EXPECT_EQ(peer->loginName, "ann@corp");
    EXPECT_EQ(peer->deviceGroupName, "lab");
    EXPECT_EQ(peer->note, "n");

    // An info that is not an object is tolerated and counts as empty, so the conversion still
    // succeeds, and the platform that could not be determined becomes "".
    auto bare = PeerPayload::fromJson(Json::parse(R"({"info":"not an object"})"));
    ASSERT_TRUE(bare);
    auto empty = bare->toPeer();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->platform, "");
    EXPECT_EQ(empty->username, "");

    // A wrong type in one of these outer fields is refused as soon as the payload is read.
    for (const char* bad :
         {R"({"id":1})", R"({"status":"1"})", R"({"user":2})", R"({"note":false})", R"({"user_name":[]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PeerPayload::fromJson(Json::parse(bad)));
    }
    // The contents of info are checked later than the outer fields: the payload reads well, and
    // the number given as device_name is refused only by toPeer.
    auto wrongName = PeerPayload::fromJson(Json::parse(R"({"info":{"device_name":5}})"));
    ASSERT_TRUE(wrongName);
    EXPECT_FALSE(wrongName->toPeer()) << "a non-text host name fails the peer's read";
}

} // namespace
} // namespace ui
