#pragma once

// The frame of every card the connection-manager window shows alone: the window is clipped to
// the card, so the card reports its laid-out size (once per change, after the frame) and sends
// the clip, size and corner radius, to the host. The last clip is kept per window for the cards
// that follow and for `reapplyFit`.

#include <task.h>
#include <ui_instance.h>

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui::cm {

// Cards are laid out within the window's size (the start-up's kCmWidth x kCmHeight), aligned to
// the top centre, with no inset on this platform.
inline constexpr int kCardBoundWidth = 540;
inline constexpr int kCardBoundHeight = 500;
inline constexpr int kCmCardInset = 0;

// One per window, shared by every card of it and never cleared.
struct CmCardFit
{
    std::optional<QSize> lastCardSize;
    double lastCardRadius = 0;
    // The start-up's reveal latch, told "fitted" after each clip; the start-up fills it.
    std::function<void()> onFitted;
    // False while the window shows tabs: a card inside a tab leaves the window unclipped.
    bool clipsWindow = true;
};
CmCardFit& cmCardFit(UiInstance& instance);

// Sends the last clip again; nothing before a card reported its size.
Task<void> reapplyFit(UiInstance& instance);

// Passes its child's size through and reports each new size after the frame that shows it.
class SizeReporter : public QWidget
{
public:
    SizeReporter(Scheduler& scheduler, QWidget* child, std::function<void(QSize)> onSize, QWidget* parent = nullptr);

    // Replaces the callback without a new report.
    void setOnSize(std::function<void(QSize)> onSize) { m_onSize = std::move(onSize); }
    std::optional<QSize> lastSize() const { return m_lastSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Scheduler& m_scheduler;
    std::function<void(QSize)> m_onSize;
    std::optional<QSize> m_lastSize;
    bool m_reportPending = false;
};

class CmCard : public QWidget
{
public:
    CmCard(UiInstance& instance, double radius, QWidget* child, QWidget* parent = nullptr);
    ~CmCard() override;

    double radius() const { return m_radius; }
    QWidget* child() const { return m_child; }
    SizeReporter& reporter() { return *m_reporter; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    Task<void> fit(QSize size);

    UiInstance& m_instance;
    double m_radius;
    QWidget* m_child;
    SizeReporter* m_reporter;
    // The forced repaint follows only this card's first report.
    bool m_repainted = false;
    TaskSet m_tasks;
};

} // namespace ui::cm
