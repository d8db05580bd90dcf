/*
 * Checks the tap by recording what it hands its sink as a flat list of short strings and comparing
 * that with the expected list. A table of sequences is fed whole, cut in two at each position and
 * byte by byte, and must give the same events each time. Separate tests cover modes kept between
 * feeds and the length limits on both sides of the bound. Events start with "T:" for passed bytes,
 * "O:" for an OSC and "M:" for modes, while "X" and "J3" stand for an oversized OSC 52 and an
 * erase.
 */
#include "sequence_tap.h"
#include "terminal_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui::terminal {
namespace {

// Prints the enum positions, so reordering the enums changes the expected strings: Drag, Sgr and
// paste on give "M:3,2,1".
std::string describe(const TerminalModes& m)
{
    return "M:" + std::to_string(int(m.mouse)) + "," + std::to_string(int(m.encoding)) + "," +
           std::to_string(int(m.bracketedPaste));
}

// Every event in order; adjacent pass-through bytes merge, since where a feed ends is no event.
class RecordingSink : public SequenceTap::Sink
{
public:
    std::vector<std::string> events;

    void passThrough(std::string_view bytes) override
    {
        // Without the merge a split feed would record "T:a", "T:b" where a whole one records
        // "T:ab".
        if (!events.empty() && events.back().starts_with("T:")) {
            events.back().append(bytes);
        } else {
            events.push_back("T:" + std::string(bytes));
        }
    }
    void privateOsc(std::string_view code, const std::vector<std::string_view>& params) override
    {
        std::string e = "O:" + std::string(code);
        for (auto p : params) {
            // Long parameters are cut to 32 bytes plus their full size, so a 40-byte one ends in
            // "…40". A failure stays readable and a wrong length still shows.
            e += "|" + std::string(p.substr(0, 32)) + (p.size() > 32 ? "…" + std::to_string(p.size()) : "");
        }
        events.push_back(e);
    }
    void oversizedOsc52() override { events.push_back("X"); }
    void eraseScrollback() override { events.push_back("J3"); }
    void modesChanged(const TerminalModes& modes) override { events.push_back(describe(modes)); }
};

// Starts with a fresh tap, so no state carries over from one call to the next.
std::vector<std::string> feedWhole(std::string_view bytes)
{
    SequenceTap tap;
    RecordingSink sink;
    tap.feed(bytes, sink);
    return sink.events;
}

struct Row
{
    const char* name;
    std::string bytes;
    std::vector<std::string> events;
};

// Click is the third value of MouseTracking, hence 2.
const std::string kClick = "M:2,0,0";

// A hex escape in a literal takes in all hex digits after it, so "\x07b" would be one escape.
// Literals are split where a "b", "c" or digit follows. An expected list needs its passed bytes
// merged: an OSC aborted between "a" and "b" leaves the single event "T:ab".
std::vector<Row> rows()
{
    return {
        {"osc with BEL",
         "a\x1b]8;;http://x\x07"
         "b",
         {"T:a", "O:8||http://x", "T:b"}},
        {"osc with ST", "a\x1b]7;file://h/p\x1b\\b", {"T:a", "O:7|file://h/p", "T:b"}},
        {"osc without parameters", "\x1b]104\x07", {"O:104"}},
        {"osc 52", "\x1b]52;c;YQ==\x07", {"O:52|c|YQ=="}},
        {"osc aborted by CAN",
         "a\x1b]52;c;YQ==\x18"
         "b",
         {"T:ab"}},
        {"osc aborted by SUB",
         "a\x1b]52;c;YQ==\x1a"
         "b",
         {"T:ab"}},
        {"osc abandoned by another escape", "\x1b]8;;u\x1bxz", {"T:\x1bxz"}},
        {"title goes on to libvterm", "\x1b]0;title\x07", {"T:\x1b]0;title\x1b\\"}},
        {"mouse and encoding in one sequence", "\x1b[?1000;1006h", {"T:\x1b[?1000;1006h", "M:2,2,0"}},
        {"reset of another mouse mode",
         "\x1b[?1003h\x1b[?1000l",
         {"T:\x1b[?1003h", "M:4,0,0", "T:\x1b[?1000l", "M:0,0,0"}},
        {"reset of another encoding",
         "\x1b[?1015h\x1b[?1006l",
         {"T:\x1b[?1015h", "M:0,3,0", "T:\x1b[?1006l", "M:0,0,0"}},
        {"x10 and utf8 and paste", "\x1b[?9;1005;2004h", {"T:\x1b[?9;1005;2004h", "M:1,1,1"}},
        {"RIS resets",
         "\x1b[?1002;2004h\x1b"
         "c",
         {"T:\x1b[?1002;2004h", "M:3,0,1",
          "T:\x1b"
          "c",
          "M:0,0,0"}},
        {"DECSTR resets", "\x1b[?1000h\x1b[!p", {"T:\x1b[?1000h", kClick, "T:\x1b[!p", "M:0,0,0"}},
        {"3J", "x\x1b[3Jy", {"T:x", "J3", "T:y"}},
        {"3;1J", "\x1b[3;1J", {"J3"}},
        {"2J passes", "\x1b[2J", {"T:\x1b[2J"}},
        {"private 3J passes", "\x1b[?3J", {"T:\x1b[?3J"}},
        {"C0 inside 3J acts in place", "\x1b[3\nJ", {"T:\n", "J3"}},
        {"escape inside a CSI starts anew", "\x1b[?10\x1b[3J", {"T:\x1b[?10", "J3"}},
        {"CAN aborts a CSI", "\x1b[3\x18J", {"T:\x1b[3\x18J"}},
        {"C1 CSI is text in UTF-8 mode", "\xc2\x9b?1000h\x9b?1000h", {"T:\xc2\x9b?1000h\x9b?1000h"}},
        {"C1 OSC is text in UTF-8 mode",
         "\xc2\x9d"
         "52;c;YQ==\xc2\x9c\x9d"
         "8;;x\x9c",
         {"T:\xc2\x9d"
          "52;c;YQ==\xc2\x9c\x9d"
          "8;;x\x9c"}},
        {"DCS passes and ends at ST", "\x1bPq#0;2\x1b\\\x1b]8;;u\x07", {"T:\x1bPq#0;2\x1b\\", "O:8||u"}},
        {"charset escape", "\x1b(0q\x1b(B", {"T:\x1b(0q\x1b(B"}},
    };
}

TEST(TerminalTap, SequencesGiveTheirEventsWholeAndSplitAnywhere)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(feedWhole(row.bytes), row.events);
        // Starts at 1 and stops before the end, so both parts have at least one byte.
        for (std::size_t cut = 1; cut < row.bytes.size(); ++cut) {
            SequenceTap tap;
            RecordingSink sink;
            tap.feed(std::string_view(row.bytes).substr(0, cut), sink);
            tap.feed(std::string_view(row.bytes).substr(cut), sink);
            EXPECT_EQ(sink.events, row.events) << "split at " << cut;
        }
        SequenceTap tap;
        RecordingSink sink;
        // Puts a boundary after every byte, which a single cut can't do. `c` is a loop copy, so a
        // tap that kept a view into an earlier feed would fail here.
        for (char c : row.bytes) {
            tap.feed(std::string_view(&c, 1), sink);
        }
        EXPECT_EQ(sink.events, row.events) << "byte by byte";
    }
}

TEST(TerminalTap, ModesAreKeptAcrossFeeds)
{
    SequenceTap tap;
    RecordingSink sink;
    tap.feed("\x1b[?1002;1006;2004h", sink);
    EXPECT_EQ(tap.modes(), (TerminalModes{MouseTracking::Drag, MouseEncoding::Sgr, true}));
    // Resetting one mode must leave the other two as the first feed set them.
    tap.feed("\x1b[?2004l", sink);
    EXPECT_EQ(tap.modes(), (TerminalModes{MouseTracking::Drag, MouseEncoding::Sgr, false}));
}

TEST(TerminalTap, OtherOscCodesAreBoundedAt4096Bytes)
{
    // The limit counts the code and its ";" too, so "8;" takes 2 bytes and the string is exactly
    // kOscMaxLength long.
    const std::string fits = "8;" + std::string(kOscMaxLength - 2, 'a');
    const std::string over = fits + "a";
    auto events = feedWhole("\x1b]" + fits + "\x07z");
    // Stops the test here if an event is missing, as events[0] is read next.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].starts_with("O:8|"));
    // A string one byte over vanishes without an event, so the text around it merges. Both
    // terminators are tried because a dropped string handles ST in a state of its own.
    EXPECT_EQ(feedWhole("x\x1b]" + over + "\x07z"), (std::vector<std::string>{"T:xz"}));
    EXPECT_EQ(feedWhole("x\x1b]" + over + "\x1b\\z"), (std::vector<std::string>{"T:xz"}));
}

TEST(TerminalTap, Osc52IsBoundedAtItsLargestPayload)
{
    const std::string largest(kOsc52MaxPayload, 'A');
    // The payload alone fills its limit; "52;c;" must not count against it.
    auto events = feedWhole("\x1b]52;c;" + largest + "\x07z");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "O:52|c|" + largest.substr(0, 32) + "…" + std::to_string(kOsc52MaxPayload), "T:z"}));
    // One character more is consumed to its terminator, in pieces too, and reported.
    const std::string over = "\x1b]52;c;" + largest + "A\x1b\\z";
    EXPECT_EQ(feedWhole(over), (std::vector<std::string>{"X", "T:z"}));
    SequenceTap tap;
    RecordingSink sink;
    // With more than one piece the tap has to add the stored length to each new run. The last
    // piece may be shorter, as substr() stops at the end.
    for (std::size_t at = 0; at < over.size(); at += 1'000'003) {
        tap.feed(std::string_view(over).substr(at, 1'000'003), sink);
    }
    EXPECT_EQ(sink.events, (std::vector<std::string>{"X", "T:z"}));
    // A selection longer than any real one cannot hide a larger payload.
    EXPECT_EQ(feedWhole("\x1b]52;" + std::string(100, 'c') + ";" + largest + "\x07"), (std::vector<std::string>{"X"}));
}

} // namespace
} // namespace ui::terminal
