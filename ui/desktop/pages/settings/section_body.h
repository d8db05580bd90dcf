#pragma once

// What the Display, Network, Printer, Account and About sections share: a scrolling column whose
// content is thrown away and built again by `fill`. Every write is awaited in a task of the
// instance and then asks for a `refresh`; the refreshes of one turn coalesce into one rebuild,
// and none reaches a section that is gone.

#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <string>

class QVBoxLayout;

namespace ui {

class SectionBody : public QWidget
{
public:
    explicit SectionBody(UiInstance& instance, QWidget* parent = nullptr);

    // A rebuild at the scheduler's next turn.
    void refresh();
    // Builds the content now; the constructors of the sections call it.
    void rebuild();
    int rebuildCount() const { return m_rebuilds; }
    UiInstance& instance() { return m_instance; }

protected:
    // Adds the section's cards to `column`.
    virtual void fill(QVBoxLayout& column) = 0;
    // Awaits `write`, then refreshes this section if it still exists.
    void writeThenRefresh(Task<void> write, const char* what);

private:
    UiInstance& m_instance;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    bool m_refreshPending = false;
    int m_rebuilds = 0;
};

} // namespace ui
