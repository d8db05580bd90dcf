#pragma once

// Binds a session bar view to one session: it reads the view style, the image quality and the
// audio flag from the core, rebuilds the view whenever an observed value changes, and carries
// out every choice through the core. The view style, quality and audio flag are refreshed on
// creation, each time the menu opens and after each choice; a refresh whose bar is gone by the
// time the core answers changes nothing.

#include "menu_toolbar_button.h"
#include "session_toolbar_session.h"
#include "session_toolbar_view.h"

#include <rx.h>
#include <task.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct SessionToolbarOptions
{
    Qt::Orientation axis = Qt::Horizontal;
    bool floating = false;
    // Shown instead of the view when set (the overlay form wraps it).
    std::function<QWidget*(SessionToolbarView*)> overlayBuilder;
};

// The system-keys entry's label for a peer, none when the entry is not offered.
std::optional<std::string> systemKeysLabel(const SessionPeerFacts& peer, bool viewOnly, bool keyboard);

class SessionToolbar : public QWidget
{
    Q_OBJECT

public:
    // `chatOpen` and `menuOpen` belong to the page and outlive the bar.
    SessionToolbar(std::shared_ptr<SessionToolbarSession> session, Rx<bool>& chatOpen, Rx<bool>& menuOpen,
                   SessionToolbarOptions options, QWidget* parent = nullptr);

    // Null while the peer's information has not arrived.
    SessionToolbarView* view() const { return m_view; }
    const std::string& viewStyle() const { return m_viewStyle; }
    const std::string& imageQuality() const { return m_imageQuality; }
    bool audioDisabled() const { return m_audioDisabled; }
    std::vector<SessionMenuEntry> menuItems();

    // Refreshes the cached values and rebuilds; also what the menu's opening starts.
    Task<void> refreshDisplayOpts();
    Task<void> onMenuSelected(std::string value);

    QSize sizeHint() const override;

private:
    void rebuild();
    void toggleAudio();
    void sendSystemKeys();

    std::shared_ptr<SessionToolbarSession> m_session;
    Rx<bool>& m_chatOpen;
    Rx<bool>& m_menuOpen;
    SessionToolbarOptions m_options;
    SessionToolbarView* m_view = nullptr;
    QWidget* m_shown = nullptr;
    bool m_audioDisabled = false;
    std::string m_viewStyle;
    std::string m_imageQuality;
};

} // namespace ui
