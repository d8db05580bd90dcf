/*
 * Drives the chat widgets as a user would, through a shown view with real mouse and key events,
 * and checks what comes out in the model, the geometry, the editor label and the clipboard. Most
 * tests build a Chat, hand it messages, let the event loop settle and then ask for a row's shape,
 * whose rectangles are viewport coordinates and so serve as click targets too. Settling after each
 * change matters, because layout and scrolling may finish only once pending events have run. A few
 * tests need no view and use the message list or the text breaking directly.
 */
#include "breakable_text.h"
#include "chat_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace ui {
namespace {

constexpr const char* kMe = "me";
constexpr const char* kPeer = "peer";

// Days count from a fixed date and the time is local, like the delegate's own conversion, so the
// expected dates hold in whatever time zone the tests run.
std::int64_t at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 10).addDays(day), QTime(hour, minute)).toMSecsSinceEpoch();
}

ChatViewMessage message(const QString& text, bool own, std::int64_t createdAtMs = at(0, 9, 5))
{
    return {text, own ? kMe : kPeer, createdAtMs};
}

// Messages 0, 3, 6 and so on are the user's own, and each comes a second after the one before. The
// number in the text tells which message a row holds.
std::vector<ChatViewMessage> conversation(int count)
{
    std::vector<ChatViewMessage> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(message(QStringLiteral("message %1 with a few words in it").arg(i), i % 3 == 0,
                              at(0, 8, 0) + std::int64_t(i) * 1000));
    }
    return out;
}

// A fixed bubble width and font sizes in pixels keep the limits used below independent of the
// screen's resolution.
ChatBubbleStyle style()
{
    ChatBubbleStyle s;
    s.maxWidth = 260;
    s.ownBackground = QColor(0x2F628C);
    s.ownText = Qt::white;
    s.otherBackground = QColor(0x607D8B);
    s.otherText = Qt::white;
    s.textFont.setPixelSize(15);
    s.timeFont.setPixelSize(10);
    s.separatorFont.setPixelSize(11);
    s.separatorColor = Qt::gray;
    return s;
}

struct Chat
{
    explicit Chat(ChatBubbleStyle bubbles = style())
        : view(std::move(bubbles), ChatGlyphButtonStyle{})
    {
        // The user id is set before any message arrives, so that messages from "me" count as own.
        view.messages()->setCurrentUserId(kMe);
        view.resize(438, 360);
        view.show();
        settle();
    }
    void settle()
    {
        // The second pass handles events that the first one caused to be posted.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    ChatListView& list() { return *view.list(); }
    ChatMessageList& messages() { return *view.messages(); }
    QModelIndex row(int r) { return messages().index(r); }
    QRect rowRect(int r) { return list().visualRect(row(r)); }
    // Uses the row's place in the viewport at this moment, so a shape taken before scrolling or
    // resizing is out of date after it.
    BubbleGeometry shape(int r) { return view.bubbles()->geometry(rowRect(r), row(r)); }
    // Null when the row has no editor, which is how the tests tell that a row is merely painted.
    QLabel* editor(int r) { return qobject_cast<QLabel*>(list().indexWidget(row(r))); }

    ChatView view;
};

TEST(ChatComponent, ModelStaysConsistentWhileMessagesArrive)
{
    ChatMessageList list;
    // The tester watches the model's signals during every change below and aborts on an
    // inconsistency, so the steps matter as much as the values compared.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setCurrentUserId(kMe);
    // Two pages and five messages leave a page and five hidden. The first showOlder() below takes
    // a page of those and the second the last five, a page that isn't full.
    list.setMessages(conversation(ChatMessageList::kPageSize * 2 + 5));
    EXPECT_EQ(list.rowCount(), ChatMessageList::kPageSize) << "only the newest page is announced";
    for (int i = 0; i < 3; ++i) {
        list.append(message("more", i % 2 == 0));
    }
    EXPECT_EQ(list.rowCount(), ChatMessageList::kPageSize + 3);
    EXPECT_EQ(list.data(list.index(list.rowCount() - 1), ChatMessageList::TextRole).toString(), "more");
    list.showOlder();
    list.showOlder();
    EXPECT_FALSE(list.hasOlder());
    EXPECT_EQ(list.rowCount(), list.total());
    // Serial 0 belongs to the oldest message of the conversation, whichever row it stands in; here
    // all are shown, so that is row 0.
    EXPECT_EQ(list.data(list.index(0), ChatMessageList::SerialRole).toInt(), 0);
    EXPECT_EQ(list.data(list.index(0), ChatMessageList::TextRole).toString(), "message 0 with a few words in it");
    list.setCurrentUserId("someone else");
    list.setMessages({});
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(ChatComponent, NewestMessageAtTheBottom)
{
    Chat chat;
    chat.messages().setMessages(conversation(60));
    chat.settle();
    // Taken before the appends, so `last + 1` below is the row of the message that arrives next.
    const int last = chat.messages().rowCount() - 1;
    const QRect viewport = chat.list().viewport()->rect();
    EXPECT_TRUE(chat.list().atBottom());
    EXPECT_TRUE(viewport.contains(chat.rowRect(last)));
    EXPECT_LT(chat.rowRect(0).top(), 0) << "the oldest is scrolled away above";

    chat.messages().append(message("the newest", false));
    chat.settle();
    EXPECT_TRUE(viewport.contains(chat.rowRect(last + 1)));
    EXPECT_GT(chat.rowRect(last + 1).top(), chat.rowRect(last).top());

    // Scrolled up, another's message leaves the view where it is; one's own brings it down.
    chat.list().verticalScrollBar()->setValue(chat.list().verticalScrollBar()->value() - 300);
    // Read back from the bar, which may have clamped the value it was given.
    const int scrolled = chat.list().verticalScrollBar()->value();
    chat.messages().append(message("from the peer", false));
    chat.settle();
    EXPECT_EQ(chat.list().verticalScrollBar()->value(), scrolled);
    chat.messages().append(message("mine", true));
    chat.settle();
    EXPECT_TRUE(chat.list().atBottom());
}

TEST(ChatComponent, OlderPagesJoinAtTheTopKeepingTheRowsInView)
{
    Chat chat;
    chat.messages().setMessages(conversation(ChatMessageList::kPageSize * 3));
    chat.settle();
    ASSERT_EQ(chat.messages().rowCount(), ChatMessageList::kPageSize);
    // Heights are computed for announced rows only, so messages still held back cost no layout.
    EXPECT_LE(chat.view.bubbles()->cachedRows(), ChatMessageList::kPageSize);
    auto* bar = chat.list().verticalScrollBar();
    // One viewport's height below the top keeps the view away from the edge, where arriving would
    // fetch the next page.
    bar->setValue(chat.list().viewport()->height());
    chat.settle();
    const QModelIndex before = chat.list().indexAt(QPoint(10, 10));
    const QString shown = before.data(ChatMessageList::TextRole).toString();
    const int top = chat.list().visualRect(before).top();
    bar->setValue(0);
    chat.settle();
    // Reaching the top brings in one page, not all that remain: two of the three are now
    // announced.
    EXPECT_EQ(chat.messages().rowCount(), ChatMessageList::kPageSize * 2);
    const QModelIndex after = chat.list().indexAt(QPoint(10, top + 1));
    EXPECT_NE(after.data(ChatMessageList::SerialRole).toInt(), 0) << "the view did not jump to the oldest";
}

TEST(ChatComponent, RowHeightsFollowTheWidth)
{
    ChatBubbleStyle wide = style();
    // A maxWidth of 0 turns on the fraction, so the bubble's width depends on the row's.
    wide.maxWidth = 0;
    wide.maxWidthFraction = 0.7;
    Chat chat(wide);
    chat.messages().setMessages(
        {message(QString("a fairly long message that wraps into several lines ").repeated(4), false)});
    chat.settle();
    const int wideHeight = chat.rowRect(0).height();
    EXPECT_EQ(chat.view.bubbles()->cachedRows(), 1);
    // From 438 to 250 the bubble's limit shrinks with the row, and the height cached for the wide
    // row must not be reused.
    chat.view.resize(250, 360);
    chat.settle();
    EXPECT_GT(chat.rowRect(0).height(), wideHeight) << "narrower rows wrap into more lines";
    EXPECT_LE(chat.shape(0).bubble.width(), int(chat.list().viewport()->width() * 0.7));
    chat.view.resize(438, 360);
    chat.settle();
    // Back at the first width the height must be the same as before, so it depends on the width
    // alone and not on what was laid out in between.
    EXPECT_EQ(chat.rowRect(0).height(), wideHeight);
}

TEST(ChatComponent, PressedRowAloneGetsTheSelectableEditor)
{
    Chat chat;
    chat.messages().setMessages({message("first line to copy", false), message("second one", true)});
    chat.settle();
    // Press and release fall on the same point, so no text gets selected; the press alone has to
    // bring up the editor.
    QTest::mousePress(chat.list().viewport(), Qt::LeftButton, {}, chat.shape(0).text.center());
    QTest::mouseRelease(chat.list().viewport(), Qt::LeftButton, {}, chat.shape(0).text.center());
    QLabel* first = chat.editor(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    EXPECT_EQ(chat.editor(1), nullptr);

    const QRect text = chat.shape(1).text;
    // Pressed just inside the first character, so that the drag which follows takes in the text
    // from its beginning.
    QTest::mousePress(chat.list().viewport(), Qt::LeftButton, {}, QPoint(text.left() + 1, text.center().y()));
    QLabel* second = chat.editor(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(chat.editor(0), nullptr) << "one editor at a time";
    // The press went on to the label: a drag over the text selects it.
    QMouseEvent move(QEvent::MouseMove, QPointF(text.right() + 1, text.center().y()), QPointF(), QPointF(),
                     Qt::NoButton, Qt::LeftButton, {});
    // The move names the left button as held, which makes it a drag, and it goes to the viewport
    // as the press did: the view has to pass it on to the label.
    QApplication::sendEvent(chat.list().viewport(), &move);
    QTest::mouseRelease(chat.list().viewport(), Qt::LeftButton, {}, QPoint(text.right() + 1, text.center().y()));
    EXPECT_EQ(second->selectedText(), "second one");

    // Emptied first, so that text left from an earlier copy can't satisfy the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(second, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "second one");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml()) << "copied as plain text";
}

TEST(ChatComponent, KeyboardSelectsAllOfTheEditedMessage)
{
    Chat chat;
    chat.messages().setMessages({message("line one\nline two", false)});
    chat.settle();
    QTest::mouseClick(chat.list().viewport(), Qt::LeftButton, {}, chat.shape(0).text.center());
    QLabel* label = chat.editor(0);
    ASSERT_NE(label, nullptr);
    label->setFocus();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    // The bubble lays out a line separator where the message has a newline, yet the copy must hold
    // the newline.
    EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
}

TEST(ChatComponent, ALongRunBreaksAlikeInTheBubbleAndItsEditorAndCopiesAsSent)
{
    Chat chat;
    // Two runs exceed the 32 characters that count as long, the one of 300 and the 60 at the end
    // of the address, with ordinary words around them.
    const QString sent = "key: " + QString(300, 'w') + " https://example.net/" + QString(60, 'a') + " end";
    chat.messages().setMessages({message(sent, false)});
    chat.settle();
    const QRect text = chat.shape(0).text;
    EXPECT_GT(text.height(), 10 * QFontMetrics(style().textFont).height()) << "the run wraps over many lines";
    QTest::mouseClick(chat.list().viewport(), Qt::LeftButton, {}, text.center());
    auto* label = chat.editor(0);
    ASSERT_NE(label, nullptr);
    // The label is a little wider than the painted text, and both must still break at the same
    // places; the 2 px allow for rounding.
    EXPECT_NEAR(label->heightForWidth(label->width()), text.height(), 2) << "the editor wraps as the bubble";
    label->setFocus();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), sent) << "without the breaks the view added";
}

// Each case states whether spaces are added. 32 characters are exactly kLongRun and stay whole,
// while 33 get a space after each but the last, 32 in all. The first and last cases are longer
// than 32 but offer break opportunities between words or emoji, so no single run in them is long.
TEST(ChatComponent, BreakableTextMapsBackToTheOriginal)
{
    struct Case
    {
        QString original;
        bool broken;
    };
    const QString zwj = QString::fromUtf8("👩‍💻");
    const Case cases[] = {
        {"short words only, however many of them there are in the message", false},
        {QString(32, 'x'), false},
        {QString(33, 'x'), true},
        {QString("é").repeated(40), true},
        {zwj.repeated(40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original.toStdString());
        const BreakableText text(c.original);
        EXPECT_EQ(text.shown().size() != c.original.size(), c.broken);
        // Apart from zero-width spaces the shown text has the same characters in the same order.
        EXPECT_EQ(QString(text.shown()).remove(QChar(0x200B)), QString(c.original).remove(QChar(0x200B)));
        EXPECT_EQ(text.originalBetween(0, int(text.shown().size())), c.original);
        // No break lands inside a character: a combining mark stays with its letter.
        for (qsizetype i = text.shown().indexOf(QChar(0x200B)); i >= 0;
             i = text.shown().indexOf(QChar(0x200B), i + 1)) {
            // Reading one further stays inside the text, since a space is added only before a
            // character of the run and never at its end.
            EXPECT_FALSE(text.shown().at(i + 1).isMark());
        }
    }
    const BreakableText run(QString(40, 'x'));
    // In the shown text the letters take the even positions and the spaces the odd ones. Five
    // spaces lie before 10 and ten before 20, so the range maps to 5 up to 10, five letters.
    EXPECT_EQ(run.originalBetween(10, 20), QString(5, 'x')) << "a space was added after each character";
}

TEST(ChatComponent, MarkupShowsItsCharacters)
{
    Chat chat;
    const QStringList texts = {"<img src=/etc/passwd>", "<b>bold</b> &amp; <a href=\"https://x.example\">link</a>"};
    std::vector<ChatViewMessage> all;
    for (const auto& t : texts) {
        all.push_back(message(t, false));
    }
    chat.messages().setMessages(all);
    chat.settle();
    for (int r = 0; r < int(texts.size()); ++r) {
        SCOPED_TRACE(texts[r].toStdString());
        // Each click moves the single editor to this row, so the label has to be fetched anew in
        // each round.
        QTest::mouseClick(chat.list().viewport(), Qt::LeftButton, {}, chat.shape(r).text.center());
        QLabel* label = chat.editor(r);
        ASSERT_NE(label, nullptr);
        // This equality also shows that neither text was given zero-width spaces.
        EXPECT_EQ(label->text(), texts[r]);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
        label->setFocus();
        QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(label->selectedText(), texts[r]) << "every character is there to select";
        // The bubble is as wide as the characters, not as a picture or a shorter rendered text.
        EXPECT_GT(chat.shape(r).text.width(), QFontMetrics(style().textFont).horizontalAdvance("<img src="));
    }
}

TEST(ChatComponent, DateLineBeforeTheFirstMessageOfEachDay)
{
    ChatBubbleStyle dated = style();
    dated.dateSeparators = true;
    Chat chat(dated);
    // The second and third messages are two minutes apart but on either side of midnight, so the
    // calendar date decides and not the time elapsed. Day 2 has no messages, and the one on day 3
    // still gets a single date line.
    chat.messages().setMessages({message("a", false, at(0, 9, 0)), message("b", true, at(0, 23, 59)),
                                 message("c", false, at(1, 0, 1)), message("d", true, at(1, 7, 30)),
                                 message("e", false, at(3, 12, 0))});
    chat.settle();
    const bool wanted[] = {true, false, true, false, true};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const BubbleGeometry g = chat.shape(r);
        EXPECT_EQ(!g.separator.isEmpty(), wanted[r]);
        if (!g.separator.isEmpty()) {
            EXPECT_LE(g.separator.bottom(), g.bubble.top()) << "the date line is above the bubble";
        }
    }
    EXPECT_EQ(ChatBubbleDelegate::dateText(at(1, 0, 1)),
              QLocale::system().toString(QDate(2026, 3, 11), QLocale::ShortFormat));

    // The second message is on a new day, so with separators on it would have a date line; the
    // default style leaves them off.
    Chat plain;
    plain.messages().setMessages({message("a", false, at(0, 9, 0)), message("c", false, at(1, 0, 1))});
    plain.settle();
    EXPECT_TRUE(plain.shape(1).separator.isEmpty()) << "only where the style asks for them";
}

TEST(ChatComponent, BubblesStayWithinTheirWidthWhateverTheText)
{
    // 500 letters with three marks each: 2000 code units but 500 characters, which may be broken
    // only between letters.
    const QString combining = QString("e\u0301\u0302\u0303").repeated(500);
    const QStringList texts = {
        QString(100'000, QLatin1Char('x')).replace(7, 1, ' '),
        QString(10'000, QChar(0x5B57)),
        QString("a\x01\x02\x1b[31mred\x7f\tb"),
        QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ").repeated(40),
        combining,
        QString::fromUtf8("\U0001F600\U0001F44D\U0001F3FD").repeated(200),
    };
    Chat chat;
    std::vector<ChatViewMessage> all;
    // Alternating authors puts bubbles on both sides, so both ways of aligning the contents are
    // checked.
    for (int i = 0; i < int(texts.size()); ++i) {
        all.push_back(message(texts[i], i % 2 == 0));
    }
    chat.messages().setMessages(all);
    chat.settle();
    for (int r = 0; r < int(texts.size()); ++r) {
        SCOPED_TRACE(r);
        const BubbleGeometry g = chat.shape(r);
        // 260 is the maxWidth set in style(), a limit that holds even for text without a space.
        EXPECT_LE(g.bubble.width(), 260);
        EXPECT_LE(g.text.right(), g.bubble.right());
        EXPECT_GE(g.text.left(), g.bubble.left());
        EXPECT_GT(g.text.height(), 0);
    }
    EXPECT_GT(chat.shape(0).text.height(), 1000) << "a long line wraps at any character";
    // To fit 100,000 letters into 1200 lines would take over 83 to a line in at most 236 px, so
    // this text reaches the cap that keeps the row's height below 2^15.
    EXPECT_LT(chat.rowRect(0).height(), 32767) << "at most kMaxLines lines";
}

TEST(ChatComponent, InputGrowsFromOneToFourLines)
{
    Chat chat;
    ChatInputField* field = chat.view.input()->field();
    // The heights are compared with one another and not with pixel values, since they depend on
    // the font.
    const int one = field->height();
    EXPECT_EQ(field->shownLines(), 1);
    field->setPlainText("1\n2");
    EXPECT_EQ(field->shownLines(), 2);
    EXPECT_GT(field->height(), one);
    field->setPlainText("1\n2\n3\n4\n5\n6");
    // textLines() counts all the lines of the text, while shownLines() stops at four.
    EXPECT_EQ(field->textLines(), 6);
    EXPECT_EQ(field->shownLines(), 4);
    const int four = field->height();
    field->setPlainText("1\n2\n3\n4\n5\n6\n7\n8");
    // Beyond the fourth line the field keeps its height, whether the text has six lines or eight.
    EXPECT_EQ(field->height(), four);
    field->clear();
    // Clearing must bring the field back to one line, as it does not only grow.
    EXPECT_EQ(field->height(), one);

    chat.view.input()->setHint("Write a message");
    EXPECT_EQ(field->placeholderText(), "Write a message");
    // Disabling the input has to reach both the field and the button, or a message could still be
    // sent by one of them.
    chat.view.input()->setInputEnabled(false);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(chat.view.input()->sendButton()->isEnabled());
}

} // namespace
} // namespace ui
