/*
 * Builds the sign-in's status panel from a state label and a fallback box that shows the URL
 * either as a one-line link or as full selectable text. Content is pushed in from outside through
 * OidcAuthStatus::setContent(), which passes it to the fallback and shows or hides that as a
 * whole. Inside the fallback, both a click and new content end in showState(), which swaps the two
 * forms, shortens the link again and emits stateChanged().
 */
#include "oidc_auth_status.h"

#include <palette_roles.h>
#include <theme.h>

#include <QFrame>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

// Touch platforms get a taller box; this build runs on none.
constexpr int kBoxMinHeight = 28;

QFont smallFont(const QWidget& w)
{
    QFont font = w.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

OidcAuthFallback::OidcAuthFallback(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    m_hint = new QLabel(this);
    m_hint->setObjectName("oidcAuthHint");
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setFont(smallFont(*this));
    column->addWidget(m_hint);

    auto* box = new QFrame(this);
    box->setObjectName("oidcAuthUrlBox");
    box->setMinimumHeight(kBoxMinHeight);
    auto* inBox = new QVBoxLayout(box);
    inBox->setContentsMargins(6, 4, 6, 4);
    m_link = new QPushButton(box);
    m_link->setObjectName("oidcAuthUrlLink");
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    // The horizontal hint is ignored so that a long URL cannot widen the dialog; the layout sets
    // the width and elide() fits the text to it.
    m_link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_link->setMinimumHeight(m_link->fontMetrics().height() + 4);
    // The box expands even without a copy action, and before the action runs, so the full URL can
    // be selected by hand if copying fails.
    connect(m_link, &QPushButton::clicked, this, [this] {
        m_expanded = true;
        showState();
        if (m_copyAction) {
            m_copyAction();
        }
    });
    m_full = new QLabel(box);
    m_full->setObjectName("oidcAuthUrlText");
    m_full->setWordWrap(true);
    m_full->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_full->setFont(smallFont(*this));
    inBox->addWidget(m_link);
    inBox->addWidget(m_full);
    column->addWidget(box);

    const WindowTheme& theme = MyTheme::current(instance);
    // Blue 300 on dark, blue 800 on light.
    const QColor link = theme.brightness == Brightness::dark ? QColor(0x64, 0xB5, 0xF6) : QColor(0x15, 0x65, 0xC0);
    m_link->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none;"
                                         " text-align: left; padding: 0; background: transparent; }")
                              .arg(link.name()));
    // The selector names the box because QLabel is itself a QFrame: a plain QFrame rule would draw
    // the border around the URL text too. HexArgb keeps the colour's alpha, which name() alone
    // drops.
    box->setStyleSheet(QStringLiteral("QFrame#oidcAuthUrlBox { border: 1px solid %1; border-radius: 4px; }")
                           .arg(theme.scheme.outlineVariant.name(QColor::HexArgb)));
    roles::setTextColor(*m_hint, theme.scheme.onSurfaceVariant);
    showState();
}

void OidcAuthFallback::setContent(const QString& hint, const QString& url, const QString& copyLabel,
                                  std::function<void()> copyAction)
{
    // Has to be compared before m_url is overwritten. Repeated progress answers with the same URL
    // therefore leave an expanded box open.
    if (url != m_url) {
        m_expanded = false;
    }
    m_url = url;
    m_copyAction = std::move(copyAction);
    m_hint->setText(hint);
    // Tests the member, since the parameter has been moved from by now.
    m_link->setToolTip(m_copyAction ? copyLabel : QString());
    m_full->setText(url);
    showState();
}

void OidcAuthFallback::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

// Emits on every call, also when the expansion did not change, because a new hint can wrap to
// another height as well.
void OidcAuthFallback::showState()
{
    m_link->setVisible(!m_expanded);
    m_full->setVisible(m_expanded);
    elide();
    Q_EMIT stateChanged();
}

void OidcAuthFallback::elide()
{
    // Until the link has a width, the room is estimated from this widget less the box's side
    // margins of 6 + 6: a width of 200 gives 188. The floor of 20 keeps the room positive in a
    // very narrow widget.
    const int room = std::max(20, m_link->width() > 0 ? m_link->width() : width() - 12);
    m_link->setText(m_link->fontMetrics().elidedText(m_url, Qt::ElideRight, room));
}

OidcAuthStatus::OidcAuthStatus(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    m_state = new QLabel(this);
    m_state->setObjectName("oidcAuthState");
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setFont(smallFont(*this));
    column->addWidget(m_state);
    m_fallback = new OidcAuthFallback(instance, this);
    column->addWidget(m_fallback);
    m_fallback->hide();
}

void OidcAuthStatus::setContent(const QString& stateText, const QString& hint, const QString& url,
                                const QString& copyLabel, std::function<void()> copyAction)
{
    m_state->setText(stateText);
    // Passed on even when the URL is empty: that differs from a shown URL and collapses the box,
    // so the next URL starts out as one line.
    m_fallback->setContent(hint, url, copyLabel, std::move(copyAction));
    m_fallback->setVisible(!url.isEmpty());
}

} // namespace ui
