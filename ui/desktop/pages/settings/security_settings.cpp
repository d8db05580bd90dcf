/*
 * Builds the cards of the Security section from stored options and replaces them as a whole when
 * the lock, the access mode or the two-factor state changes. The access mode and two-factor
 * controls spawn tasks on the instance, which write and then come back to rebuild. The password
 * card goes its own way: it listens to the server model and refills just its body. Tasks and
 * dialogs can outlive the section, so the callbacks that rebuild hold a copy of the shared m_alive
 * flag and test it first.
 */
#include "security_settings.h"

#include "settings_tabs.h"

#include <combo_box.h>
#include <common_dialogs.h>
#include <ffi.h>
#include <permanent_password.h>
#include <platform_ffi.h>
#include <remote_block.h>
#include <security_dialogs.h>
#include <server_model.h>
#include <text_helpers.h>
#include <translate_options.h>
#include <trusted_devices.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// A drop-down of translated texts; `current` not among the keys shows `fallback`.
ComboBox* keyedBox(UiInstance& instance, const QStringList& keys, const std::vector<std::string>& labels,
                   const QString& current, const QString& fallback, bool enabled,
                   std::function<void(const QString&)> onChanged)
{
    QStringList values;
    for (const auto& label : labels) {
        values.push_back(translated(instance, label));
    }
    // Keys and labels are paired by position, so both lists need the same order and length.
    return new ComboBox(instance, keys, values, keys.contains(current) ? current : fallback, std::move(onChanged),
                        enabled);
}

// A check box row on an observable flag: a change (box or row tap) asks `onChange` with the
// wanted value; the flag itself changes only when the caller reads it again.
class FlagRow : public QWidget
{
public:
    FlagRow(UiInstance& instance, const std::string& label, bool value, bool active, int indent,
            std::function<void(bool)> onChange)
        : m_active(active)
        , m_onChange(std::move(onChange))
        , m_box(new QCheckBox)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(indent, 4, 0, 4);
        auto* text = new QLabel(translated(instance, label));
        text->setTextFormat(Qt::PlainText);
        m_box->setObjectName("box");
        m_box->setChecked(value);
        m_box->setEnabled(active);
        if (auto grey = disabledTextColor(*text, active)) {
            text->setStyleSheet(QString("color: %1;").arg(grey->name(QColor::HexArgb)));
        }
        row->addWidget(m_box);
        row->addWidget(text, 1);
        // Qt has already flipped the box when clicked arrives, so the flip is undone and the
        // wanted value passed on. With the box checked, a click gives on = false: the box goes
        // back to checked and ask(false) runs. setChecked does not emit clicked, so this does not
        // loop.
        connect(m_box, &QCheckBox::clicked, this, [this](bool on) {
            m_box->setChecked(!on);
            ask(on);
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Taps on the label end up here, as a QLabel with plain text leaves mouse events to its
        // parent. A release outside the row, after dragging away, does not count.
        if (m_active && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            ask(!m_box->isChecked());
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    void ask(bool on)
    {
        if (m_active && m_onChange) {
            m_onChange(on);
        }
    }

    bool m_active;
    std::function<void(bool)> m_onChange;
    QCheckBox* m_box;
};

// Switching off asks first; switching on goes ahead.
void confirmedChange(UiInstance& instance, bool on, const char* confirmText, std::function<void()> change)
{
    if (on) {
        change();
        return;
    }
    // Without a root there is no dialog manager to ask with, so the switch-off is dropped rather
    // than done unconfirmed.
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    CommonConfirmDialog(root->dialogManager(), translated(instance, confirmText), std::move(change));
}

void withTooltip(QWidget* widget, UiInstance& instance, const char* tip)
{
    widget->setToolTip(translated(instance, tip));
}

// Stores the mode through the server model, then has the model read it back at once rather
// than at its next tick, so that the card follows.
Task<void> chooseApproveMode(UiInstance& instance, std::string mode)
{
    if (FFI* root = globalFFI(instance)) {
        co_await root->serverModel.setApproveMode(std::move(mode));
    }
    // The root is looked up again because it may have changed while the write was suspended; no
    // pointer to it is held across the await.
    if (FFI* root = globalFFI(instance)) {
        co_await root->serverModel.updatePasswordModel();
    }
}

} // namespace

// Replaces the factory for this instance but redraws nothing. The password card looks the slot up
// when it fills its body, so a factory registered later shows at the next fill.
void setPermanentPasswordButtons(UiInstance& instance, std::function<QWidget*(bool enabled)> build)
{
    instance.registry().permanent<PermanentPasswordButtonsSlot>().build = std::move(build);
}

SecuritySettings::SecuritySettings(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_lock(instance)
{
    // rebuild adds to m_column, so the column has to exist first.
    m_column = scrollingSection(*this);
    rebuild();
}

// Callbacks that still hold the shared flag see false from here on and leave the section alone.
// The flag itself lives until the last of them lets go of it.
SecuritySettings::~SecuritySettings()
{
    *m_alive = false;
}

void SecuritySettings::unlock()
{
    // The lock is a member of the section and not of its content, so it stays open through later
    // rebuilds. The cards read it while they are built, which is why unlocking needs a rebuild.
    m_lock.locked = false;
    rebuild();
}

void SecuritySettings::rebuild()
{
    // The call may come from a widget inside the old content, such as the trusted devices box, so
    // that content is hidden now and deleted once control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName("securityContent");
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto alive = m_alive;
    // The lock card goes straight into the column, outside the guard below; inside it, the button
    // that unlocks would be blocked along with the controls.
    if (QWidget* lockCard = settingsLockCard(m_instance, m_lock.locked, [this, alive] {
            if (*alive) {
                unlock();
            }
        })) {
        column->addWidget(lockCard);
    }
    auto* controls = new QWidget;
    controls->setObjectName("securityControls");
    auto* cards = new QVBoxLayout(controls);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(permissionsCard());
    cards->addWidget(passwordCard());
    // Read anew at each rebuild, which is how the card disappears after two-factor is switched
    // off. A failed core call counts as not set up.
    m_has2fa.set(callCore(m_instance, [](auto& core) { return core.mainHasValid2FaSync(); }).value_or(false));
    if (m_has2fa.get()) {
        cards->addWidget(twoFactorCard());
    }
    auto* guard = preventMouseKeyBuilder(m_lock.locked, controls);
    guard->setObjectName("securityGuard");
    column->addWidget(guard);
    column->addStretch(1);
    m_column->addWidget(m_content);
}

QWidget* SecuritySettings::permissionsCard()
{
    const bool unlocked = !m_lock.locked;
    const std::string stored =
        callCore(m_instance, [](auto& core) { return core.mainGetOptionSync("access-mode"); }).value_or(std::string());
    const AccessMode mode = accessModeOf(stored);
    const QStringList keys{QString::fromStdString(defaultOptionAccessMode(m_instance)), "full", "view"};
    // An unknown stored text such as "odd" counts as custom. It is passed on as an empty current
    // key, and the box then shows the first entry, "Custom".
    const QString current = mode == AccessMode::custom ? QString() : QString::fromStdString(stored);
    auto* box = keyedBox(m_instance, keys, {"Custom", "Full Access", "Screen Share"}, current, keys[0],
                         unlocked && !isOptionFixed(m_instance, "access-mode"), [this](const QString& key) {
                             m_instance.spawn(setAccessMode(key.toStdString()), "settings: access mode");
                         });
    box->setObjectName("accessModeBox");
    auto* card = new SettingsCard(m_instance, "Permissions", {box});
    // Full shows the four boxes as on and view shows them as off, whatever their own options say.
    // Custom leaves this empty, so each box shows its stored option.
    std::optional<bool> fake;
    if (mode == AccessMode::full) {
        fake = true;
    } else if (mode == AccessMode::view) {
        fake = false;
    }
    const std::pair<const char*, const char*> boxes[] = {
        {"Enable keyboard/mouse", "enable-keyboard"},
        {"Enable clipboard", "enable-clipboard"},
        {"Enable file transfer", "enable-file-transfer"},
        {"Enable audio", "enable-audio"},
    };
    for (const auto& [label, key] : boxes) {
        card->add(new OptionCheckBox(m_instance, label, key, {.enabled = unlocked, .fakeValue = fake}));
    }
    return card;
}

Task<void> SecuritySettings::setAccessMode(std::string mode)
{
    // Copied into the coroutine before the first await, since the section may be destroyed while
    // the write runs and its members must not be read after that.
    auto alive = m_alive;
    UiInstance& instance = m_instance;
    auto stored = co_await callCore(instance, [&mode](auto& core) { return core.mainSetOption("access-mode", mode); });
    if (!stored) {
        log::warn(kLogTarget, "storing access-mode failed: " + stored.error().message);
    }
    // Also done after a failed write, so that the drop-down returns to the mode that is really
    // stored.
    if (*alive) {
        rebuild();
    }
}

QWidget* SecuritySettings::passwordCard()
{
    auto* card = new SettingsCard(m_instance, "Password", {});
    auto* body = new QWidget;
    body->setObjectName("passwordBody");
    new QVBoxLayout(body);
    body->layout()->setContentsMargins(0, 0, 0, 0);
    card->add(body);
    fillPasswordCard(body);
    if (FFI* root = globalFFI(m_instance)) {
        // The body is the context of the connection, so the connection ends when a rebuild deletes
        // the body. A change of the model refills this body and leaves the other cards as they
        // are.
        connect(&root->serverModel, &RxBase::changed, body, [this, body] { fillPasswordCard(body); });
    }
    return card;
}

void SecuritySettings::fillPasswordCard(QWidget* body)
{
    // Later, not now: the change may come from within one of these widgets.
    for (QWidget* old : body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    FFI* root = globalFFI(m_instance);
    const bool unlocked = !m_lock.locked;
    // The mode comes from the server model and not from the option. Until the model has read it,
    // or without a root, the drop-down may show the fallback entry.
    const std::string approveMode = root ? root->serverModel.approveMode : std::string();
    const QString fallback = QString::fromStdString(defaultOptionApproveMode(m_instance));
    const QStringList keys{"password", "click", fallback};
    auto* box = keyedBox(
        m_instance, keys, {"Accept sessions via password", "Accept sessions via click", "Accept sessions via both"},
        QString::fromStdString(approveMode), fallback, unlocked && !isOptionFixed(m_instance, "approve-mode"),
        [this](const QString& key) {
            m_instance.spawn(chooseApproveMode(m_instance, key.toStdString()), "settings: approve mode");
        });
    box->setObjectName("approveModeBox");
    body->layout()->addWidget(box);
    // With click approval no password is used, and a disabled password change leaves nothing to
    // press; the card then ends after the drop-down.
    if (approveMode == "click" || isChangePermanentPasswordDisabled(m_instance)) {
        return;
    }
    QWidget* buttons = nullptr;
    // A registered factory has the last word: if it returns null, the card stays without buttons
    // and the standard ones are not put in their place.
    if (auto slot = m_instance.registry().find<PermanentPasswordButtonsSlot>(); slot && slot->build) {
        buttons = slot->build(unlocked);
    } else {
        buttons = new PermanentPasswordButtons(m_instance, unlocked);
    }
    if (buttons) {
        buttons->setObjectName("permanentPasswordButtons");
        body->layout()->addWidget(buttons);
    }
}

QWidget* SecuritySettings::twoFactorCard()
{
    const bool unlocked = !m_lock.locked;
    UiInstance& instance = m_instance;
    auto alive = m_alive;
    m_hasBot.set(callCore(instance, [](auto& core) { return core.mainHasValidBotSync(); }).value_or(false));
    auto* card = new SettingsCard(instance, "2FA", {});
    // Handed to the tasks as their last step. It is captured by value, together with the flag,
    // because a dialog can still be open when the section is gone.
    auto again = [this, alive] {
        if (*alive) {
            rebuild();
        }
    };
    // The row does not change its own box. Switching off goes through the confirmation to
    // change2fa, and the rebuild that follows shows the new state.
    auto* twoFactor =
        new FlagRow(instance, "enable-2fa-title", m_has2fa.get(), unlocked, 0, [&instance, again](bool on) {
            confirmedChange(instance, on, "cancel-2fa-confirm-tip",
                            [&instance, again] { instance.spawn(change2fa(instance, again), "settings: 2fa"); });
        });
    twoFactor->setObjectName("twoFactorRow");
    card->add(twoFactor);
    if (!m_has2fa.get()) {
        return card;
    }
    auto* bot = new FlagRow(instance, "Telegram bot", m_hasBot.get(), unlocked, 28, [&instance, again](bool on) {
        confirmedChange(instance, on, "cancel-bot-confirm-tip",
                        [&instance, again] { instance.spawn(changeBot(instance, again), "settings: bot"); });
    });
    bot->setObjectName("botRow");
    withTooltip(bot, instance, "enable-bot-tip");
    card->add(bot);
    // Its update callback rebuilds the section, because the manage button below exists just while
    // this option is on.
    auto* trusted = new OptionCheckBox(instance, "Enable trusted devices", "enable-trusted-devices",
                                       {.enabled = unlocked, .update = [again](bool) { again(); }});
    withTooltip(trusted, instance, "enable-trusted-devices-tip");
    card->add(trusted);
    if (trusted->value()) {
        auto* manage = settingsButton(instance, "Manage trusted devices", [&instance] {
            instance.spawn(manageTrustedDeviceDialog(instance), "settings: trusted devices");
        });
        manage->setEnabled(unlocked);
        card->add(manage);
    }
    return card;
}

} // namespace ui
