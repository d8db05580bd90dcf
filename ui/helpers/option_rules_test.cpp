/*
 * Pins the option rules with small tables of keys. Reading is checked with the empty text, "Y",
 * "N" and an unknown word. Writing is checked for ordinary and custom clients, and each written
 * value is read back with option2bool, so the two directions cannot drift apart for these keys.
 * The last tests cover the check box values and the prefix of saved window frames.
 */
#include "option_rules.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

TEST(OptionRules, ReadingBooleans)
{
    struct Case
    {
        const char* key;
        bool empty;
        bool yes;
        bool no;
    };
    // Key × value "", "Y", "N".
    const Case cases[] = {
        {"enable-x", true, true, false},       {"enable-webrtc", true, true, false},
        {"allow-x", false, true, false},       {"stop-service", false, true, false},
        {"direct-server", false, true, false}, {"force-always-relay", false, true, false},
        {"other", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(option2bool(c.key, ""), c.empty);
        EXPECT_EQ(option2bool(c.key, "Y"), c.yes);
        EXPECT_EQ(option2bool(c.key, "N"), c.no);
        // For enable-x this is true and for allow-x false: a word other than "Y" and "N" falls
        // back to the default of the key.
        EXPECT_EQ(option2bool(c.key, "yes"), c.empty) << "any other value reads like the empty one";
    }
}

TEST(OptionRules, WritingBooleans)
{
    struct Case
    {
        const char* key;
        bool isCustom;
        const char* on;
        const char* off;
    };
    // The client matters only where a default is written: allow-x off is empty for an ordinary
    // client and "N" for a custom one, while the key named other gets "Y" and "N" from both.
    const Case cases[] = {
        {"enable-x", false, "", "N"},
        {"enable-x", true, "Y", "N"},
        {"enable-webrtc", false, "Y", "N"},
        {"enable-udp-punch", false, "Y", "N"},
        {"enable-ipv6-punch", true, "Y", "N"},
        {"allow-x", false, "Y", ""},
        {"allow-x", true, "Y", "N"},
        {"stop-service", false, "Y", ""},
        {"direct-server", true, "Y", "N"},
        {"force-always-relay", false, "Y", ""},
        {"other", false, "Y", "N"},
        {"other", true, "Y", "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.isCustom ? " custom" : " ordinary"));
        EXPECT_EQ(bool2option(c.key, true, c.isCustom), c.on);
        EXPECT_EQ(bool2option(c.key, false, c.isCustom), c.off);
        // What is written reads back as what was meant.
        EXPECT_TRUE(option2bool(c.key, bool2option(c.key, true, c.isCustom)));
        EXPECT_FALSE(option2bool(c.key, bool2option(c.key, false, c.isCustom)));
    }
    EXPECT_EQ(defaultOptionYes(true), "Y");
    EXPECT_EQ(defaultOptionYes(false), "");
    EXPECT_EQ(defaultOptionNo(true), "N");
    EXPECT_EQ(defaultOptionNo(false), "");
}

TEST(OptionRules, UserDefaultCheckBox)
{
    struct Case
    {
        const char* key;
        bool ticked;
        bool isCustom;
        const char* want;
    };
    // Only an unticked box depends on the client, except enable-file-copy-paste, which writes "N"
    // even for an ordinary one.
    const Case cases[] = {
        {"view_only", true, false, "Y"},
        {"view_only", false, false, ""},
        {"view_only", false, true, "N"},
        {"enable-file-copy-paste", false, false, "N"},
        {"enable-file-copy-paste", true, false, "Y"},
        {"privacy_mode", false, true, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(userDefaultCheckBoxValue(c.key, c.ticked, c.isCustom), c.want);
    }
}

TEST(OptionRules, WindowFramePrefix)
{
    EXPECT_EQ(windowFramePrefix(false, false), "wm_");
    EXPECT_EQ(windowFramePrefix(true, false), "wm_incoming_");
    EXPECT_EQ(windowFramePrefix(false, true), "wm_outgoing_");
    EXPECT_EQ(windowFramePrefix(true, true), "wm_incoming_") << "incoming is asked first";
    // The window type is appended straight to the prefix, which is why each prefix ends with an
    // underscore.
    EXPECT_EQ(windowFramePrefix(false, true) + "RemoteDesktop", "wm_outgoing_RemoteDesktop");
}

} // namespace
} // namespace helpers
