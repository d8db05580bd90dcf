#pragma once

// The settings card that clears the screen selection a Wayland session remembered. Each build
// asks the core for the stored restore token: the card shows only when there is one, and stays
// hidden while the answer is pending or when the call failed. The binding names the option
// ("wayland-restore-token").

#include <task.h>
#include <ui_instance.h>

#include <QPushButton>
#include <QWidget>

#include <memory>

namespace ui {

class WaylandCard : public QWidget
{
public:
    explicit WaylandCard(UiInstance& instance, QWidget* parent = nullptr);
    ~WaylandCard() override;

    // Asks the core again; the card shows or hides with the answer.
    void build();
    // The button's confirmation box.
    void confirmClear();
    QPushButton* clearButton() const { return m_button; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Task<void> load();
    Task<void> clear();
    void retranslate();

    UiInstance& m_instance;
    QWidget* m_title;
    QPushButton* m_button;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
