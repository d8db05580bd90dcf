/*
 * Stacks title, input row, helper and error in one column. Echo mode and error text go through
 * setters that the constructor also calls, so a field built with an error and one given it later
 * end up alike. The error label exists only while an error text is set, and its colour comes from
 * this widget's palette, so it is applied again on a palette change and on the first show.
 */
#include "dialog_text_field.h"

#include "palette_roles.h"
#include "theme_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ui {

DialogTextField::DialogTextField(Settings settings, QWidget* parent)
    : QWidget(parent)
    , m_edit(new FormattedLineEdit)
    , m_title(new QLabel(settings.title))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    column->addWidget(m_title);

    // The row has no parent until addLayout() hands it to the column. The widgets in it, the
    // caller's icons included, then become children of this field and are deleted with it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (settings.prefixIcon) {
        row->addWidget(settings.prefixIcon);
    }
    row->addWidget(m_edit, 1);
    if (settings.suffixIcon) {
        row->addWidget(settings.suffixIcon);
    }
    column->addLayout(row);

    m_edit->setPlaceholderText(settings.hintText);
    m_edit->setInputMethodHints(settings.keyboardType);
    // Hidden characters show as the theme's bullet, inside a themed window or not.
    m_edit->setStyle(varnoStyle());
    for (auto& formatter : settings.inputFormatters) {
        m_edit->addFormatter(std::move(formatter));
    }
    m_title->setBuddy(m_edit);
    // Has to follow setInputMethodHints() above: it changes single flags in the hints already set,
    // and a later plain assignment would wipe them.
    setObscureText(settings.obscureText);

    if (settings.helperText) {
        m_helper = new QLabel(*settings.helperText);
        m_helper->setWordWrap(true);
        // With a line spacing of 16 the cap is 16 * 8 = 128 pixels; longer text is cut off instead
        // of growing the dialog.
        m_helper->setMaximumHeight(QFontMetrics(m_helper->font()).lineSpacing() * kHelperMaxLines);
        column->addWidget(m_helper);
    }
    // Comes last because setErrorText() appends to the column, which puts the error beneath the
    // helper.
    setErrorText(settings.errorText);
}

void DialogTextField::setObscureText(bool obscure)
{
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // No smart punctuation or prediction while the text is hidden.
    m_edit->setInputMethodHints(obscure
                                    ? (m_edit->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText)
                                    : (m_edit->inputMethodHints() & ~(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText)));
}

void DialogTextField::setErrorText(const std::optional<QString>& errorText)
{
    // Deleting the label also takes it out of the layout, and the null pointer makes the next
    // error build a new one. Clearing twice does nothing.
    if (!errorText) {
        delete m_error;
        m_error = nullptr;
        return;
    }
    if (!m_error) {
        m_error = new QLabel;
        m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_error->setAlignment(Qt::AlignLeft);
        // The top margin of 8 is also part of the minimum height below: a font height of 15 gives
        // 23.
        m_error->setContentsMargins(12, 8, 0, 0);
        QFont f = m_error->font();
        f.setPixelSize(kErrorPixelSize);
        m_error->setFont(f);
        // An empty text still takes its line.
        m_error->setMinimumHeight(QFontMetrics(f).height() + 8);
        layout()->addWidget(m_error);
    }
    m_error->setText(*errorText);
    restyleError();
}

void DialogTextField::restyleError()
{
    if (m_error) {
        roles::setTextColor(*m_error, roles::error(*this));
    }
}

void DialogTextField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        restyleError();
    }
    QWidget::changeEvent(event);
}

void DialogTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // exchange() returns the old flag, so only the first show takes the focus; hiding and showing
    // again leaves it alone.
    if (!std::exchange(m_shownOnce, true)) {
        // Built before it had a window: the theme's colours only now.
        restyleError();
        m_edit->setFocus();
    }
}

} // namespace ui
