#include "response_head.h"

#include <gtest/gtest.h>

namespace qel_common::proxy {
namespace {

std::string with_fields(int count)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i) {
        head += "X-" + std::to_string(i) + ": v\r\n";
    }
    return head + "\r\n";
}

TEST(ProxyHttpHead, ParseTable)
{
    struct Case
    {
        const char* name;
        std::string head;
        std::optional<std::uint16_t> status; // none: the error text
        const char* error = "";
    };
    const Case cases[] = {
        {"established", "HTTP/1.1 200 Connection established\r\n\r\n", 200},
        {"http_1_0", "HTTP/1.0 200 OK\r\n\r\n", 200},
        {"proxy_auth", "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", 407},
        {"no_reason", "HTTP/1.1 200\r\n\r\n", 200},
        {"bare_line_feeds", "HTTP/1.1 200 OK\nVia: x\n\n", 200},
        {"leading_empty_lines", "\r\nHTTP/1.1 200 OK\r\n\r\n", 200},
        {"obs_text_in_value", "HTTP/1.1 200 OK\r\nX: caf\xc3\xa9\r\n\r\n", 200},
        {"sixteen_fields", with_fields(16), 200},
        {"seventeen_fields", with_fields(17), std::nullopt, "HTTP parse error: too many headers"},
        {"only_empty_lines", "\r\n\r\n", std::nullopt, "No HTTP code was found in the response"},
        {"http_2", "HTTP/2 200\r\n\r\n", std::nullopt, "HTTP parse error: invalid HTTP version"},
        {"http_1_2", "HTTP/1.2 200 OK\r\n\r\n", std::nullopt, "HTTP parse error: invalid HTTP version"},
        {"lower_case_version", "http/1.1 200 OK\r\n\r\n", std::nullopt, "HTTP parse error: invalid HTTP version"},
        {"no_space_after_version", "HTTP/1.1200 OK\r\n\r\n", std::nullopt, "HTTP parse error: invalid HTTP version"},
        {"two_digit_status", "HTTP/1.1 20 OK\r\n\r\n", std::nullopt, "HTTP parse error: invalid response status"},
        {"four_digit_status", "HTTP/1.1 2000 OK\r\n\r\n", std::nullopt, "HTTP parse error: invalid response status"},
        {"control_in_reason", "HTTP/1.1 200 O\x01K\r\n\r\n", std::nullopt, "HTTP parse error: invalid response status"},
        {"cr_without_lf_after_status", "HTTP/1.1 200 OK\r\r\n\r\n", std::nullopt, "HTTP parse error: invalid new line"},
        {"cr_without_lf_at_end", "HTTP/1.1 200 OK\r\n\rx\r\n\r\n", std::nullopt, "HTTP parse error: invalid new line"},
        {"space_in_name", "HTTP/1.1 200 OK\r\nBad Name: v\r\n\r\n", std::nullopt,
         "HTTP parse error: invalid header name"},
        {"folded_line", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", std::nullopt, "HTTP parse error: invalid header name"},
        {"no_colon", "HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", std::nullopt, "HTTP parse error: invalid header name"},
        {"control_in_value", "HTTP/1.1 200 OK\r\nX: a\x01\r\n\r\n", std::nullopt,
         "HTTP parse error: invalid header value"},
        {"cr_inside_value", "HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", std::nullopt,
         "HTTP parse error: invalid header value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_response_head(c.head);
        if (c.status) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
            EXPECT_EQ(*parsed, *c.status);
        } else {
            ASSERT_FALSE(parsed.has_value()) << *parsed;
            EXPECT_EQ(parsed.error().text(), c.error);
        }
    }
}

} // namespace
} // namespace qel_common::proxy
