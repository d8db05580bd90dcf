/*
 * Checks the text helpers, the peer search and the immediate periodic timer, mostly through tables
 * of inputs and wanted results. Pure functions are called directly, while those that need an
 * instance get a fixture whose core answers what the test sets, or a shown window for the toasts.
 * Time is virtual, so timers and toasts move on only when a test advances the scheduler. The
 * colour hash is compared with a Python program, so python3 must be startable where the tests run.
 */
#include "peer_search.h"
#include "text_helpers.h"
#include "toasts.h"

#include <app_harness.h>
#include <fake_clipboard.h>
#include <log_capture.h>
#include <window_fixture.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include <cmath>
#include <limits>

namespace ui {
namespace {

using testing::InstanceFixture;

// An independent str2color: Python's integers wrapped to 64 bits by hand.
constexpr const char* kPythonStr2Color = R"(
import sys
for line in sys.stdin.read().split('\n')[:-1]:
    text = bytes.fromhex(line).decode('utf-8') if line != '-' else ''
    units = text.encode('utf-16-le')
    h = 0
    for i in range(0, len(units), 2):
        c = units[i] | (units[i + 1] << 8)
        h = (c + h * 31) & 0xFFFFFFFFFFFFFFFF
    print('%08X' % ((0xFF << 24) | (h & 0xFF7FFF)))
)";

TEST(TextHelpers, Str2ColorAgreesWithPythonOverUtf16Units)
{
    // The last text starts with a character outside the basic plane, two UTF-16 units, so a hash
    // over whole code points would differ from the wanted one.
    const QStringList texts = {QString(),
                               "a",
                               "123456789",
                               "Alice",
                               "a much longer text that wraps the 64-bit hash",
                               QString::fromUtf8("Grüße"),
                               QString::fromUtf8("名前"),
                               QString::fromUtf8("\xF0\x9F\x98\x80 smile")};
    QByteArray input;
    // One text per line, in hex so that only ASCII crosses the pipe, with "-" for the empty text.
    // The script drops the piece after the last line break, so every line needs its own.
    for (const auto& t : texts) {
        input += t.isEmpty() ? QByteArray("-") : t.toUtf8().toHex();
        input += '\n';
    }
    QProcess python;
    python.start("python3", {"-c", kPythonStr2Color});
    ASSERT_TRUE(python.waitForStarted());
    python.write(input);
    // The script reads to the end of its input before it prints; with the channel left open it
    // would not finish and the wait below would time out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    const auto lines = QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // A script that stopped early gives too few lines; its error output then explains the failure.
    ASSERT_EQ(lines.size(), texts.size()) << python.readAllStandardError().toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(str2color(texts[i]).rgba(), lines[i].toUInt(nullptr, 16));
    }
    EXPECT_EQ(str2color("", 0x40).rgba(), 0x40000000u) << "black with the given alpha";
    // Alpha must not touch the other three channels.
    EXPECT_EQ(str2color("Alice", 0x80).rgba() & 0xFFFFFF, str2color("Alice").rgba() & 0xFFFFFF);
}

TEST(TextHelpers, Str2Color2NamesHashesAndAvoidsColoursInUse)
{
    const auto& palette = tagPalette();
    ASSERT_EQ(palette.size(), 12u);
    EXPECT_EQ(str2color2("Red").rgba(), 0xFFF44336u);
    EXPECT_EQ(str2color2("BROWN").rgba(), 0xFF795548u);
    EXPECT_EQ(str2color2("pink").rgba(), 0xFFF48FB1u);
    EXPECT_EQ(str2color2("yellow").rgba(), kTagYellow);
    // "ab": 97 + 98 = 195, 195 mod 12 = 3: orange; "AB" sums upper-case units: 131 mod 12 = 11.
    EXPECT_EQ(str2color2("ab").rgba(), palette[3]);
    EXPECT_EQ(str2color2("AB").rgba(), palette[11]);
    // The digit names reach all twelve remainders: "0" to "9" give 0 to 9, "19" gives 106 mod 12 =
    // 10 and "29" gives 107 mod 12 = 11. Every palette entry is therefore tried.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_NE(str2color2(QString::number(i)).rgba(), kTagYellow) << "yellow only by name";
    }
    // Orange in use: the first unused palette colour; everything in use: the hashed pick stays.
    EXPECT_EQ(str2color2("ab", {palette[3]}).rgba(), palette[0]);
    // The colours in use are given out of order, yet the pick follows the palette: red and green
    // are taken, so blue is next.
    EXPECT_EQ(str2color2("ab", {palette[3], palette[0], palette[1]}).rgba(), palette[2]);
    EXPECT_EQ(str2color2("ab", palette).rgba(), palette[3]);
    // A name of the palette keeps its colour even when it is in use.
    EXPECT_EQ(str2color2("red", palette).rgba(), palette[0]);
}

TEST(TextHelpers, FileSizesAndDurations)
{
    struct Size
    {
        double bytes;
        const char* want;
    };
    // The sizes sit on both sides of each unit's bound. 1073741823 is one byte short of a
    // gigabyte, so it stays in megabytes and rounds up to 1024.00. The 5.5 × 1024 gigabytes show
    // that no larger unit follows.
    const Size sizes[] = {
        {0, "0.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5.5 * 1073741824.0 * 1024, "5632.00 GB"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN GB"},
        {std::numeric_limits<double>::infinity(), "Infinity GB"},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(readableFileSize(s.bytes), s.want) << s.bytes;
    }
    using std::chrono::seconds;
    EXPECT_EQ(formatDurationToTime(seconds(0)), "00:00:00");
    EXPECT_EQ(formatDurationToTime(seconds(3661)), "01:01:01");
    EXPECT_EQ(formatDurationToTime(seconds(360000)), "100:00:00");
    // The cast cuts 59999 ms down to 59 s, so the text does not round up to a minute.
    EXPECT_EQ(formatDurationToTime(std::chrono::duration_cast<seconds>(std::chrono::milliseconds(59999))), "00:00:59");

    EXPECT_EQ(toCapitalized(""), "");
    EXPECT_EQ(toCapitalized("hello World"), "Hello World");
    EXPECT_EQ(toCapitalized(QString::fromUtf8("élan")), QString::fromUtf8("Élan"));
}

TEST(TextHelpers, ConnectionTextTable)
{
    InstanceFixture f;
    f.init();
    struct Case
    {
        bool secure;
        bool direct;
        const char* stream;
        const char* want;
    };
    // Covers the four pairs of flags, and with them an absent stream type, one shown as it is and
    // the one that is renamed.
    const Case cases[] = {
        {true, true, "", "Direct and encrypted connection"},
        {true, false, "UDP", "Relayed and encrypted connection (UDP)"},
        {false, true, "Relay", "Direct and unencrypted connection (TCP)"},
        {false, false, "", "Relayed and unencrypted connection"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getConnectionText(*f.instance, c.secure, c.direct, c.stream), c.want);
    }
}

TEST(TextHelpers, MatchPeerSearchesNotesOnlyOnTheAddressBookAndGroupTabs)
{
    // Each field holds a different text, so a hit shows which field was searched; "Third Floor" is
    // the one found on two tabs only.
    const Peer peer{"123456789", "Alice", "Work-PC", "windows", "Office Box", "Third Floor"};
    struct Case
    {
        const char* search;
        PeerTabIndex tab;
        bool want;
    };
    const Case cases[] = {
        {"", PeerTabIndex::recent, true},       {"456", PeerTabIndex::recent, true},
        {"alice", PeerTabIndex::fav, true},     {"work-pc", PeerTabIndex::lan, true},
        {"office", PeerTabIndex::recent, true}, {"Alice", PeerTabIndex::recent, false}, // callers lower-case the search
        {"third", PeerTabIndex::recent, false}, {"third", PeerTabIndex::fav, false},
        {"third", PeerTabIndex::lan, false},    {"third", PeerTabIndex::ab, true},
        {"floor", PeerTabIndex::group, true},   {"windows", PeerTabIndex::ab, false}, // the platform is no search field
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchPeer(c.search, peer, c.tab), c.want) << c.search << " on tab " << int(c.tab);
    }
}

TEST(TextHelpers, PrinterNamesDropTheProductsOwnPrinterAndSurviveMalformedAnswers)
{
    testing::LogCapture log;
    EXPECT_TRUE(parsePrinterNames("", "Varno").isEmpty());
    EXPECT_EQ(parsePrinterNames(R"(["Office","Varno Printer","Lab"])", "Varno"), QStringList({"Office", "Lab"}));
    EXPECT_EQ(parsePrinterNames(R"(["Other Printer"])", "Varno"), QStringList({"Other Printer"}));
    EXPECT_EQ(log.countPrefix("failed to parse printer names"), 0u);
    // An unclosed list, an object, a list with a number in it and plain text. The third holds a
    // valid name before the bad entry, and that name must be dropped too.
    for (const char* bad : {"[\"Office\"", "{\"a\":1}", "[\"Office\", 3]", "not json"}) {
        EXPECT_TRUE(parsePrinterNames(bad, "Varno").isEmpty()) << bad;
    }
    // One warning for each of the four bad answers; the earlier check for zero shows that the
    // empty and the valid ones logged nothing.
    EXPECT_EQ(log.countPrefix("failed to parse printer names, err: "), 4u);
}

TEST(TextHelpers, TextUpdatesPreserveAWholeSelectionAndBodiesDecodeWithReplacement)
{
    QLineEdit field("old text");
    updateTextAndPreserveSelection(field, "new");
    EXPECT_EQ(field.text(), "new");
    EXPECT_FALSE(field.hasSelectedText());
    // Selects "ew", only part of "new", and the update must still select the whole new text.
    field.setSelection(1, 2);
    updateTextAndPreserveSelection(field, "newer text");
    EXPECT_EQ(field.selectedText(), "newer text");

    EXPECT_EQ(decode_http_response("caf\xC3\xA9"), QString::fromUtf8("café"));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(decode_http_response("a\xFF"
                                   "b"),
              QString::fromUtf16(u"a\uFFFDb"));
}

TEST(TextHelpers, PeriodicImmediateRunsAtOnceThenEveryPeriodAndCancelLeavesTheFirstRun)
{
    ManualScheduler scheduler;
    int runs = 0;
    auto timer = periodicImmediate(scheduler, 100, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0) << "the first run is a task of its own";
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
    // One millisecond short of the period, so the second run must wait for the next step.
    scheduler.advance(99);
    EXPECT_EQ(runs, 1);
    scheduler.advance(1);
    EXPECT_EQ(runs, 2);
    // Two more periods pass in one step, and each has its own run: 2 + 2 = 4.
    scheduler.advance(200);
    EXPECT_EQ(runs, 4);
    timer.cancel();
    scheduler.advance(1000);
    EXPECT_EQ(runs, 4);

    int cancelledRuns = 0;
    // Cancelled before the scheduler has run anything: the first run still happens, and no
    // periodic one follows.
    periodicImmediate(scheduler, 100, [&cancelledRuns] { ++cancelledRuns; }).cancel();
    scheduler.advance(1000);
    EXPECT_EQ(cancelledRuns, 1);
}

TEST(TextHelpersCore, PrinterNamesFromTheCore)
{
    InstanceFixture f;
    f.init();
    testing::LogCapture log;
    struct Case
    {
        const char* answer;
        QStringList want;
    };
    const Case cases[] = {
        {"", {}},
        {R"(["Office","Varno Printer"])", {"Office"}},
        {"[not json", {}},
    };
    for (const auto& c : cases) {
        f.core.answer("mainGetPrinterNames", c.answer);
        EXPECT_EQ(getPrinterNames(*f.instance), c.want) << c.answer;
    }
    // Only the broken list is logged; an empty answer counts as no printers, not as a failure.
    EXPECT_EQ(log.countPrefix("failed to parse printer names, err: "), 1u);
}

TEST(TextHelpersCore, HttpHeadersReadTheAccessTokenAtEachCall)
{
    InstanceFixture f;
    f.init();
    f.core.setOption("local", "access_token", "t1");
    EXPECT_EQ(getHttpHeaders(*f.instance), (std::map<std::string, std::string>{{"Authorization", "Bearer t1"}}));
    // Changing the option between two calls shows that the token is not kept from the first.
    f.core.setOption("local", "access_token", "t2");
    EXPECT_EQ(getHttpHeaders(*f.instance).at("Authorization"), "Bearer t2");
}

class TextHelpersToast : public testing::WindowFixture
{
protected:
    // Finds labels anywhere in the window by the object name "toast", so a toast still there from
    // an earlier step would be listed as well.
    QStringList toasts()
    {
        QStringList texts;
        for (auto* label : window()->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }
};

TEST_F(TextHelpersToast, CopyFingerprintPutsItOnTheClipboardAndToastsIt)
{
    auto fake = std::make_shared<testing::FakeClipboard>();
    // Registered before the first copy so that the helper finds the fake; the test keeps its own
    // pointer to read the text and the write count.
    instance->registry().put<Clipboard>({}, fake, true);
    onCopyFingerprint(*instance, "");
    settle();
    EXPECT_EQ(fake->writes, 0);
    EXPECT_EQ(toasts(), QStringList({"no fingerprints"}));
    // Lets the first toast run out, so that the next list holds the new one alone.
    advance(kToastMs);

    onCopyFingerprint(*instance, "ab:cd:ef");
    settle();
    EXPECT_EQ(fake->text(), "ab:cd:ef");
    EXPECT_EQ(toasts(), QStringList({"ab:cd:ef\nCopied"}));
}

} // namespace
} // namespace ui
