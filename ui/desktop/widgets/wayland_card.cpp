/*
 * Shows a card with a button that clears the remembered Wayland screen selection, and only while
 * the core holds a token for one. Loading asks the core for the token and sets the card's
 * visibility from the answer. The button opens a confirmation, whose OK starts the clearing; on
 * success the card loads again and so hides itself once the token is gone. Both coroutines and the
 * OK button share a flag that the destructor turns false.
 */
#include "wayland_card.h"

#include "home_panels.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

} // namespace

WaylandCard::WaylandCard(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("waylandCard");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    auto* title = new QLabel("Wayland", this);
    title->setObjectName("waylandTitle");
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    m_title = title;
    layout->addWidget(title);
    m_button = new QPushButton(this);
    m_button->setObjectName("clearWaylandSelection");
    const auto& scheme = homeScheme(instance);
    QColor background = scheme.error;
    background.setAlphaF(0.75);
    // The colour is written with its alpha part, since the plain colour name would drop the 0.75
    // opacity set above.
    m_button->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                                    " padding: 8px 18px; }")
                                .arg(background.name(QColor::HexArgb), scheme.onError.name()));
    connect(m_button, &QPushButton::clicked, this, [this] { confirmClear(); });
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    retranslate();
    // Hidden until the answer arrives, so the card does not flash up when there is no token.
    hide();
    build();
}

WaylandCard::~WaylandCard()
{
    *m_alive = false;
}

void WaylandCard::retranslate()
{
    m_button->setText(QString::fromStdString(translate(m_instance, "Clear Wayland screen selection")));
    m_button->setToolTip(QString::fromStdString(translate(m_instance, "clear_Wayland_screen_selection_tip")));
}

void WaylandCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        build();
    }
    QWidget::changeEvent(event);
}

void WaylandCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRounded(painter, rect(), {16, 16, 16, 16}, homeScheme(m_instance).surfaceContainerLow);
}

void WaylandCard::build()
{
    m_instance.spawn(load(), "wayland token");
}

Task<void> WaylandCard::load()
{
    // A copy of the shared flag lives in the coroutine frame. After the wait the card may be
    // destroyed, so the flag is read before any member is touched.
    auto alive = m_alive;
    auto token =
        co_await callCore(m_instance, [](auto& core) { return core.mainHandleWaylandScreencastRestoreToken("get"); });
    if (!*alive) {
        co_return;
    }
    if (!token) {
        log::debug(kLogTarget, "wayland restore token: " + token.error().message);
        // A failed call is treated like a missing token, even if the card was visible before.
        setVisible(false);
        co_return;
    }
    // The token itself is never shown or logged: only whether there is one.
    setVisible(!token->empty());
}

void WaylandCard::confirmClear()
{
    auto* global = globalFFI(m_instance);
    if (!global) {
        return;
    }
    auto& manager = global->dialogManager();
    auto& instance = m_instance;
    msgBoxCommon(
        instance, manager, "Confirmation",
        [&instance] {
            return createDialogContent(instance, translate(instance, "confirm_clear_Wayland_screen_selection_tip"));
        },
        [this, &instance, &manager, alive = m_alive] {
            // The dialog belongs to the manager and can outlive the card, so OK checks the flag
            // before it uses the card.
            auto* ok = dialogButton(instance, "OK", [this, alive] {
                if (*alive) {
                    m_instance.spawn(clear(), "wayland clear");
                }
            });
            ok->setObjectName("waylandOk");
            auto* cancel = dialogButton(instance, "Cancel", [&manager] { manager.dismissAll(); });
            cancel->setObjectName("waylandCancel");
            return std::vector<QWidget*>{cancel, ok};
        });
}

Task<void> WaylandCard::clear()
{
    auto alive = m_alive;
    auto answer =
        co_await callCore(m_instance, [](auto& core) { return core.mainHandleWaylandScreencastRestoreToken("clear"); });
    if (!*alive) {
        co_return;
    }
    auto* global = globalFFI(m_instance);
    if (global) {
        // The confirmation is closed before the result is examined, so an error box opened below
        // is not dismissed with it.
        global->dialogManager().dismissAll();
    }
    if (!answer) {
        log::debug(kLogTarget, "wayland clear: " + answer.error().message);
        co_return;
    }
    // Here text in the answer is an error and is shown to the user, while a call that failed
    // altogether is only logged. An empty answer means success.
    if (!answer->empty()) {
        if (global) {
            msgBox(m_instance, global->sessionId, "custom-nocancel", "Error", *answer, "", global->dialogManager());
        }
        co_return;
    }
    build();
}

} // namespace ui
