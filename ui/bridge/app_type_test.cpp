/*
 * Pins the exact stream name of each window kind, and the session id's text form, its parsing and
 * the bits that mark a random id as version 4.
 */
#include "app_type.h"
#include "session_id.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

TEST(AppType, WindowKinds)
{
    struct Case
    {
        AppKind kind;
        std::int64_t windowId;
        const char* want;
    };
    // Two ids show that the number is carried through; FileTransfer's 5 shows that other kinds
    // drop it.
    const Case cases[] = {
        {AppKind::Main, 0, "main"},
        {AppKind::ConnectionManager, 0, "cm"},
        {AppKind::RemoteDesktop, 3, "remote,3"},
        {AppKind::RemoteDesktop, 12, "remote,12"},
        {AppKind::FileTransfer, 5, "file transfer"},
        {AppKind::ViewCamera, 0, "view camera"},
        {AppKind::PortForward, 0, "port forward"},
        {AppKind::Terminal, 0, "terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(appType(c.kind, c.windowId), c.want);
    }
}

TEST(AppTypeSessionId, ParseAndFormat)
{
    auto id = SessionId::parse("00112233-4455-6677-8899-AABBCCDDEEFF");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->bytes()[0], 0x00);
    EXPECT_EQ(id->bytes()[15], 0xFF);
    // Parsing takes capitals, but the text comes back in lower case.
    EXPECT_EQ(id->toString(), "00112233-4455-6677-8899-aabbccddeeff");
    // In order: empty, no hyphens, one digit short, a non-hex "g", and the right length with the
    // first hyphen one place early.
    const char* bad[] = {"", "00112233445566778899aabbccddeeff", "00112233-4455-6677-8899-aabbccddeef",
                         "00112233-4455-6677-8899-aabbccddeefg", "0011223-34455-6677-8899-aabbccddeeff"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SessionId::parse(text));
    }
}

TEST(AppTypeSessionId, RandomV4)
{
    const auto a = SessionId::randomV4();
    const auto b = SessionId::randomV4();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.bytes()[6] >> 4, 4) << "version 4";
    // The top two bits must be 10, so byte 8 lies between 0x80 and 0xBF.
    EXPECT_EQ(a.bytes()[8] & 0xC0, 0x80) << "RFC 4122 variant";
    EXPECT_EQ(SessionId::parse(a.toString()), a);
}

} // namespace
} // namespace bridge
