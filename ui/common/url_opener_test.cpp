#include "url_opener.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(UrlOpener, OnlyHttpAndHttpsAsTheParserReadsThem)
{
    struct Case
    {
        const char* url;
        bool opens;
        const char* given;
    };
    const Case cases[] = {
        {"https://help.example/a?b=1", true, "https://help.example/a?b=1"},
        {"HTTP://Help.Example", true, "http://help.example/"},
        {"httpx://help.example", false, ""},
        {"http:help.example", true, "http://help.example/"},
        {"javascript:alert(1)", false, ""},
        {"file:///etc/passwd", false, ""},
        {"http://", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingUrlOpener opener;
        EXPECT_EQ(UrlOpener::canOpen(c.url), c.opens);
        EXPECT_EQ(opener.open(c.url), c.opens);
        if (c.opens) {
            EXPECT_EQ(opener.opened, std::vector<std::string>{c.given}) << "the parser's serialisation";
        } else {
            EXPECT_TRUE(opener.opened.empty());
        }
    }
}

} // namespace
} // namespace ui
