/*
 * Turns key presses on a list widget into search requests. An event filter passes printable text
 * to the buffer, which decides between extending the search and stepping to the next match, and
 * the matching callback then receives the whole buffer.
 */
#include "list_search.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

QString toString(ListSearchAction action)
{
    return action == ListSearchAction::next ? QStringLiteral("ListSearchAction.next")
                                            : QStringLiteral("ListSearchAction.search");
}

TimeoutStringBuffer::TimeoutStringBuffer(const Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_lastInputMs(scheduler.nowMs())
{}

ListSearchAction TimeoutStringBuffer::input(const QString& text)
{
    const QString lower = text.toLower();
    const std::int64_t now = m_scheduler.nowMs();
    const std::int64_t last = std::exchange(m_lastInputMs, now);
    // A gap of exactly 1500 ms still continues the buffer. After a longer one even a repeated
    // letter is a new search.
    if (now - last > kTimeoutMs) {
        m_buffer = lower;
        return ListSearchAction::search;
    }
    // Compares with the whole buffer, which stays as it is: "a", "a" steps on, but "a", "b", "b"
    // searches for "abb".
    if (lower == m_buffer) {
        return ListSearchAction::next;
    }
    m_buffer += lower;
    return ListSearchAction::search;
}

ListSearchActionListener::ListSearchActionListener(QWidget& focus, const Scheduler& scheduler,
                                                   std::function<void(const QString&)> onNext,
                                                   std::function<void(const QString&)> onSearch)
    : QObject(&focus)
    , m_focus(focus)
    , m_buffer(scheduler)
    , m_onNext(std::move(onNext))
    , m_onSearch(std::move(onSearch))
{
    m_focus.setFocusPolicy(Qt::StrongFocus);
    m_focus.installEventFilter(this);
    // A widget that is already visible may get no further Show event, so the focus is tried for
    // here.
    if (m_focus.isVisible()) {
        autofocus();
    }
}

void ListSearchActionListener::autofocus()
{
    // Set even if another widget keeps the focus, so showing the list again later does not try a
    // second time.
    m_autofocused = true;
    const QWidget* holder = m_focus.window()->focusWidget();
    if (!holder || holder == &m_focus) {
        m_focus.setFocus();
    }
}

bool ListSearchActionListener::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_focus && event->type() == QEvent::Show && !m_autofocused) {
        autofocus();
    }
    if (watched == &m_focus && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Skips keys without text and control characters such as Backspace or Enter.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const auto action = m_buffer.input(text);
            const auto& handler = action == ListSearchAction::next ? m_onNext : m_onSearch;
            if (handler) {
                handler(m_buffer.text());
            }
        }
    }
    // The base filter returns false, so the widget still handles the key itself.
    return QObject::eventFilter(watched, event);
}

} // namespace ui
