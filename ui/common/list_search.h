#pragma once

// Type-ahead search in keyboard-driven lists: typed characters gather in a buffer that restarts
// after 1500 ms without input; typing the buffer's one character again steps to the next match.

#include <scheduler.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace ui {

enum class ListSearchAction
{
    search,
    next,
};

// "ListSearchAction.search" or "ListSearchAction.next".
QString toString(ListSearchAction action);

class TimeoutStringBuffer
{
public:
    static constexpr std::int64_t kTimeoutMs = 1500;

    // Time runs on the scheduler's clock; the last input starts as the time of construction.
    explicit TimeoutStringBuffer(const Scheduler& scheduler);

    ListSearchAction input(const QString& text);
    const QString& text() const { return m_buffer; }

private:
    const Scheduler& m_scheduler;
    QString m_buffer;
    std::int64_t m_lastInputMs;
};

// Listens for key events carrying text on `focus` and reports the buffer's action: onNext or
// onSearch with the buffer text. `focus` takes the focus when it is first shown, unless another
// widget of its window holds it then (two lists in one window: the first shown keeps it).
class ListSearchActionListener : public QObject
{
public:
    ListSearchActionListener(QWidget& focus, const Scheduler& scheduler, std::function<void(const QString&)> onNext,
                             std::function<void(const QString&)> onSearch);

    const TimeoutStringBuffer& buffer() const { return m_buffer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void autofocus();

    QWidget& m_focus;
    bool m_autofocused = false;
    TimeoutStringBuffer m_buffer;
    std::function<void(const QString&)> m_onNext;
    std::function<void(const QString&)> m_onSearch;
};

} // namespace ui
