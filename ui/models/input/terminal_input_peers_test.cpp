// What real peers make of the same input: tmux writes the bytes of Ctrl, Alt and a bracketed
// paste into a pane, and node's Intl.Segmenter counts the graphemes of the texts the Ctrl and
// Alt rule tests.

#include "terminal_input.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace ui {
namespace {

const QString kEsc = QString(QChar(27));

// A tmux server of its own whose one pane writes every byte it gets to a file, raw.
class TmuxPane
{
public:
    explicit TmuxPane(bool bracketedPaste)
        : m_socket("varno-terminal-input-" + std::to_string(::getpid()))
        , m_file(m_dir.filePath("pane.bin").toStdString())
    {
        // Asks the terminal to turn bracketed paste on for this pane. tmux frames a paste made
        // with -p only if the pane's program has asked for it.
        const std::string announce = bracketedPaste ? "printf '\\033[?2004h'; " : "";
        // An empty configuration keeps the user's own tmux settings out of the test.
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24",
              QString::fromStdString(announce + "stty raw -echo; cat > '" + m_file + "'")});
        // The pane's program has set the terminal up once the file exists.
        waitFor([&] { return QFile::exists(QString::fromStdString(m_file)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~TmuxPane() { tmux({"kill-server"}); }

    void tmux(QStringList arguments)
    {
        // The two prepends put "-L" and the socket name in front of the command, so every call,
        // kill-server included, reaches this test's server and not one the user is running.
        arguments.prepend(QString::fromStdString(m_socket));
        arguments.prepend("-L");
        QProcess process;
        process.start("tmux", arguments);
        EXPECT_TRUE(process.waitForFinished(5000)) << arguments.join(' ').toStdString();
    }
    // The bytes the pane got, once `expected` of them arrived.
    QByteArray received(qsizetype expected)
    {
        // When the wait times out, the bytes that did arrive are returned, so the caller's
        // comparison shows what is absent instead of hanging. Each try reads the whole file again.
        QByteArray bytes;
        waitFor([&] {
            QFile file(QString::fromStdString(m_file));
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return bytes.size() >= expected;
        });
        return bytes;
    }

private:
    static void waitFor(const std::function<bool()>& done)
    {
        // 250 tries of 20 ms make about 5 s at most. Running out is not reported here; the
        // callers' checks notice it.
        for (int i = 0; i < 250 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Must be declared before m_file, whose path is made from it. The destructor stops the server
    // first, and the directory is removed after that.
    QTemporaryDir m_dir;
    std::string m_socket;
    std::string m_file;
};

TEST(TerminalInputPeers, TmuxSendsTheBytesOurPayloadsAre)
{
    TmuxPane pane(true);
    struct Key
    {
        const char* tmuxKey;
        QString text;
        bool alt, ctrl;
    };
    // Each row pairs a tmux key name with the text and flags that should give the same bytes: C-c
    // is 03, M-a is 1b 61, and C-M-b is 1b 02.
    const std::vector<Key> keys = {
        {"C-c", "c", false, true},     {"C-a", "a", false, true}, {"C-z", "z", false, true},
        {"C-Space", " ", false, true}, {"C-]", "]", false, true}, {"C-_", "_", false, true},
        {"M-a", "a", true, false},     {"M-1", "1", true, false}, {"C-M-b", "b", true, true},
    };
    QByteArray ours;
    for (const Key& key : keys) {
        pane.tmux({"send-keys", key.tmuxKey});
        // The pane's file is one stream without borders between keys, so the payloads are joined
        // in the order in which the keys are sent.
        ours += prepareTerminalInputPayload(key.text, key.alt, true, key.ctrl, TerminalInputSource::keyboard).toUtf8();
    }
    pane.tmux({"set-buffer", "--", "ls"});
    pane.tmux({"paste-buffer", "-p"});
    // Ctrl is passed as true and must have no effect, since a paste is handled before the
    // modifiers. The result is 14 bytes: 6 for the opening frame, 2 for the text and 6 for the
    // closing one.
    ours += prepareTerminalInputPayload("ls", false, true, true, TerminalInputSource::paste).toUtf8();
    // Hex keeps the NUL of C-Space and the other control bytes readable when the comparison fails.
    EXPECT_EQ(pane.received(ours.size()).toHex(' ').toStdString(), ours.toHex(' ').toStdString());
}

TEST(TerminalInputPeers, APasteWithoutBracketedModeIsTheTextAlone)
{
    TmuxPane pane(false);
    // The paste below uses -p here too; what differs is that this pane never asked for bracketed
    // paste.
    pane.tmux({"set-buffer", "--", "ls"});
    pane.tmux({"paste-buffer", "-p"});
    const QByteArray ours = terminalPastePayload("ls", false).toUtf8();
    EXPECT_EQ(pane.received(ours.size()).toStdString(), ours.toStdString());
}

TEST(TerminalInputPeers, OneGraphemeAsIntlSegmenterCountsIt)
{
    // The list mixes combining marks, emoji with a skin tone or joiners, one flag and two flags,
    // Hangul jamo, a Devanagari conjunct and a keycap. No expected results are written down,
    // because node supplies them. Both sides use their own Unicode data, so an upgrade of either
    // can change a result.
    const QStringList texts = {
        "a",
        "ab",
        "é",
        "e\u0301",
        "e\u0301\u0302",
        "\U0001F600",
        "\U0001F44D\U0001F3FD",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467",
        "\U0001F1EB\U0001F1F7",
        "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
        "\u0E01\u0E49",
        "\u1100\u1161\u11A8",
        "a\u200D",
        "\u0915\u094D\u0937",
        "1\uFE0F\u20E3",
        "~",
    };
    QProcess node;
    // The arguments go to node without a shell, so the JSON needs no quoting. With -e, the first
    // extra argument is process.argv[1].
    node.start("node",
               {"-e",
                "const s = new Intl.Segmenter(undefined, {granularity: 'grapheme'});"
                "const texts = JSON.parse(process.argv[1]);"
                "console.log(JSON.stringify(texts.map(t => [...s.segment(t)].length === 1)));",
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact))});
    ASSERT_TRUE(node.waitForFinished(10000));
    const QJsonArray single = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    // Output that is not a JSON array parses to an empty one. This check stops there and shows
    // node's error text before the loop reads any element.
    ASSERT_EQ(single.size(), texts.size()) << node.readAllStandardError().toStdString();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The function also refuses control characters, but no text here starts with one, so the
        // result depends on the grapheme count alone.
        EXPECT_EQ(shouldApplyTerminalInputModifiers(texts[i]), single[i].toBool()) << texts[i].toStdString();
        // Alt puts ESC before exactly the texts that are one grapheme.
        EXPECT_EQ(prepareTerminalInputPayload(texts[i], true, false, false, TerminalInputSource::keyboard) ==
                      kEsc + texts[i],
                  single[i].toBool())
            << texts[i].toStdString();
    }
}

} // namespace
} // namespace ui
