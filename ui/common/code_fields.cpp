/*
 * Watches a text field for changes and lets a handler judge the code typed so far. The base class
 * filters out changes that leave the trimmed text the same, then hands the handler a reference to
 * its own error and a callback that displays it. The two derived fields plug their onChange() in
 * as that handler: it tells the owner about the change, sets or clears the error, or reports a
 * complete code, and the display is refreshed afterwards. Errors set by the owner are stored apart
 * and take precedence.
 */
#include "code_fields.h"

#include "translate_options.h"

#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// The length both the two-factor and the email code must have.
constexpr int kCodeLength = 6;

QString translated(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

} // namespace

DialogVerificationCodeField::DialogVerificationCodeField(UiInstance& instance, Settings settings, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_onChanged(std::move(settings.onChanged))
    , m_ownerError(std::move(settings.errorText))
{
    DialogTextField::Settings field;
    field.title = settings.label;
    field.helperText = std::move(settings.helperText);
    field.keyboardType = settings.keyboardType;
    field.inputFormatters = std::move(settings.inputFormatters);
    // settings.errorText has already been moved from, so the copy is taken from the member.
    field.errorText = m_ownerError;
    m_field = new DialogTextField(std::move(field), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    connect(&m_field->edit(), &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

DialogVerificationCodeField::~DialogVerificationCodeField()
{
    // The pending callback uses this object, so it must not run once the field is gone.
    m_focusTimer.cancel();
}

void DialogVerificationCodeField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus; hiding and showing the field again leaves it where the
    // user put it.
    if (!std::exchange(m_shownOnce, true)) {
        m_focusTimer = m_instance.scheduler().singleShot(kFocusDelayMs, [this] { m_field->edit().setFocus(); });
    }
}

void DialogVerificationCodeField::onTextChanged()
{
    const QString trimmed = m_field->edit().text().trimmed();
    // Going from "123" to "123 " changes the edit's text but not the code, so the handler is not
    // called.
    if (trimmed == m_lastTrimmed) {
        return;
    }
    if (m_onChanged) {
        // The handler writes straight into m_ownError, but nothing is shown until it calls the
        // rebuild callback.
        m_onChanged([this] { rebuild(); }, m_ownError);
    }
    m_lastTrimmed = trimmed;
}

void DialogVerificationCodeField::rebuild()
{
    // The field's own error is kept while the owner's hides it, and shows again once
    // setOwnerError() receives no value.
    m_field->setErrorText(m_ownerError ? m_ownerError : m_ownError);
}

void DialogVerificationCodeField::setOwnerError(std::optional<QString> error)
{
    m_ownerError = std::move(error);
    rebuild();
}

// The lambda is handed to the base class before this class's members exist. That works because the
// base only stores it and calls it on a text change, which comes after construction.
Dialog2FaField::Dialog2FaField(UiInstance& instance, Settings settings, QWidget* parent)
    : DialogVerificationCodeField(instance,
                                  {settings.label,
                                   std::nullopt,
                                   settings.errorText,
                                   [this](const std::function<void()>& rebuild, std::optional<QString>& ownError) {
                                       onChange(ownError);
                                       rebuild();
                                   },
                                   Qt::ImhDigitsOnly,
                                   {digitsOnlyFormatter}},
                                  parent)
    , m_onChanged(std::move(settings.onChanged))
    , m_onReady(std::move(settings.onReady))
    , m_message(translated(instance, "2FA code must be 6 digits."))
{}

bool Dialog2FaField::isAllDigits()
{
    const QString t = text();
    // Compares against ASCII digits, so digits of other scripts do not count.
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool Dialog2FaField::isReady()
{
    // The length test is needed as well, because isAllDigits() alone accepts the empty text.
    return text().size() == kCodeLength && isAllDigits();
}

void Dialog2FaField::onChange(std::optional<QString>& ownError)
{
    // The owner hears of the change first, so its handler has run by the time onReady is called.
    if (m_onChanged) {
        m_onChanged();
    }
    // "1234567" sets the message, "123456" calls onReady, and "123" or an empty text clears the
    // error, so a code still being typed is not reported as wrong.
    if (text().size() > kCodeLength) {
        ownError = m_message;
    } else if (isAllDigits()) {
        if (isReady()) {
            if (m_onReady) {
                m_onReady();
            }
        } else {
            ownError.reset();
        }
    } else {
        ownError = m_message;
    }
}

DialogEmailCodeField::DialogEmailCodeField(UiInstance& instance, Settings settings, QWidget* parent)
    : DialogVerificationCodeField(instance,
                                  {translated(instance, "Verification code"),
                                   translated(instance, "verification_tip"),
                                   settings.errorText,
                                   [this](const std::function<void()>& rebuild, std::optional<QString>& ownError) {
                                       onChange(ownError);
                                       rebuild();
                                   },
                                   Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText,
                                   {codeWhitespaceFormatter}},
                                  parent)
    , m_onChanged(std::move(settings.onChanged))
    , m_onReady(std::move(settings.onReady))
    , m_message(translated(instance, "Email verification code must be 6 characters."))
{}

bool DialogEmailCodeField::isReady()
{
    // Only the length counts here; letters are as good as digits.
    return edit().text().size() == kCodeLength;
}

void DialogEmailCodeField::onChange(std::optional<QString>& ownError)
{
    if (m_onChanged) {
        m_onChanged();
    }
    const auto length = edit().text().size();
    // Only a text that is too long sets the message: seven characters do, while five clear the
    // error because the code may still be growing.
    if (length > kCodeLength) {
        ownError = m_message;
    } else if (length == kCodeLength) {
        if (m_onReady) {
            m_onReady();
        }
    } else {
        ownError.reset();
    }
}

} // namespace ui
