#pragma once

// The session bar as a pure view of plain values and callbacks: it knows nothing of sessions,
// so the remote page and the toolbar panel window draw the same bar. Along its axis: the
// display group (two or more displays), "More", the microphone, sound and chat toggles, and the
// end-session button. Docked it is a 64-high strip as wide as it is given; floating it is a
// raised stadium of minimal size. Either form scrolls along its axis when it does not fit.

#include "menu_toolbar_button.h"

#include <theme_data.h>

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QScrollArea;

namespace ui {

struct SessionToolbarViewSpec
{
    Qt::Orientation axis = Qt::Horizontal;
    bool floating = false;
    int displays = 0;
    // -1 when all displays are shown.
    int display = 0;
    bool mic = false;
    bool sound = true;
    bool chat = false;
    std::function<void(int)> onDisplay;
    std::function<void()> onMic;
    std::function<void()> onSound;
    std::function<void()> onChat;
    std::function<void()> onHangUp;
    std::function<std::vector<SessionMenuEntry>()> menuItems;
    std::function<void()> onMenuOpened;
    std::function<void()> onMenuCanceled;
    std::function<void(const std::string&)> onMenuSelected;
    std::function<void()> onMore;
    std::function<std::string(const std::string&)> translate;
    // The panel window draws both; the page draws its window's.
    Brightness brightness = Brightness::light;
};

class SessionToolbarView : public QWidget
{
    Q_OBJECT

public:
    explicit SessionToolbarView(SessionToolbarViewSpec spec, QWidget* parent = nullptr);

    const SessionToolbarViewSpec& spec() const { return m_spec; }
    // The row or column of buttons and gaps, inside the scroll area.
    QWidget& content() { return *m_content; }
    MenuToolbarButton& moreButton() { return *m_more; }
    QScrollArea& scrollArea() { return *m_scroll; }

    // The whole content, unscrolled: the floating bar's length along its axis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    std::string text(const std::string& key) const;
    void build();

    SessionToolbarViewSpec m_spec;
    ColorScheme m_scheme;
    QWidget* m_surface = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    MenuToolbarButton* m_more = nullptr;
};

} // namespace ui
