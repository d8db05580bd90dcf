/*
 * Feeds raw escape sequences to a terminal and checks the effects: text given to the clipboard
 * writer, texts reported as blocked or succeeded, log lines, line count and cursor. Fixture
 * supplies callbacks that record into vectors, and the table tests build a new one for each case,
 * so that no log or write carries over. Results are read straight after write returns, which works
 * because the test's writer finishes without waiting for anything. Payload sizes are compared with
 * Python's base64 decoder, so that the limits do not rest on the terminal's own decoding.
 */
#include "tarnwick_terminal.h"
#include "terminal_limits.h"

#include <log_capture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ui::terminal {
namespace {

using Permission = TerminalClipboardWritePermission;

// The callbacks hold this, so a Fixture has to stay where it was built: a copy's terminal would
// still record into the first one.
struct Fixture
{
    // Read by the callback at the time of the question, so a test may change it between two
    // writes.
    Permission permission = Permission::allowed;
    bool writerAnswers = true;
    int permissionAsked = 0;
    std::vector<QString> blocked, succeeded, written;
    TarnwickTerminal terminal{[this] {
                                  ++permissionAsked;
                                  return permission;
                              },
                              [this](const QString& text) { blocked.push_back(text); },
                              [this](const QString& text) { succeeded.push_back(text); },
                              [this](QString text) -> Task<bool> {
                                  // Recorded before the answer is given, so a write that the
                                  // clipboard refuses still appears in written.
                                  written.push_back(text);
                                  co_return writerAnswers;
                              }};
    testing::LogCapture logs;

    // The emulator already starts with 80 by 24, so this changes no rows; the line counts in the
    // scrollback tests rest on these 24 rows.
    Fixture() { terminal.resize(80, 24, 8, 16); }
    // Keeps the lines tagged for the terminal and cuts the tag off: it has 18 characters, and the
    // 19th is the space after it. A line holding the bare tag would make substr throw.
    std::vector<std::string> tarnwickLogs() const
    {
        std::vector<std::string> out;
        for (auto& line : logs.texts()) {
            if (line.starts_with("[TarnwickTerminal]")) {
                out.push_back(line.substr(19));
            }
        }
        return out;
    }
};

// One sequence body, without its introducer and terminator, and what it must cause. The writer
// answers true here, so written also stands for the succeeded texts.
struct Row
{
    const char* osc;
    Permission permission;
    std::vector<std::string> logs;
    std::vector<QString> written;
    std::vector<QString> blocked;
};

TEST(TerminalOsc52, TheChecksApplyInOrder)
{
    const auto allowed = Permission::allowed;
    // Rows with two reasons for refusal fix the order of the checks. "52;x;?" is malformed before
    // it is a query, "52;p;?" is a query before it is unauthorized, "52;p;YQ==" is unauthorized
    // before its selection is unsupported, and "52;s0;!!" fails on the selection before the
    // payload is looked at. The first two rows are other OSC codes and must leave no trace.
    const std::vector<Row> rows = {
        {"7;file://host/tmp", allowed, {}, {}, {}},
        {"8;;https://example.org", allowed, {}, {}, {}},
        {"52;c;YQ==;x", allowed, {"Rejected malformed OSC 52 command"}, {}, {}},
        {"52;YQ==", allowed, {"Rejected malformed OSC 52 command"}, {}, {}},
        {"52", allowed, {"Rejected malformed OSC 52 command"}, {}, {}},
        {"52;x;YQ==", allowed, {"Rejected malformed OSC 52 command"}, {}, {}},
        {"52;x;?", allowed, {"Rejected malformed OSC 52 command"}, {}, {}},
        {"52;c;?", allowed, {"Rejected OSC 52 clipboard query"}, {}, {}},
        {"52;p;?", Permission::denied, {"Rejected OSC 52 clipboard query"}, {}, {}},
        {"52;c;YQ==", Permission::denied, {"Rejected unauthorized OSC 52 write"}, {}, {}},
        {"52;p;YQ==", Permission::denied, {"Rejected unauthorized OSC 52 write"}, {}, {}},
        {"52;p;YQ==", allowed, {"Ignored unsupported OSC 52 selection"}, {}, {}},
        {"52;s0;!!", allowed, {"Ignored unsupported OSC 52 selection"}, {}, {}},
        {"52;cp;YQ==", allowed, {"Ignored unsupported OSC 52 selections"}, {"a"}, {}},
        {"52;;YQ==", allowed, {}, {"a"}, {}},
        {"52;c;", allowed, {}, {""}, {}},
        {"52;c;w6k=", allowed, {}, {"é"}, {}},
        {"52;c;!!!!", allowed, {"Rejected malformed OSC 52 payload"}, {}, {}},
        {"52;c;YQ", allowed, {"Rejected malformed OSC 52 payload"}, {}, {}},
        {"52;c;YQ= =", allowed, {"Rejected malformed OSC 52 payload"}, {}, {}},
        {"52;c;/w==", allowed, {"Rejected malformed OSC 52 payload"}, {}, {}},
        {"52;c;7aCA", allowed, {"Rejected malformed OSC 52 payload"}, {}, {}},
        {"52;c;YQ==", Permission::unconfigured, {"Blocked OSC 52 write pending consent"}, {}, {"a"}},
        {"52;cq;YQ==",
         Permission::unconfigured,
         {"Ignored unsupported OSC 52 selections", "Blocked OSC 52 write pending consent"},
         {},
         {"a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.osc);
        Fixture f;
        f.permission = row.permission;
        f.terminal.write(std::string("\x1b]") + row.osc + "\x07");
        EXPECT_EQ(f.tarnwickLogs(), row.logs);
        EXPECT_EQ(f.written, row.written);
        EXPECT_EQ(f.succeeded, row.written);
        EXPECT_EQ(f.blocked, row.blocked);
    }
}

// The permission changes between two writes to the same terminal. The refused request counts as a
// question too, so two are asked, and the second text alone reaches the writer: an answer kept
// from the first would lose "b".
TEST(TerminalOsc52, EachRequestAsksThePermissionOfThatMoment)
{
    Fixture f;
    f.permission = Permission::denied;
    f.terminal.write("\x1b]52;c;YQ==\x07");
    f.permission = Permission::allowed;
    f.terminal.write("\x1b]52;c;Yg==\x1b\\");
    EXPECT_EQ(f.permissionAsked, 2);
    EXPECT_EQ(f.written, (std::vector<QString>{"b"}));
}

// Permission is given but the clipboard itself says no. The text has reached the writer by then,
// so it shows up in written and again in blocked, where the user can still be asked.
TEST(TerminalOsc52, AWriterAnsweringFalseTurnsIntoABlockedWrite)
{
    Fixture f;
    f.writerAnswers = false;
    f.terminal.write("\x1b]52;c;YQ==\x07");
    EXPECT_EQ(f.written, (std::vector<QString>{"a"}));
    EXPECT_TRUE(f.succeeded.empty());
    EXPECT_EQ(f.blocked, (std::vector<QString>{"a"}));
    EXPECT_EQ(f.tarnwickLogs(), (std::vector<std::string>{"OSC 52 clipboard write requires interaction"}));
}

// The model's permission: the option, whether a blocked callback is set, the session's clipboard.
TEST(TerminalOsc52, TheSessionClipboardAndTheOptionDecide)
{
    struct Case
    {
        // A null log means that no line may be logged.
        const char* option;
        bool canPrompt;
        bool clipboardAllowed;
        std::vector<QString> written;
        std::vector<QString> blocked;
        const char* log;
    };
    // Runs the permission function and the terminal together. With "Y" but the session's clipboard
    // off the write is refused; an empty option gives a blocked write when the user can be asked
    // and a refusal when not.
    const std::vector<Case> cases = {
        {"Y", true, false, {}, {}, "Rejected unauthorized OSC 52 write"},
        {"Y", false, true, {"a"}, {}, nullptr},
        {"", true, true, {}, {"a"}, "Blocked OSC 52 write pending consent"},
        {"", false, true, {}, {}, "Rejected unauthorized OSC 52 write"},
        {"N", true, true, {}, {}, "Rejected unauthorized OSC 52 write"},
    };
    for (const Case& c : cases) {
        // The trace reads "Y 10" for option "Y", canPrompt true and clipboardAllowed false.
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.canPrompt) + std::to_string(c.clipboardAllowed));
        Fixture f;
        f.permission = terminalClipboardWritePermission(c.option, c.canPrompt, c.clipboardAllowed);
        f.terminal.write("\x1b]52;c;YQ==\x07");
        EXPECT_EQ(f.written, c.written);
        EXPECT_EQ(f.blocked, c.blocked);
        EXPECT_EQ(f.tarnwickLogs(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
    }
}

// python3's strict decoder, the oracle: the decoded length, or -1.
long pythonDecodedLength(const std::string& text)
{
    // The text goes through a file because millions of characters do not fit on a command line;
    // the process id keeps test runs side by side apart.
    const auto path = std::filesystem::temp_directory_path() / ("osc52_" + std::to_string(::getpid()));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << text;
    const std::string command = "python3 -c 'import base64,sys\ntry: print(len(base64.b64decode(open(sys.argv[1],"
                                "\"rb\").read(), validate=True)))\nexcept Exception: print(-1)' " +
                                path.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    // -2 means that no number came back, for instance because python3 is missing; -1 is Python's
    // own refusal of the text.
    long length = -2;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%ld", &length) != 1) {
            length = -2;
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return length;
}

TEST(TerminalOsc52, SizeBoundariesAgreeWithPython)
{
    // 22,369,624 characters: 16,777,218 bytes unpadded, 16,777,216 bytes with "==".
    std::string over;
    over.reserve(kOsc52MaxPayload);
    // Adds four characters a time and lands exactly on the limit, which is a multiple of four; the
    // assertion below holds it to that.
    while (over.size() < kOsc52MaxPayload) {
        over += "YWFh";
    }
    std::string largest = over;
    // Swaps the last group for a padded one: the length in characters stays, but the group now
    // holds one byte instead of three.
    largest.replace(largest.size() - 4, 4, "YQ==");
    ASSERT_EQ(over.size(), kOsc52MaxPayload);
    EXPECT_EQ(pythonDecodedLength(over), long(kOsc52MaxDecoded) + 2);
    EXPECT_EQ(pythonDecodedLength(largest), long(kOsc52MaxDecoded));
    EXPECT_EQ(pythonDecodedLength("YQ= ="), -1);
    EXPECT_EQ(pythonDecodedLength("YQ"), -1);

    Fixture f;
    // Passes the limit on characters and fails the one on decoded bytes, by two.
    f.terminal.write("\x1b]52;c;" + over + "\x07");
    EXPECT_EQ(f.tarnwickLogs(), (std::vector<std::string>{"Rejected oversized OSC 52 payload"}));
    EXPECT_TRUE(f.written.empty());
    f.terminal.write("\x1b]52;c;" + largest + "\x07");
    ASSERT_EQ(f.written.size(), 1u);
    EXPECT_EQ(f.written[0].size(), qsizetype(kOsc52MaxDecoded));
    // One character over the limit. The capture keeps earlier lines, so the same message now
    // stands twice, and the accepted write in between added none.
    f.terminal.write("\x1b]52;c;" + largest + "A\x07");
    EXPECT_EQ(f.tarnwickLogs(),
              (std::vector<std::string>{"Rejected oversized OSC 52 payload", "Rejected oversized OSC 52 payload"}));
    EXPECT_EQ(TarnwickTerminal::decodeClipboardPayload(largest + "A"), std::nullopt);
}

TEST(TerminalClipboardPermission, PermissionTable)
{
    struct Case
    {
        const char* option;
        bool canPrompt, clipboardAllowed;
        Permission expected;
    };
    // The option is compared exactly: "y" and " Y" are denied like "N", although the user could be
    // asked.
    const std::vector<Case> cases = {
        {"Y", true, false, Permission::denied},     {"", true, false, Permission::denied},
        {"Y", false, true, Permission::allowed},    {"Y", true, true, Permission::allowed},
        {"", true, true, Permission::unconfigured}, {"", false, true, Permission::denied},
        {"N", true, true, Permission::denied},      {"y", true, true, Permission::denied},
        {" Y", true, true, Permission::denied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalClipboardWritePermission(c.option, c.canPrompt, c.clipboardAllowed), c.expected)
            << "'" << c.option << "' " << c.canPrompt << c.clipboardAllowed;
    }
}

TEST(TerminalClipboardPermission, CanHandleWriteRequests)
{
    EXPECT_TRUE(canHandleTerminalClipboardWriteRequest(true, ""));
    EXPECT_TRUE(canHandleTerminalClipboardWriteRequest(true, "N"));
    EXPECT_TRUE(canHandleTerminalClipboardWriteRequest(false, "Y"));
    EXPECT_FALSE(canHandleTerminalClipboardWriteRequest(false, ""));
    EXPECT_FALSE(canHandleTerminalClipboardWriteRequest(false, "N"));
    EXPECT_FALSE(canHandleTerminalClipboardWriteRequest(false, "y"));
}

// The screen is the last height() lines of the common index, so the same rows are read with or
// without a scrollback before them.
std::vector<std::string> screenText(const TerminalEmulator& t)
{
    std::vector<std::string> out;
    for (int i = t.lineCount() - t.height(); i < t.lineCount(); ++i) {
        out.push_back(t.line(i).text());
    }
    return out;
}

TEST(TerminalEmulator, Csi3JErasesOnlyTheScrollback)
{
    Fixture f;
    std::string lines;
    for (int n = 1; n <= 523; ++n) {
        lines += std::to_string(n) + "\r\n";
    }
    // CSI 5;7H counts from 1; the cursor is at row 4, column 6 counted from 0, and must still be
    // there after the erasure.
    f.terminal.write(lines + "\x1b[5;7H");
    ASSERT_EQ(f.terminal.lineCount(), 524);
    const auto screen = screenText(f.terminal);
    f.terminal.write("\x1b[3J");
    EXPECT_EQ(f.terminal.lineCount(), 24);
    EXPECT_EQ(screenText(f.terminal), screen);
    EXPECT_EQ(f.terminal.cursorRow(), 4);
    EXPECT_EQ(f.terminal.cursorColumn(), 6);
}

TEST(TerminalEmulator, Csi3JWithoutScrollbackOrOnTheAlternateScreenChangesNothing)
{
    Fixture f;
    f.terminal.write("one\r\ntwo");
    const auto screen = screenText(f.terminal);
    f.terminal.write("\x1b[3J");
    EXPECT_EQ(f.terminal.lineCount(), 24);
    EXPECT_EQ(screenText(f.terminal), screen);
    EXPECT_EQ(f.terminal.cursorColumn(), 3);

    std::string lines;
    for (int n = 1; n <= 100; ++n) {
        lines += std::to_string(n) + "\r\n";
    }
    f.terminal.write(lines + "\x1b[?1049h\x1b[3J\x1b[?1049l");
    EXPECT_EQ(f.terminal.lineCount(), 24 + 78);
}

} // namespace
} // namespace ui::terminal
