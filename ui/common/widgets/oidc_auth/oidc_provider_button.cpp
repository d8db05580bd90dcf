/*
 * Runs the sign-in of one provider from the tap to the login answer, and builds the column of such
 * buttons. A tap numbers a new attempt and starts it through the shared controller; then a timer
 * queries the core, and each answer updates the state text, failure text and URL that refresh()
 * draws from. The steps are coroutines that may resume after the button is gone or the attempt is
 * over, so they hold a QPointer and compare their attempt number before touching members. Buttons
 * of one list share the controller, whose current operation tells which of them shows progress.
 */
#include "oidc_provider_button.h"

#include "oidc_branding.h"

#include <clipboard.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <palette_roles.h>
#include <platform_ffi.h>
#include <redact.h>
#include <shrink_to_fit_label.h>
#include <text_helpers.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <url_opener.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr char kLogTarget[] = "oidc";

QPixmap providerIcon(const ConfigOP& op, const QString& iconKey, int size, qreal ratio)
{
    // The provider's own icon is used only if it passes boundedSvgIcon and the renderer can load
    // it; otherwise the bundled one for the key is drawn.
    std::optional<QByteArray> own = boundedSvgIcon(op.icon);
    QSvgRenderer renderer;
    if (!own || !renderer.load(*own)) {
        renderer.load(oidcIconAsset(iconKey));
    }
    // With size 20 and ratio 2.0 the pixmap has 40 x 40 device pixels, yet the painter still works
    // in 20 x 20 logical units. The fill is needed because a new pixmap's content is undefined.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

OidcProviderButton::OidcProviderButton(UiInstance& instance, ConfigOP op,
                                       std::shared_ptr<OidcAuthController> controller, OidcAuthBodyAction onAuthBody,
                                       QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_op(std::move(op))
    , m_controller(std::move(controller))
    , m_onAuthBody(std::move(onAuthBody))
{
    const QString name = QString::fromStdString(m_op.name);
    const OidcProviderBranding branding = oidcProviderBranding(name);
    setObjectName("oidcProvider:" + name);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_button = new QPushButton(this);
    m_button->setObjectName("oidcButton:" + name);
    m_button->setFixedSize(kWidth, kHeight);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    const QColor colour = str2color(name, 127);
    // The disabled look keeps the same red, green and blue and lowers the alpha to 50.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }"
                                           " QPushButton:disabled { background: %2; }")
                                .arg(colour.name(QColor::HexArgb),
                                     QColor(colour.red(), colour.green(), colour.blue(), 50).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(m_button);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(m_button);
    icon->setObjectName("oidcIcon");
    icon->setFixedWidth(30);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(providerIcon(m_op, branding.iconKey, 20, 2.0));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // For "azure" the text handed to translate is "Continue with {Microsoft}".
    const QString label =
        QString::fromStdString(translate(instance, "Continue with {" + branding.displayName.toStdString() + "}"));
    auto* text = new ShrinkToFitLabel(label, font().pointSize(), 6, m_button);
    text->setObjectName("oidcButtonLabel");
    text->setColor(MyTheme::current(instance).scheme.onSurface);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(text, 1);
    connect(m_button, &QPushButton::clicked, this, [this] { tap(); });
    column->addWidget(m_button);

    m_status = new OidcAuthStatus(instance, this);
    column->addWidget(m_status);
    m_failureBox = new QFrame(this);
    m_failureBox->setObjectName("oidcFailureBox");
    auto* failureRow = new QHBoxLayout(m_failureBox);
    failureRow->setContentsMargins(6, 4, 6, 4);
    const QColor errorColour = MyTheme::current(instance).scheme.error;
    auto* failureIcon = IconGlyph::label(icons::kError, 16, errorColour, m_failureBox);
    m_failure = new QLabel(m_failureBox);
    m_failure->setObjectName("oidcFailure");
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureRow->addWidget(failureIcon, 0, Qt::AlignTop);
    failureRow->addWidget(m_failure, 1);
    roles::setTextColor(*m_failure, errorColour);
    m_failureBox->setStyleSheet(
        QStringLiteral("QFrame#oidcFailureBox { background: %1; border-radius: 4px; }")
            .arg(QColor(errorColour.red(), errorColour.green(), errorColour.blue(), 25).name(QColor::HexArgb)));
    column->addWidget(m_failureBox);

    // The fallback panel changes its height by itself, so the fixed height of this widget has to
    // be computed again.
    connect(m_status->fallback(), &OidcAuthFallback::stateChanged, this, [this] { fitHeight(); });
    connect(&m_controller->currentOp(), &RxBase::changed, this, [this] { onCurrentOpChanged(); });
    connect(&m_controller->busy(), &RxBase::changed, this, [this] { refresh(); });
    refresh();
}

OidcProviderButton::~OidcProviderButton()
{
    stopPoll();
}

bool OidcProviderButton::isCurrentAttempt(int attempt) const
{
    // The number catches a later attempt on this button, the operation another provider or the
    // password login taking over. After a sign-in with attempt 1 succeeds the counter is 2, so a
    // step still holding 1 does nothing more.
    return m_attempt == attempt && m_controller->currentOp().get() == m_op.name;
}

void OidcProviderButton::newAttempt()
{
    // Clearing the URL also lets updateState accept and open the next one, since it takes a URL
    // only while none is stored.
    ++m_attempt;
    m_url.clear();
}

void OidcProviderButton::onCurrentOpChanged()
{
    const std::string& op = m_controller->currentOp().get();
    // An empty operation keeps the failure text: the failure paths clear the operation themselves,
    // and their message must stay visible. Only another operation taking over removes it.
    if (!op.empty() && op != m_op.name) {
        m_failedMsg.clear();
    }
    refresh();
}

void OidcProviderButton::refresh()
{
    const std::string& op = m_controller->currentOp().get();
    m_button->setEnabled(op != OidcAuthController::kPasswordOp && m_controller->canStart());
    const bool mine = op == m_op.name;
    const bool failed = !m_failedMsg.empty();
    m_failureBox->setVisible(failed);
    if (failed) {
        m_failure->setText(QString::fromStdString(translate(m_instance, m_failedMsg)));
    }
    // The failure box does not depend on the current operation, but the progress panel does, and a
    // failure hides it.
    const bool showStatus = mine && !failed && !m_stateMsg.empty();
    m_status->setVisible(showStatus);
    if (showStatus) {
        const int attempt = m_attempt;
        const std::string url = m_url;
        std::function<void()> copy;
        if (!url.empty()) {
            // The callback carries the attempt and URL it was made for, so copyAuthUrl can tell
            // when the panel's content is out of date.
            copy = [self = QPointer<OidcProviderButton>(this), attempt, url] {
                if (self) {
                    self->copyAuthUrl(attempt, url);
                }
            };
        }
        m_status->setContent(
            QString::fromStdString(translate(m_instance, m_stateMsg)),
            QString::fromStdString(translate(m_instance, "Browser didn't open? Use the url below to sign in.")),
            QString::fromStdString(url), QString::fromStdString(translate(m_instance, "Copy to clipboard")),
            std::move(copy));
    }
    fitHeight();
}

void OidcProviderButton::fitHeight()
{
    QLayout* column = layout();
    // The texts wrap, so the height depends on the width. Invalidating first drops cached sizes
    // from before the texts or visibility changed.
    column->invalidate();
    setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(kWidth) : column->sizeHint().height());
}

void OidcProviderButton::tap()
{
    if (!m_controller->canStart()) {
        return;
    }
    stopPoll();
    // The new number comes before the spawn, so steps left over from an earlier attempt are
    // already stale when this one starts.
    newAttempt();
    m_stateMsg = kWaitingAuth;
    m_failedMsg.clear();
    refresh();
    m_instance.spawn(startAttempt(m_attempt), "oidc start");
}

Task<void> OidcProviderButton::startAttempt(int attempt)
{
    QPointer<OidcProviderButton> self(this);
    // The local copy keeps the controller alive while the call is suspended, even if the button is
    // destroyed meanwhile.
    auto controller = m_controller;
    auto started = co_await controller->start(m_op.name);
    if (!self) {
        co_return;
    }
    if (!started) {
        co_await handleAuthFailure(attempt, started.error().text, "start account authentication");
        co_return;
    }
    // Polling begins only if the start gave true and no other attempt or operation took over
    // during the wait.
    if (*started && isCurrentAttempt(attempt)) {
        beginQueryState(attempt);
    }
}

void OidcProviderButton::beginQueryState(int attempt)
{
    stopPoll();
    // The first query goes out at once; the timer's first tick comes 1000 ms later.
    runAuthStatusQuery(attempt);
    m_poll = m_instance.scheduler().periodic(kPollMs, [self = QPointer<OidcProviderButton>(this), attempt] {
        if (self) {
            self->runAuthStatusQuery(attempt);
        }
    });
}

void OidcProviderButton::runAuthStatusQuery(int attempt)
{
    // Queries do not overlap. If one takes 2.5 s, the ticks at 1 s and 2 s are skipped and the one
    // at 3 s asks again.
    if (m_queryRunning) {
        return;
    }
    m_queryRunning = true;
    // The lambda captures nothing because captures live in the closure, which is gone once this
    // method returns; parameters are copied into the coroutine's frame and last until it ends.
    auto query = [](QPointer<OidcProviderButton> self, int attempt) -> Task<void> {
        co_await self->updateState(attempt);
        if (self) {
            self->m_queryRunning = false;
        }
    };
    m_instance.spawn(query(QPointer<OidcProviderButton>(this), attempt), "oidc status query");
}

Task<void> OidcProviderButton::updateState(int attempt)
{
    QPointer<OidcProviderButton> self(this);
    // A tick for an attempt that is over ends its own timer here.
    if (!isCurrentAttempt(attempt)) {
        stopPoll();
        co_return;
    }
    auto answer =
        co_await callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainAccountAuthResult(); });
    if (!self) {
        co_return;
    }
    if (!answer) {
        co_await handleAuthFailure(attempt, answer.error().message, "query account authentication");
        co_return;
    }
    // The attempt may have ended during the wait; a late answer must not overwrite the state of a
    // newer one.
    if (!isCurrentAttempt(attempt)) {
        co_return;
    }
    auto read = readOidcAuthResult(answer.value());
    if (!read) {
        co_await handleAuthFailure(attempt, read.error().text, "query account authentication");
        co_return;
    }
    // No result yet: nothing changes and the next tick asks again.
    if (!*read) {
        co_return;
    }
    OidcAuthResult& result = **read;
    if (result.authBody) {
        // The attempt is closed before the answer is handed on, so no further query can deliver it
        // twice while the action runs. An error text from the action still shows, as the failure
        // box needs no current operation.
        stopPoll();
        newAttempt();
        m_controller->currentOp().set({});
        refresh();
        if (!m_onAuthBody) {
            co_return;
        }
        auto failed = co_await m_onAuthBody(*result.authBody);
        if (self && failed) {
            m_failedMsg = *failed;
            refresh();
        }
        co_return;
    }
    const bool changed = result.stateMsg != m_stateMsg || result.failedMsg != m_failedMsg;
    // Only the first URL of an attempt counts, so the browser is opened at most once per attempt,
    // however often the core repeats the URL.
    const bool newUrl = m_url.empty() && !result.url.empty();
    if (changed || newUrl) {
        m_stateMsg = result.stateMsg;
        m_failedMsg = result.failedMsg;
        if (newUrl) {
            m_url = result.url;
        }
        if (!m_failedMsg.empty()) {
            // The message is already stored and newAttempt leaves it alone; it drops the URL and
            // makes steps still under way stale.
            newAttempt();
            stopPoll();
            m_controller->currentOp().set({});
        }
        refresh();
    }
    if (newUrl && result.failedMsg.empty() && !result.urlLaunched) {
        launchAuthUrl(result.url);
    }
}

Task<void> OidcProviderButton::handleAuthFailure(int attempt, std::string failure, std::string action)
{
    // Logged even for a stale attempt, with the text passed through redactText first. The user
    // sees just "Failed".
    log::warn(kLogTarget, "Failed to " + action + " " + redactText(failure));
    if (!isCurrentAttempt(attempt)) {
        co_return;
    }
    stopPoll();
    m_failedMsg = "Failed";
    // The failure is shown before the cancel is awaited, so a slow cancel does not delay it.
    refresh();
    QPointer<OidcProviderButton> self(this);
    auto controller = m_controller;
    auto cancelled = co_await controller->cancelCurrent(m_op.name);
    if (!cancelled) {
        log::warn(kLogTarget, "Failed to cancel account authentication " + redactText(cancelled.error().text));
        co_return;
    }
    // Checked again after the wait: if another attempt has begun meanwhile, clearing the operation
    // would end that one.
    if (*cancelled && self && isCurrentAttempt(attempt)) {
        newAttempt();
        controller->currentOp().set({});
        refresh();
    }
}

void OidcProviderButton::launchAuthUrl(const std::string& url)
{
    // The opener takes only http and https addresses; any other stays shown for copying.
    if (!urlOpener(m_instance).open(url)) {
        log::warn(kLogTarget, "Failed to open OIDC authentication URL");
    }
}

void OidcProviderButton::copyAuthUrl(int attempt, const std::string& url)
{
    // A copy action from an earlier attempt, or for a URL no longer stored, is ignored.
    if (!isCurrentAttempt(attempt) || url.empty() || url != m_url) {
        return;
    }
    if (clipboard(m_instance).trySetText(QString::fromStdString(url))) {
        showToast(m_instance, translate(m_instance, "Copied"));
    } else {
        log::warn(kLogTarget, "Failed to copy OIDC authentication URL (ClipboardRefused)");
        showToast(m_instance, translate(m_instance, "Failed"));
    }
}

QWidget* buildOidcProviderList(UiInstance& instance, const std::vector<ConfigOP>& ops,
                               std::shared_ptr<OidcAuthController> controller, OidcAuthBodyAction onAuthBody,
                               QWidget* parent)
{
    // The dialog's content scrolls as a whole; the list grows with its panels.
    auto* list = new QWidget(parent);
    list->setObjectName("oidcProviderList");
    list->setFixedWidth(OidcProviderButton::kWidth);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Dividers go only between entries: three providers give two dividers, each 190 wide and
        // centred in the 200 of the list.
        if (i > 0) {
            auto* divider = new QWidget(list);
            divider->setFixedSize(OidcProviderButton::kWidth - 10, 1);
            QColor colour = MyTheme::current(instance).scheme.outlineVariant;
            roles::setBackground(*divider, colour);
            column->addWidget(divider, 0, Qt::AlignHCenter);
        }
        column->addWidget(new OidcProviderButton(instance, ops[i], controller, onAuthBody, list));
    }
    return list;
}

} // namespace ui
