#pragma once

// A drop-down of display texts, one per key: choosing a different text tells onChanged its key.
// Disabled, it ignores choices and greys its border and text. The border is the theme
// extension's second colour.

#include <rx.h>
#include <ui_instance.h>

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <functional>

namespace ui {

class ComboBox : public QComboBox
{
public:
    // `values` has one display text per key, in the keys' order.
    ComboBox(UiInstance& instance, QStringList keys, QStringList values, const QString& initialKey,
             std::function<void(const QString&)> onChanged, bool enabled = true, QWidget* parent = nullptr);

    const QString& currentDisplayText() const { return m_current.get(); }
    // What a choice of the display text does: nothing when disabled, empty or the current text.
    void choose(const QString& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    UiInstance& m_instance;
    QStringList m_keys;
    QStringList m_values;
    std::function<void(const QString&)> m_onChanged;
    bool m_enabled;
    Rx<QString> m_current;
};

} // namespace ui
