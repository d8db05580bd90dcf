/*
 * Runs the dock panel's life: one progress value drives the window's opacity, and rebuild swaps
 * the card between the bar, the bar with chat and the edge handle. Hover events and a poll of the
 * host's pointer both bring the panel back, while the poll also starts the idle timer that leads
 * to the fade-out. A fade that reaches zero docks the panel; the handle, the tracker or an opened
 * chat calls reveal, which undocks, rebuilds and fades in. Model changes refresh the bar in place,
 * and the bar's actions run as tasks.
 */
#include "controlled_panel.h"

#include "click_time.h"
#include "cm_card.h"
#include "host_mic.h"

#include <cm_shell.h>
#include <cm_window_state.h>
#include <edge_handle.h>
#include <ffi.h>
#include <file_picker.h>
#include <fire_core.h>
#include <host_dock_bar.h>
#include <platform_ffi.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>
#include <tw_platform_channel.h>
#include <varno_chat_view.h>

#include <ui_log.h>

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace ui::cm {
namespace {

constexpr const char* kLogTarget = "cm";

// The bordered surface of the open panel: a stadium, or a rounded rectangle with the chat.
class PanelSurface : public QWidget
{
public:
    PanelSurface(double radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward puts the 1 px pen on pixel centres, so the border is neither blurred
        // nor cut off at the widget's edge.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Limits the radius to half the shorter side, which turns an oversized one into a stadium:
        // a 300 x 40 surface has a 299 x 39 area, so 999 becomes 19.5.
        const double radius = std::min(m_radius, std::min(area.width(), area.height()) / 2);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(area, radius, radius);
    }

private:
    double m_radius;
};

// The spline starts at (0, 0) by itself and must end at (1, 1), so the two control points are all
// that differs between curves.
QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve emphasizedDecelerate()
{
    return bezier({0.05, 0.7}, {0.1, 1.0});
}

QEasingCurve emphasizedAccelerate()
{
    return bezier({0.3, 0.0}, {0.8, 0.15});
}

// Starts fully shown, with both animations resting at 1, so nothing moves until a hide is asked
// for. The two animations share m_progress, and only the one started last may run.
ControlledPanel::ControlledPanel(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
    , m_in(instance.scheduler(), kAppearMs)
    , m_out(instance.scheduler(), kDisappearMs)
{
    setObjectName("cmControlledPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_in.setProgress(1);
    m_in.onValue([this](double value) {
        m_progress = value;
        applyAppear();
    });
    m_in.onFinished([this] { m_direction = 0; });
    m_out.setProgress(1);
    m_out.onValue([this](double value) {
        m_progress = value;
        applyAppear();
    });
    // A fade stopped short of zero docks nothing. At zero the conditions are checked again,
    // because the pointer may have come back or the chat opened during the fade; then the panel
    // fades in again instead of docking.
    m_out.onFinished([this] {
        m_direction = 0;
        if (m_progress > 0) {
            return;
        }
        if (!m_pointerInside && !sidePageOpen()) {
            // Nothing sets this back, so the bar's status label shows only until the first
            // docking.
            m_showLabel = false;
            m_docked = true;
            rebuild();
        } else {
            show();
        }
    });
    m_armTimer = instance.scheduler().singleShot(kArmMs, [this] {
        m_armed = true;
        // The poll is idle until now, so the first fade starts here without the idle timer if the
        // pointer is not over the surface.
        hideIfIdle();
    });
    m_pollTimer = instance.scheduler().periodic(kPollMs, [this] { poll(); });
    connect(&server, &RxBase::changed, this, [this] { refreshBar(); });
    connect(&hostMicOn(instance), &RxBase::changed, this, [this] { refreshBar(); });
    if (auto* model = chat()) {
        connect(model, &RxBase::changed, this, [this] { onChatChanged(); });
    }
    rebuild();
}

// Qt would delete the child card only in the QWidget destructor, when this class's members are
// already gone, yet the handle's callbacks use them. The timers are cancelled first because their
// callbacks capture this.
ControlledPanel::~ControlledPanel()
{
    m_armTimer.cancel();
    m_hideTimer.cancel();
    m_pollTimer.cancel();
    // The card (and the handle's opacity sink) goes before the state it calls into.
    delete m_card.data();
    // The panel may go while faded or docked; a window that stays must not be left transparent.
    if (cmWindowState(m_instance).cmWindowShown) {
        m_instance.mainWindowControl().setOpacity(1);
    }
}

// Looked up by id at each use, so a client that has left the model gives null rather than a stale
// pointer.
Client* ControlledPanel::client() const
{
    return m_server ? m_server->findClient(m_connId) : nullptr;
}

// The raw pointer does not keep the root alive, so fetch it anew instead of storing it.
ChatModel* ControlledPanel::chat() const
{
    auto root = m_server ? m_server->parent.lock() : nullptr;
    return root ? &root->chatModel : nullptr;
}

bool ControlledPanel::sidePageOpen() const
{
    auto* model = chat();
    return model && model->isShowCMSidePage();
}

// Builds one of three shapes and records it in m_builtShape: empty for the handle, false for the
// bar, true for the bar with chat. An unchanged shape returns early and keeps its widgets. An open
// side page wins over m_docked.
void ControlledPanel::rebuild()
{
    const bool side = sidePageOpen();
    const bool dockedShape = m_docked && !side;
    if (m_card && !dockedShape && m_builtShape == side) {
        return;
    }
    if (m_card && dockedShape && !m_builtShape) {
        return;
    }
    if (m_card) {
        layout()->removeWidget(m_card);
        m_card->hide();
        // Deleted later because the handle's own reveal callback can lead here, and deleting it
        // now would destroy the widget that is still calling.
        m_card->deleteLater();
    }
    // The old widgets live on until the event loop deletes them, so the pointers are cleared by
    // hand to keep updates from reaching them.
    m_bar = nullptr;
    m_handle = nullptr;
    QWidget* content = nullptr;
    double radius = 12;
    if (dockedShape) {
        m_builtShape.reset();
        EdgeHandleSpec spec;
        spec.up = false;
        spec.badge = true;
        spec.label = translate(m_instance, "Show the toolbar");
        spec.reveal = [this] { reveal(); };
        // While docked, the handle drives the window's opacity through the same stepper as the
        // fades.
        spec.opacitySink = [this](double value) {
            if (cmWindowState(m_instance).cmWindowShown) {
                applyOpacity(value);
            }
        };
        auto* handle = new EdgeHandle(m_instance.scheduler(), m_animations, std::move(spec));
        m_handle = handle;
        content = handle;
    } else {
        m_builtShape = side;
        // 999 is far beyond half the bar's height and is cut down to a stadium when painted.
        radius = side ? 28 : 999;
        auto* surface = new PanelSurface(side ? 28 : 999, nullptr);
        surface->setObjectName("cmPanelSurface");
        // Makes Qt send hover enter and leave events, which the filter below passes to onEnter and
        // onExit.
        surface->setAttribute(Qt::WA_Hover);
        surface->installEventFilter(this);
        auto* column = new QVBoxLayout(surface);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_bar = new HostDockBar(m_instance, barSpec(), surface);
        column->addWidget(m_bar);
        if (side) {
            auto* divider = new QWidget(surface);
            divider->setObjectName("cmDockDivider");
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette line = divider->palette();
            line.setColor(QPalette::Window, MyTheme::color(m_instance).divider);
            divider->setPalette(line);
            column->addWidget(divider);
            if (auto* model = chat()) {
                auto* view = new VarnoChatView(m_instance, *model, surface);
                view->setObjectName("cmDockChat");
                view->setFixedSize(VarnoChatView::kDockPanelSize);
                column->addWidget(view);
            }
        }
        content = surface;
    }
    m_card = new CmCard(m_instance, radius, content, this);
    layout()->addWidget(m_card);
    m_card->show();
}

// Built afresh for every refresh. Names and ids are collected together from the authorised,
// connected remote clients, so the names shown match the sessions that the end action closes.
HostDockBarSpec ControlledPanel::barSpec()
{
    HostDockBarSpec spec;
    std::vector<std::int32_t> controllers;
    if (m_server) {
        for (const auto& other : m_server->clients) {
            if (other.type() == ClientType::remote && other.authorized && !other.disconnected) {
                controllers.push_back(other.id);
                spec.names.push_back(other.name);
            }
        }
    }
    Client* own = client();
    // With no such client, the bar still names this panel's own one, if the model has it.
    if (controllers.empty() && own) {
        controllers.push_back(own->id);
        spec.names.push_back(own->name);
    }
    spec.statusShown = m_showLabel;
    spec.micOn = hostMicOn(m_instance).get();
    spec.chatOpen = sidePageOpen();
    spec.onToggleMic = [this] { m_tasks.spawn(toggleMic(), "toggleMic"); };
    spec.onToggleChat = [this] {
        Client* own = client();
        if (auto* model = chat(); model && own) {
            m_tasks.spawn(model->toggleCMChatPage(MessageKey(own->peerId, own->id)), "toggleChat");
        }
    };
    // Takes a copy of the ids, so a click ends the sessions listed when the bar was last
    // refreshed.
    spec.onEndSessions = [this, controllers] {
        for (const auto id : controllers) {
            m_tasks.spawn(
                [](UiInstance& instance, std::int32_t id) -> Task<void> {
                    (void)co_await checkClickTime(instance, id, [&instance, id] {
                        // Spawned on the instance, not in m_tasks, so the closing call does not
                        // belong to a panel that the closing may remove.
                        instance.spawn(fireCore(instance, "cmCloseConnection",
                                                [id](auto& core) { return core.cmCloseConnection(id); }),
                                       "cmCloseConnection");
                    });
                }(m_instance, id),
                "endSession");
        }
    };
    // Without the client's file permission the callback stays empty.
    if (own && own->file) {
        spec.onSendFiles = [this] { m_tasks.spawn(sendFiles(), "sendFiles"); };
    }
    return spec;
}

void ControlledPanel::refreshBar()
{
    if (m_bar) {
        m_bar->update(barSpec());
    }
}

// Hands the current progress to the other animation, so a turn in mid-fade goes on from there:
// reversing a fade-out at 0.4 runs from 0.4 up to 1. The other one is stopped first, as both write
// m_progress.
void ControlledPanel::run(bool forward)
{
    if (forward) {
        m_out.stop();
        m_in.setProgress(m_progress);
        m_direction = 1;
        m_in.forward();
    } else {
        m_in.stop();
        m_out.setProgress(m_progress);
        m_direction = -1;
        m_out.reverse();
    }
}

// Does nothing when already fading in or fully shown, so the poll can call it on each tick without
// restarting the fade.
void ControlledPanel::show()
{
    if (m_direction == 1 || (m_direction == 0 && m_progress >= 1)) {
        return;
    }
    run(true);
}

// While docked, entering only records the pointer; undocking is left to reveal.
void ControlledPanel::onEnter()
{
    m_pointerInside = true;
    m_hideTimer.cancel();
    if (!m_docked) {
        show();
    }
}

// Starts no fade itself: the next poll that finds the pointer away starts the idle timer.
void ControlledPanel::onExit()
{
    m_pointerInside = false;
}

// Only watches; the event still goes on to the surface.
bool ControlledPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
        onEnter();
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
        onExit();
    }
    return QWidget::eventFilter(watched, event);
}

// Checks everything again when the timer fires, since a second has passed since it was set.
void ControlledPanel::hideIfIdle()
{
    if (!m_armed || m_pointerInside || sidePageOpen() || m_docked) {
        return;
    }
    if (m_direction != -1) {
        run(false);
    }
}

// The order matters: both animations stop before the progress is reset, m_docked is cleared before
// rebuild because that picks the shape from it, and the fade-in starts last, from 0, on the new
// card.
void ControlledPanel::reveal()
{
    m_tracker.forget();
    if (!m_docked) {
        return;
    }
    m_opacity.forget();
    m_in.stop();
    m_out.stop();
    m_progress = 0;
    m_direction = 0;
    m_docked = false;
    rebuild();
    run(true);
}

void ControlledPanel::onChatChanged()
{
    if (sidePageOpen()) {
        if (m_docked) {
            reveal();
            // Reveal has already rebuilt the card with the chat and a fresh bar.
            return;
        }
        show();
    }
    rebuild();
    refreshBar();
}

void ControlledPanel::poll()
{
    // A slow host answer skips the ticks until it came: calls never pile up.
    if (!m_armed || m_pollPending) {
        return;
    }
    m_tasks.spawn(checkPointer(), "getHostPointer");
}

Task<void> ControlledPanel::checkPointer()
{
    m_pollPending = true;
    const auto pointer = co_await windowUtil(m_instance).getHostPointer();
    // Cleared before any return, or the poll would stay blocked for good.
    m_pollPending = false;
    // Read after the wait, because the panel may have docked or been revealed meanwhile.
    if (m_docked) {
        std::optional<PointerOffset> offset;
        if (pointer) {
            offset = PointerOffset{pointer->dx, pointer->dy};
        }
        if (m_tracker.update(offset, pointer && pointer->atTop, m_instance.scheduler().nowMs())) {
            reveal();
        }
        co_return;
    }
    bool near = false;
    if (pointer) {
        if (const auto size = cmCardFit(m_instance).lastCardSize) {
            // The offsets count from the card's centre. For a 300 x 40 card the pointer is near up
            // to 150 + 64 = 214 sideways and 20 + 64 = 84 up or down. With no pointer or no known
            // size, only the hover flag counts.
            near = std::abs(pointer->dx) <= size->width() / 2.0 + kNearMargin &&
                   std::abs(pointer->dy) <= size->height() / 2.0 + kNearMargin;
        }
    }
    if (near || m_pointerInside) {
        m_hideTimer.cancel();
        // A running timer is left alone, so the second counts from the first tick away; restarting
        // it every 100 ms would never let it fire.
        show();
    } else if (!m_hideTimer.active()) {
        m_hideTimer = m_instance.scheduler().singleShot(kHideAfterMs, [this] {
            m_hideTimer = {};
            hideIfIdle();
        });
    }
}

// Leaves the opacity alone while the window is hidden. The curve follows the direction, and a
// panel at rest uses the fade-in one.
void ControlledPanel::applyAppear()
{
    if (!cmWindowState(m_instance).cmWindowShown) {
        return;
    }
    const auto& curve = m_direction == -1 ? m_accelerate : m_decelerate;
    applyOpacity(curve.valueForProgress(m_progress));
}

void ControlledPanel::applyOpacity(double value)
{
    // The stepper yields a value only when one is due, which spares the host a call for every
    // animation frame.
    if (const auto step = m_opacity.next(value)) {
        m_instance.mainWindowControl().setOpacity(*step);
    }
}

// Only switching on needs the recording permission; switching off goes straight to the core.
Task<void> ControlledPanel::toggleMic()
{
    auto& flag = hostMicOn(m_instance);
    const bool on = !flag.get();
    if (on) {
        auto& shell = cmShell(m_instance);
        std::optional<RecordAudioPermission> permission;
        // Without this hook the permission stays empty, which does not equal authorized, so the
        // microphone stays off.
        if (shell.canRecordAudio) {
            permission = co_await shell.canRecordAudio();
        }
        if (permission == RecordAudioPermission::undetermined && shell.requestAudio) {
            (void)co_await shell.requestAudio();
            // The request's own result is dropped and the permission read again, so one check
            // below covers both paths.
            permission = co_await shell.canRecordAudio();
        }
        if (permission != RecordAudioPermission::authorized) {
            co_return;
        }
    }
    // The flag follows the core: it says "on" only once the core switched the microphone.
    auto result = co_await callCore(m_instance, [on](auto& core) { return core.cmSetHostMic(on); });
    // On failure the flag keeps its old value, so the bar goes on showing the previous state.
    if (!result) {
        log::warn(kLogTarget, "cmSetHostMic failed: " + result.error().message);
        showToast(m_instance, translate(m_instance, result.error().message));
        co_return;
    }
    flag.set(on);
}

Task<void> ControlledPanel::sendFiles()
{
    Client* own = client();
    if (!own) {
        co_return;
    }
    // The id is copied because the client may leave the model while the picker is open; own is not
    // used after that wait.
    const std::int32_t id = own->id;
    const QString title =
        QString::fromStdString(translateWith(m_instance, "varno-send-files-to", {{"name", own->name}}));
    const auto picked = co_await filePicker(m_instance).pickFiles(title);
    if (!picked) {
        co_return;
    }
    std::vector<std::string> paths;
    for (const auto& path : *picked) {
        if (!path.isEmpty()) {
            paths.push_back(path.toStdString());
        }
    }
    // A cancelled pick, or one with only empty paths, sends no offer.
    if (paths.empty()) {
        co_return;
    }
    auto offer = [id, paths = std::move(paths)](auto& core) { return core.cmOfferFiles(id, paths); };
    auto call = fireCore(m_instance, "cmOfferFiles", std::move(offer));
    co_await std::move(call);
}

} // namespace ui::cm
