#pragma once

// The overlay session bar in the page: a band 80 high along the bottom edge, 16 from the sides,
// that slides out of view 1 s after it stops being needed (pointer gone, keep-visible off) and
// leaves an edge handle at the bottom to bring it back. Entering the bar, the handle's reveal and
// keep-visible turning on show it again. The timer runs on the instance's scheduler. GUI thread.

#include <animations_setting.h>
#include <edge_handle.h>
#include <rx.h>
#include <scheduler.h>

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class AutoHideToolbar : public QWidget
{
public:
    static constexpr int kBandHeight = 80;
    static constexpr int kSideSpace = 16;
    // The band's bottom edge lies this far below the page's when hidden.
    static constexpr int kHiddenDrop = 88;
    static constexpr std::int64_t kHideAfterMs = 1000;

    // Takes the view; `keepVisible` must outlive the bar or the bar ends with it.
    AutoHideToolbar(Scheduler& scheduler, AnimationsSetting& animations, QWidget* view, Rx<bool>& keepVisible,
                    std::function<std::string(const std::string&)> translate, QWidget* parent = nullptr);
    ~AutoHideToolbar() override;

    bool barVisible() const { return m_visible; }
    bool hovered() const { return m_hovered; }
    // The band with the view, which tracks the pointer.
    QWidget& band() { return *m_band; }
    EdgeHandle* handle() const { return m_handle; }
    QPropertyAnimation& slide() { return *m_slide; }
    // Where the band rests in the present state.
    QRect bandTarget() const;

    void reveal();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleHide();
    void apply(bool animate);
    void updateMask();

    Scheduler& m_scheduler;
    AnimationsSetting& m_animations;
    QPointer<Rx<bool>> m_keepVisible;
    std::function<std::string(const std::string&)> m_translate;
    QWidget* m_band = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QPointer<EdgeHandle> m_handle;
    TimerHandle m_hideTimer;
    bool m_visible = true;
    bool m_hovered = false;
};

} // namespace ui
