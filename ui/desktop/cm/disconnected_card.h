#pragma once

// The card of an ended remote-desktop session: with whom it ended, and "Close". After 5 s or on
// "Close" it goes: the window closes when no live connection is left; otherwise only this
// connection and its tab go, so the other sessions are not cut. A new connection of the same peer
// replaces the card, which stops its timer.

#include "cm_card.h"

#include <scheduler.h>
#include <server_model.h>

#include <QPointer>

class QLabel;
class QPushButton;

namespace ui::cm {

class DisconnectedCard : public CmCard
{
public:
    static constexpr double kRadius = 24;
    static constexpr std::int64_t kCloseMs = 5000;

    DisconnectedCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);
    ~DisconnectedCard() override;

    QLabel& text() const { return *m_text; }
    QPushButton& closeButton() const { return *m_close; }
    bool closing() const { return m_timer.active(); }

private:
    void close();
    void followModel();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    QLabel* m_text;
    QPushButton* m_close;
    TimerHandle m_timer;
};

} // namespace ui::cm
