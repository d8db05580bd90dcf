#pragma once

// The connection page: the box where the user types or picks a peer's ID (with suggestions over
// every known peer) and connects, with a "more" menu for the other session kinds; the peer tabs
// below it; and, unless the build is outgoing-only, the service status line. The fields and
// their lifecycle are the ConnectionPageController's; this is their view. GUI thread.

#include "online_status_widget.h"
#include "suggestions.h"

#include <connect_routing.h>
#include <connection_page_controller.h>
#include <rx.h>
#include <ui_instance.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

// "Control Remote Desktop" (shrinking to 12 points at the least) and a help icon with the tip
// "id_input_tip".
QWidget* getConnectionPageTitle(UiInstance& instance, QWidget* parent = nullptr);

class ConnectionPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxBoxWidth = 600;
    static constexpr int kBoxWidth = 360;
    static constexpr int kTopGap = 22;
    static constexpr int kMenuElevation = 8;
    static constexpr int kMenuPadding = 12;

    explicit ConnectionPage(UiInstance& instance, QWidget* parent = nullptr);
    ~ConnectionPage() override;

    ConnectionPageController& controller() { return *m_controller; }
    QLineEdit& field() { return m_controller->autocompleteField(); }
    QPushButton* connectButton() const { return m_connect; }
    QWidget* moreButton() const { return m_more; }
    // The arrow of the "more" button, turned while its menu is open.
    bool arrowTurned() const { return m_arrowTurned; }
    OnlineStatusWidget* statusLine() const { return m_status; }

    // The field's text again from the ID controller (its selection kept as a whole), and the
    // suggestions over the loader's peers.
    void rebuild();
    // Connects to the field's ID without its spaces; an empty one is passed on unchanged.
    void onConnect(ConnectOptions flags = {});

    // The current suggestions and the list that shows them (hidden while there are none or the
    // field has no focus).
    const std::vector<Peer>& suggestions() const { return m_suggestions; }
    QFrame* suggestionList() const { return m_list; }
    void choose(const Peer& peer);

    // The "more" menu at a global position; the menu-open flag is set until it closes.
    void openMoreMenu(QPoint globalPosition);
    Rx<bool> menuOpen{false};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void onTextChanged(const QString& text);
    void updateSuggestions(const QString& text);
    void showSuggestions();
    void placeSuggestions();
    void refreshArrow();

    UiInstance& m_instance;
    std::unique_ptr<ConnectionPageController> m_controller;
    SuggestionIndex m_index;
    std::vector<Peer> m_suggestions;
    QString m_lastText;
    QPushButton* m_connect = nullptr;
    QPushButton* m_more = nullptr;
    bool m_arrowTurned = false;
    QFrame* m_list = nullptr;
    OnlineStatusWidget* m_status = nullptr;
};

} // namespace ui
