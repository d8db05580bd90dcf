#pragma once

// A list row with its title and, at the trailing end, a radio checked when the row's value is
// the group's; choosing it tells onChanged the row's value.

#include <QRadioButton>
#include <QWidget>

#include <functional>

namespace ui {

class RadioRow : public QWidget
{
public:
    RadioRow(QWidget* title, QString value, const QString& groupValue, std::function<void(const QString&)> onChanged,
             bool dense = false, QWidget* parent = nullptr);

    QRadioButton& radio() { return *m_radio; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_value;
    std::function<void(const QString&)> m_onChanged;
    QRadioButton* m_radio;
};

inline RadioRow* getRadio(QWidget* title, QString value, const QString& groupValue,
                          std::function<void(const QString&)> onChanged, bool dense = false)
{
    return new RadioRow(title, std::move(value), groupValue, std::move(onChanged), dense);
}

} // namespace ui
