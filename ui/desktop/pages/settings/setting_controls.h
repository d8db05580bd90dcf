#pragma once

// The small controls every settings section is made of: a check box bound to one boolean
// option, a radio row, a titled card, a tonal button and the lock card of a locked section.

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A check box on one boolean option, global (`isServer`) or local. `fakeValue` shows that value
// instead and leaves the box inert with a greyed label; a fixed option shows its stored value,
// keeps its normal label and cannot be changed. A change writes the option, reads it back and
// shows what was read, then tells `update`.
class OptionCheckBox : public QWidget
{
public:
    struct Options
    {
        bool enabled = true;
        std::optional<bool> fakeValue{};
        bool isServer = true;
        std::function<void(bool)> update{};
    };

    OptionCheckBox(UiInstance& instance, const std::string& label, std::string key, Options options,
                   QWidget* parent = nullptr);
    OptionCheckBox(UiInstance& instance, const std::string& label, std::string key, QWidget* parent = nullptr)
        : OptionCheckBox(instance, label, std::move(key), Options{}, parent)
    {}
    ~OptionCheckBox() override;

    const std::string& key() const { return m_key; }
    bool value() const { return m_box->isChecked(); }
    // Taps and the box change the option.
    bool active() const { return m_active; }
    QCheckBox& box() { return *m_box; }
    QLabel& label() { return *m_label; }
    // What a tap on the row does: flips the shown value when active.
    void toggle();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool read();
    Task<void> change(bool on);

    UiInstance& m_instance;
    std::string m_key;
    bool m_isServer;
    bool m_active = false;
    std::function<void(bool)> m_update;
    QCheckBox* m_box;
    QLabel* m_label;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A radio row for `value` that is selected when it equals `groupValue`; without `onChanged` it is
// inert and its 14 pt label greyed.
QWidget* settingsRadio(UiInstance& instance, const QString& value, const QString& groupValue, const std::string& label,
                       std::function<void(const QString&)> onChanged);

// The translated title above the controls, at most 540 wide.
class SettingsCard : public QFrame
{
public:
    static constexpr int kMaxWidth = 540;
    static constexpr int kRadius = 12;

    SettingsCard(UiInstance& instance, const std::string& title, std::vector<QWidget*> children,
                 QWidget* parent = nullptr);

    void add(QWidget* child);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    QLayout* m_body;
};

// A tonal filled button with its translated label and, given `tip`, tooltip.
QPushButton* settingsButton(UiInstance& instance, const std::string& label, std::function<void()> onPressed,
                            std::optional<std::string> tip = std::nullopt);

// A section's lock: locked at creation on an installed copy, unlocked for as long as the
// section's state lives.
struct SectionLock
{
    explicit SectionLock(UiInstance& instance);
    bool locked;
};

// The unlock step: the PIN dialog when a PIN is set and PIN unlocking is allowed, else the
// administrator check; `onUnlocked` runs once the user passed.
void unlockSettings(UiInstance& instance, std::function<void()> onUnlocked);

// Fills `section` with a frameless scroll area; answers the column the section's cards go into.
QVBoxLayout* scrollingSection(QWidget& section);

// The card "varno-settings-locked" with its tip and the "varno-unlock" button; none when the
// section is not locked.
QWidget* settingsLockCard(UiInstance& instance, bool locked, std::function<void()> onUnlocked);

} // namespace ui
