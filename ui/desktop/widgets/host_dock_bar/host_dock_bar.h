#pragma once

// The bar of the connection manager's card on the controlled computer: who controls this
// computer, the microphone and chat toggles, sending files (only when offered), ending the
// sessions. The window owns every value and action; `update` gives the bar new ones, and the
// status area changes its width over 300 ms. User names come from peers and are drawn as plain
// text only.

#include <scheduled_animation.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QBoxLayout;

namespace ui {

class ShrinkToFitLabel;

struct HostDockBarSpec
{
    std::vector<std::string> names;
    bool statusShown = true;
    bool micOn = false;
    bool chatOpen = false;
    std::function<void()> onToggleMic;
    std::function<void()> onToggleChat;
    std::function<void()> onEndSessions;
    // Offered only when set.
    std::function<void()> onSendFiles;
};

// "X", "X and Y", "X, Y and Z": every name but the last joined by ", ", then `andWord`.
std::string hostDockNamesText(const std::vector<std::string>& names, const std::string& andWord);

class HostDockBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 64;
    static constexpr int kStatusAnimationMs = 300;

    HostDockBar(UiInstance& instance, HostDockBarSpec spec, QWidget* parent = nullptr);
    ~HostDockBar() override;

    void update(HostDockBarSpec spec);
    const HostDockBarSpec& spec() const { return m_spec; }
    // The status area's width now, and the line it shows (empty when hidden).
    int statusWidth() const;
    QString statusText() const;

private:
    void buildButtons();
    void showStatus();

    UiInstance& m_instance;
    HostDockBarSpec m_spec;
    QWidget* m_status;
    ShrinkToFitLabel* m_statusLine = nullptr;
    QWidget* m_buttons = nullptr;
    QBoxLayout* m_row;
    ScheduledAnimation m_statusAnimation;
    int m_statusFrom = 0;
    int m_statusTo = 0;
};

} // namespace ui
