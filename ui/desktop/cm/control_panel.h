#pragma once

// The action buttons at the bottom of a client card, rebuilt from the client's record at every
// change: accepting, refusing or ending the connection, elevation, the voice call with its input
// device menu, switching sides, and closing an ended session. Every button goes through the
// click-time gate.

#include "card_rules.h"
#include "client_view.h"

#include <QPoint>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ui::cm {

class CmButton : public QWidget
{
public:
    CmButton(UiInstance& instance, const CmButtonSpec& spec, QWidget* parent);

    QString text() const;
    QColor color() const { return m_color; }
    std::function<void()> onClick;
    // With the press position on the screen.
    std::function<void(QPoint)> onTapDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    bool m_outlined;
    QLabel* m_text;
};

class CmControlPanel : public ClientView
{
public:
    CmControlPanel(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    // The buttons shown, in order.
    const std::vector<CmButton*>& buttons() const { return m_buttons; }
    CmButton* button(CmAction action) const;

protected:
    void refresh() override;

private:
    void run(CmAction action);
    void openAudioInputMenu(QPoint at);
    Task<void> showAudioInputMenu(QPoint at);

    QVBoxLayout* m_rows;
    QWidget* m_content = nullptr;
    std::vector<CmButton*> m_buttons;
};

} // namespace ui::cm
