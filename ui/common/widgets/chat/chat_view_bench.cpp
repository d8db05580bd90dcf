// The list lays out and paints the rows it shows, not the conversation: appending a message to
// 10^4 and repainting costs no more than 1.5 times the same on 10, and scrolling a page in 10^4
// messages no more than 1.5 times in 100.

#include "chat_view.h"

#include <bench_app.h>
#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QScrollBar>

namespace {

using ui::ChatViewMessage;

// Builds the same mix for a given count: every fourth text is short, every third message is by
// "me" and the times are one minute apart. Message 3, for example, is long, by "me" and three
// minutes after the start.
std::vector<ChatViewMessage> conversation(int count)
{
    std::vector<ChatViewMessage> out;
    const std::int64_t start = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QString text = i % 4 == 0 ? QStringLiteral("Short one %1").arg(i)
                                        : QStringLiteral("A message of a few more words, number %1, that wraps over "
                                                         "two or three lines in a bubble")
                                              .arg(i);
        out.push_back({text, i % 3 == 0 ? "me" : "peer", start + std::int64_t(i) * 60'000});
    }
    return out;
}

// Keeps one shown chat of fixed size, so runs that differ in count paint the same area.
struct View
{
    explicit View(int count)
    {
        // Comes first because fonts and widgets need the application object.
        ui::testing::benchApp("chat_view_bench");
        ui::ChatBubbleStyle style;
        style.maxWidth = 260;
        style.ownBackground = QColor(0x2F628C);
        style.ownText = Qt::white;
        style.otherBackground = QColor(0x607D8B);
        style.otherText = Qt::white;
        style.textFont.setPixelSize(16);
        style.timeFont.setPixelSize(11);
        style.dateSeparators = true;
        style.separatorFont.setPixelSize(11);
        view = std::make_unique<ui::ChatView>(style, ui::ChatGlyphButtonStyle{});
        // The id matches the author that conversation() gives to every third message.
        view->messages()->setCurrentUserId("me");
        view->resize(438, 360);
        view->show();
        fill(count);
    }
    void fill(int count)
    {
        view->messages()->setMessages(conversation(count));
        repaint();
    }
    // repaint() paints before it returns, where update() would only queue the work, so the
    // painting falls inside the timed loop. The queued events are then handled before the next
    // step starts.
    void repaint()
    {
        view->list()->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ui::ChatView> view;
};

// The conversation is refilled every 100 appends, so that the shown rows stay near their count.
void appendAndRepaint(benchmark::State& state, int count)
{
    View v(count);
    const ChatViewMessage incoming{"Just arrived: are you still there?", "peer", QDateTime::currentMSecsSinceEpoch()};
    int appended = 0;
    for (auto _ : state) {
        v.view->messages()->append(incoming);
        v.repaint();
        // Between refills the small conversation grows from 10 to 110 messages and the large one
        // from 10,000 to 10,100. The refill runs with the timer paused, since its cost does depend
        // on the count.
        if (++appended == 100) {
            state.PauseTiming();
            v.fill(count);
            appended = 0;
            state.ResumeTiming();
        }
    }
}

void BM_ChatAppendTo10000(benchmark::State& state)
{
    appendAndRepaint(state, 10'000);
}
BENCHMARK(BM_ChatAppendTo10000);

void BM_ChatAppendTo10(benchmark::State& state)
{
    appendAndRepaint(state, 10);
}
BENCHMARK(BM_ChatAppendTo10);

// One page up and back down again, from the bottom.
void scrollPages(benchmark::State& state, int count)
{
    View v(count);
    QScrollBar* bar = v.view->list()->verticalScrollBar();
    // Read once after the fill: the loop adds no messages, and each iteration ends at the bottom,
    // where the next one starts.
    const int bottom = bar->maximum();
    const int page = bar->pageStep();
    for (auto _ : state) {
        bar->setValue(bottom - page);
        v.repaint();
        bar->setValue(bottom);
        v.repaint();
    }
}

void BM_ChatScrollPageIn10000(benchmark::State& state)
{
    scrollPages(state, 10'000);
}
BENCHMARK(BM_ChatScrollPageIn10000);

void BM_ChatScrollPageIn100(benchmark::State& state)
{
    scrollPages(state, 100);
}
BENCHMARK(BM_ChatScrollPageIn100);

// The strings repeat the names that BENCHMARK takes from the functions, so renaming a function
// means changing them here too. The bound 1 / 1.5, about 0.67, is the inverse of the 1.5 times
// limit.
VARNO_BENCH_RATIO(chat_append, "appending a message to 10^4 and repainting vs to 10", "BM_ChatAppendTo10000",
                  "BM_ChatAppendTo10", 1 / 1.5);
VARNO_BENCH_RATIO(chat_scroll, "scrolling a page in 10^4 messages vs in 100", "BM_ChatScrollPageIn10000",
                  "BM_ChatScrollPageIn100", 1 / 1.5);

} // namespace
