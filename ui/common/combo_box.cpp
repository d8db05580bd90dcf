/*
 * Keeps the chosen text in m_current and treats the Qt box as a view of it. A pick by the user
 * goes through choose(), which may refuse it, and the box is then set to whatever m_current holds.
 * The colours come from a style sheet that restyle() builds from the window's palette, at
 * construction and again after a palette change.
 */
#include "combo_box.h"

#include "palette_roles.h"
#include "text_helpers.h"
#include "theme.h"

#include <QEvent>

namespace ui {

namespace {
constexpr int kTextPixelSize = 15;
} // namespace

ComboBox::ComboBox(UiInstance& instance, QStringList keys, QStringList values, const QString& initialKey,
                   std::function<void(const QString&)> onChanged, bool enabled, QWidget* parent)
    : QComboBox(parent)
    , m_instance(instance)
    , m_keys(std::move(keys))
    , m_values(std::move(values))
    , m_onChanged(std::move(onChanged))
    , m_enabled(enabled)
{
    // An unknown key gives -1 and falls back to the first text: with keys a and b and the initial
    // key x, the box starts on a's text.
    const auto index = m_keys.indexOf(initialKey);
    m_current.set(m_values.value(index < 0 ? 0 : int(index)));
    addItems(m_values);
    setCurrentIndex(int(m_values.indexOf(m_current.get())));
    setEnabled(m_enabled);
    QFont f = font();
    f.setPixelSize(kTextPixelSize);
    setFont(f);
    // Qt sends activated for the user's pick, not for setCurrentIndex, so putting the index back
    // does not run this again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        choose(itemText(index));
        // A refused choice puts the shown text back.
        setCurrentIndex(int(m_values.indexOf(m_current.get())));
    });
    restyle();
}

void ComboBox::choose(const QString& value)
{
    if (!m_enabled || value.isEmpty() || value == m_current.get()) {
        return;
    }
    // Stored before the callback, so a callback that reads currentDisplayText() gets the new text.
    // The key is looked up by the text's first position, so the display texts have to differ.
    m_current.set(value);
    if (m_onChanged) {
        m_onChanged(m_keys.value(int(m_values.indexOf(value))));
    }
}

void ComboBox::restyle()
{
    // The window's colours: this box's own palette carries its sheet's colour.
    const QWidget& theme = *window();
    const QColor border = m_enabled ? MyTheme::color(m_instance).border2 : QColor(0xBD, 0xBD, 0xBD);
    const QColor text = disabledTextColor(theme, m_enabled).value_or(roles::onSurface(theme));
    // A sheet draws the whole box: the field and its list take the theme's surface colours too.
    const QString sheet = QStringLiteral("QComboBox { border: 1px solid %1; border-radius: 5px; padding-left: 15px; "
                                         "padding-right: 15px; color: %2; background: transparent; } "
                                         "QComboBox QAbstractItemView { background: %3; color: %4; }")
                              .arg(border.name(QColor::HexArgb), text.name(QColor::HexArgb),
                                   roles::surfaceContainerHigh(theme).name(QColor::HexArgb),
                                   roles::onSurface(theme).name(QColor::HexArgb));
    // A new sheet can change the palette and lead back here through changeEvent; skipping an equal
    // sheet ends that round.
    if (sheet != styleSheet()) {
        setStyleSheet(sheet);
    }
}

void ComboBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
    QComboBox::changeEvent(event);
}

} // namespace ui
