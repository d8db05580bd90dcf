/*
 * Builds a password field from a DialogTextField with a lock in front and an eye button behind.
 * Clicking the eye runs toggle(), which changes the field's hiding and the glyph together. With
 * autofocus on, the first show starts a delayed focus request on the instance's scheduler. Glyph
 * colours are applied by restyle(), at construction and again at each palette change.
 */
#include "password_widget.h"

#include "icon_glyph.h"
#include "palette_roles.h"
#include "translate_options.h"

#include <icon_set.h>

#include <QShowEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kGlyphSize = 20;

QString translated(UiInstance& instance, const QString& key)
{
    return QString::fromStdString(translate(instance, key.toStdString()));
}

} // namespace

PasswordWidget::PasswordWidget(UiInstance& instance, Settings settings, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_autoFocus(settings.autoFocus)
    , m_lock(IconGlyph::label(icons::kLock, kGlyphSize, {}))
    , m_eye(new QToolButton)
{
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    DialogTextField::Settings field;
    // The given title and hint are translation keys, like the defaults that replace them when they
    // are unset.
    field.title = translated(instance, settings.title.value_or(QStringLiteral("Password")));
    field.hintText = translated(instance, settings.hintText.value_or(QStringLiteral("Enter your password")));
    field.errorText = std::move(settings.errorText);
    field.prefixIcon = m_lock;
    field.suffixIcon = m_eye;
    field.obscureText = true;
    m_field = new DialogTextField(std::move(field), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    connect(m_eye, &QToolButton::clicked, this, [this] { toggle(); });
    // Matches obscureText above: the password starts hidden, so the eye starts crossed out.
    m_eye->setText(IconGlyph::text(icons::kVisibilityOff));
    restyle();
}

void PasswordWidget::restyle()
{
    const QColor glyphs = roles::onSurfaceVariant(*this);
    IconGlyph::applyFont(*m_lock, kGlyphSize, glyphs);
    IconGlyph::applyFont(*m_eye, kGlyphSize, glyphs);
}

void PasswordWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
    QWidget::changeEvent(event);
}

PasswordWidget::~PasswordWidget()
{
    // The pending callback uses this widget, so it must not run after the widget is gone.
    m_focusTimer.cancel();
}

void PasswordWidget::toggle()
{
    m_shown = !m_shown;
    m_field->setObscureText(!m_shown);
    // The open eye while the password shows, the crossed-out one while it is hidden.
    m_eye->setText(IconGlyph::text(m_shown ? icons::kVisibility : icons::kVisibilityOff));
}

void PasswordWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is set at the first show, so hiding and showing the widget again does not pull the
    // focus back. Without autofocus the flag is not touched.
    if (m_autoFocus && !std::exchange(m_shownOnce, true)) {
        m_focusTimer = m_instance.scheduler().singleShot(kFocusDelayMs, [this] { m_field->edit().setFocus(); });
    }
}

} // namespace ui
