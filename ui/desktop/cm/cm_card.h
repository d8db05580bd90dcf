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

// Lays its child out within the bound at the top centre, as a layout of the child alone would
// size it, and reports each new size of the child after the frame that shows it.
class CmCard : public QWidget
{
public:
    CmCard(UiInstance& instance, double radius, QWidget* child, QWidget* parent = nullptr);
    ~CmCard() override;

    double radius() const { return m_radius; }
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    void report(QSize size);
    Task<void> fit(QSize size);

    UiInstance& m_instance;
    double m_radius;
    QWidget* m_child;
    std::optional<QSize> m_lastSize;
    bool m_reportPending = false;
    // The forced repaint follows only this card's first report.
    bool m_repainted = false;
    TaskSet m_tasks;
};

} // namespace ui::cm
