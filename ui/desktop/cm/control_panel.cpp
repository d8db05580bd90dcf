/*
 * Builds the rows of action buttons for one connection and carries out the pressed action.
 * refresh() asks the core and the server model what applies, lets panelRows() choose the actions
 * and makes a CmButton for each. A click goes to run(), which passes the action through gated()
 * and then answers the login, minimises the window or starts a core call in the background. The
 * audio-input button differs: it acts on the press and opens a device menu at the pointer.
 */
#include "control_panel.h"

#include "audio_input.h"

#include <ffi.h>
#include <fire_core.h>
#include <icon_glyph.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <translate_options.h>

#include <QActionGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui::cm {
namespace {

constexpr int kButtonHeight = 36;
// Device names longer than this are cut with an ellipsis.
constexpr int kDeviceNameWidth = 250;

// Starts a core call without waiting for its result. The task is spawned on the instance, not in
// the panel's task set, because the action may replace or remove the panel; `what` names both the
// call and the task.
template <class F>
void fire(UiInstance& instance, const char* what, F call)
{
    instance.spawn(fireCore(instance, what, std::move(call)), what);
}

// Closing an ended session: the window closes once the core holds no connection any more.
Task<void> handleClose(UiInstance& instance, std::int32_t id)
{
    auto removed = co_await callCore(instance, [id](auto& core) { return core.cmRemoveDisconnectedConnection(id); });
    // A failed removal is only logged, and the remaining count is still asked for.
    if (!removed) {
        log::warn("cm", "cmRemoveDisconnectedConnection failed: " + removed.error().message);
    }
    auto left = co_await callCore(instance, [](auto& core) { return core.cmGetClientsLength(); });
    // An unknown count is not taken as zero: if the call fails, the window stays open.
    if (left && *left == 0) {
        instance.mainWindowControl().close();
    }
}

} // namespace

CmButton::CmButton(UiInstance& instance, const CmButtonSpec& spec, QWidget* parent)
    : QWidget(parent)
    , m_color(buttonColor(spec.look))
    , m_outlined(spec.look == ButtonLook::outlined)
    , m_text(new QLabel(QString::fromStdString(translate(instance, spec.text)), this))
{
    setObjectName(spec.objectName);
    setFixedHeight(kButtonHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    row->addStretch(1);
    const QColor textColor = m_outlined ? QColor::fromRgba(0xFF9E9E9E) : QColor(Qt::white);
    if (spec.icon) {
        // The label can be null, in which case the button shows its text alone.
        if (auto* icon = IconGlyph::label(spec.icon, 18, textColor, this)) {
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(icon);
        }
    }
    // The labels cover much of the button, so they let the mouse through; press and release then
    // reach the button's own handlers.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb)));
    row->addWidget(m_text);
    row->addStretch(1);
    if (spec.tooltip) {
        setToolTip(QString::fromStdString(translate(instance, spec.tooltip)));
    }
}

QString CmButton::text() const
{
    return m_text->text();
}

void CmButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline inside the widget: at 100 by 36 the path runs
    // from 0.5 to 99.5 and from 0.5 to 35.5, so the pen covers 0 to 100 and 0 to 36 without being
    // cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, m_color);
    if (m_outlined) {
        painter.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), 1));
        painter.drawPath(path);
    }
}

// Acts on the press and hands over the global position, which is what a popup menu needs to open
// under the pointer.
void CmButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onTapDown) {
        onTapDown(event->globalPosition().toPoint());
    }
}

void CmButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button drops the click, so the user can still back out after pressing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        onClick();
    }
}

CmControlPanel::CmControlPanel(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : ClientView(instance, server, connId, parent)
    , m_rows(new QVBoxLayout(this))
{
    setObjectName("cmControlPanel");
    m_rows->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Finds a shown button by the object name that its spec gave it on construction; null when the
// current rows do not hold that action.
CmButton* CmControlPanel::button(CmAction action) const
{
    for (auto* shown : m_buttons) {
        if (shown->objectName() == buttonSpec(action).objectName) {
            return shown;
        }
    }
    return nullptr;
}

void CmControlPanel::refresh()
{
    const Client* c = client();
    // With the client gone there is nothing to choose rows from, so the last buttons stay.
    if (!c) {
        return;
    }
    // The old buttons may be running the action that changed the model: they go later.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // The list holds plain pointers into the old content, which is about to be deleted, so it is
    // emptied together with it.
    m_buttons.clear();
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A failed core call counts as "cannot elevate".
    const bool canElevate = callCore(m_instance, [](auto& core) { return core.cmCanElevate(); }).value_or(false);
    const bool elevate = elevateReady(canElevate, m_server->showElevation, c->type());
    const bool acceptShown = m_server->approveMode != "password";
    for (const auto& actions : panelRows(*c, elevate, acceptShown)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const bool single = actions.size() == 1;
        for (CmAction action : actions) {
            auto* button = new CmButton(m_instance, buttonSpec(action), m_content);
            m_buttons.push_back(button);
            // The menu opens on the press; the other actions wait for the release and can be
            // cancelled by moving off the button.
            if (action == CmAction::audioInput) {
                button->onTapDown = [this](QPoint at) { openAudioInputMenu(at); };
            } else {
                button->onClick = [this, action] { run(action); };
            }
            // A lone button of the unauthorised and ended panels is centred at its own width.
            if (single && (action == CmAction::close || action == CmAction::acceptAndElevate)) {
                button->setMinimumWidth(160);
                row->addStretch(1);
                row->addWidget(button);
                row->addStretch(1);
            } else {
                // Equal stretch factors let the buttons of a row share its width.
                row->addWidget(button, 1);
            }
        }
        column->addLayout(row);
    }
    m_rows->addWidget(m_content);
    m_content->show();
}

void CmControlPanel::run(CmAction action)
{
    // The callback captures the id, the action and the server pointer but not the panel, so it
    // does not need the panel to exist when it runs. The server pointer is tested first for the
    // same reason.
    gated([&instance = m_instance, server = m_server, id = m_connId, action] {
        if (!server) {
            return;
        }
        auto accept = [&] {
            // Looked up again by id, because the client may have left since the button was built;
            // then no answer is sent.
            if (const Client* c = server->findClient(id)) {
                server->sendLoginResponse(*c, true);
            }
        };
        auto elevate = [&] {
            // refresh() feeds this flag to elevateReady(), so it is lowered before the core call
            // starts.
            server->setShowElevation(false);
            fire(instance, "cmElevatePortable", [id](auto& core) { return core.cmElevatePortable(id); });
        };
        switch (action) {
        case CmAction::acceptAndElevate:
            accept();
            elevate();
            instance.mainWindowControl().minimize();
            break;
        case CmAction::accept:
            accept();
            instance.mainWindowControl().minimize();
            break;
        case CmAction::elevate:
            elevate();
            instance.mainWindowControl().minimize();
            break;
        // Refusing a waiting connection and ending a running one are the same core call.
        case CmAction::cancel:
        case CmAction::disconnect:
            fire(instance, "cmCloseConnection", [id](auto& core) { return core.cmCloseConnection(id); });
            break;
        case CmAction::stopVoiceCall:
            fire(instance, "cmCloseVoiceCall", [id](auto& core) { return core.cmCloseVoiceCall(id); });
            break;
        case CmAction::acceptVoiceCall:
        case CmAction::dismissVoiceCall: {
            // One call serves both answers: acceptVoiceCall sends true, dismissVoiceCall sends
            // false.
            const bool answer = action == CmAction::acceptVoiceCall;
            fire(instance, "cmHandleIncomingVoiceCall",
                 [id, answer](auto& core) { return core.cmHandleIncomingVoiceCall(id, answer); });
            break;
        }
        case CmAction::switchSides:
            fire(instance, "cmSwitchBack", [id](auto& core) { return core.cmSwitchBack(id); });
            break;
        case CmAction::close:
            instance.spawn(handleClose(instance, id), "handleClose");
            break;
        // Nothing to do here, since refresh() wires this button to openAudioInputMenu() instead of
        // run().
        case CmAction::audioInput:
            break;
        }
    });
}

void CmControlPanel::openAudioInputMenu(QPoint at)
{
    // The coroutine uses the panel after its wait, so it is spawned in the panel's own task set,
    // unlike the calls made through fire().
    gated([this, at] { m_tasks.spawn(showAudioInputMenu(at), "audioInputMenu"); });
}

Task<void> CmControlPanel::showAudioInputMenu(QPoint at)
{
    const AudioDevicesInfo info = co_await AudioInput::getDevicesInfo(m_instance, true);
    // Without devices a message box takes the menu's place, and if there is no global FFI either,
    // nothing is shown.
    if (info.devices.empty()) {
        if (FFI* root = globalFFI(m_instance)) {
            msgBox(m_instance, root->sessionId, "custom-nocancel-info", "Prompt", "no_audio_input_device_tip", "",
                   root->dialogManager());
        }
        co_return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName("audioInputMenu");
    // popup() returns at once and the coroutine ends with the menu still open, so the menu has to
    // delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const QFontMetrics metrics(menu->font());
    for (const auto& device : info.devices) {
        const QString name = QString::fromStdString(device);
        auto* item = menu->addAction(metrics.elidedText(name, Qt::ElideRight, kDeviceNameWidth));
        // The visible text may be shortened, so the full name is kept as the item's data.
        item->setData(name);
        item->setCheckable(true);
        // Compared with the full device name; if the current device is not in the list, no item is
        // checked.
        item->setChecked(device == info.current);
        group->addAction(item);
        // The device name is captured by value, because `info` is gone by the time the user picks
        // an item.
        connect(item, &QAction::triggered, menu, [&instance = m_instance, device] {
            instance.spawn(AudioInput::setDevice(instance, device, true), "setDevice");
        });
    }
    menu->popup(at);
}

} // namespace ui::cm
