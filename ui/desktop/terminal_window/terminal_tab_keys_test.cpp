/*
 * Checks how tab keys split into peer and terminal id, which log line a refused key leaves, and
 * how labels are chosen. The parse cases run from a table, followed by a round trip through the
 * key builder.
 */
#include "terminal_tab_keys.h"

#include <log_capture.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(TerminalTabKeys, ParseSplitsAtTheLastUnderscoreAndRefusesWhatIsNoTerminalId)
{
    struct Case
    {
        const char* key;
        std::optional<TerminalTabKey> want;
        const char* logged;
    };
    // 2147483647 is the largest id accepted and 2147483648 the first one refused. "a_" has a valid
    // peer part, so it fails on the id and not on the format.
    const Case cases[] = {
        {"a_b_1", TerminalTabKey{"a_b", 1}, nullptr},
        {"987654321_2147483647", TerminalTabKey{"987654321", 2147483647}, nullptr},
        {"_1", std::nullopt, "[TerminalTabPage] Invalid tabKey format: _1"},
        {"ab", std::nullopt, "[TerminalTabPage] Invalid tabKey format: ab"},
        {"a_x", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_x"},
        {"a_", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_"},
        {"a_2147483648", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_2147483648"},
        {"a_0", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_0"},
        {"a_-3", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_-3"},
        {"a_1x", std::nullopt, "[TerminalTabPage] Invalid terminalId in tabKey: a_1x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new capture for each row keeps the count of 1 free of lines logged by earlier rows.
        testing::LogCapture logs;
        EXPECT_EQ(parseTabKey(c.key), c.want);
        // Rows that parse have no expected line, and the log is not checked for them.
        if (c.logged) {
            EXPECT_EQ(logs.count(c.logged), 1u);
        }
    }
    EXPECT_EQ(parseTabKey(terminalTabKey("a_b", 1)), (TerminalTabKey{"a_b", 1}));
    EXPECT_EQ(tabKeyPeer("a_b_x"), "a_b") << "the peer part does not need a number";
}

TEST(TerminalTabKeys, LabelsTakeTheAliasWhenItIsSet)
{
    EXPECT_EQ(terminalTabLabel("office", "987654321", 2), "office #2");
    EXPECT_EQ(terminalTabLabel("", "a_b", 1), "a_b #1");
}

} // namespace
} // namespace ui
