/*
 * Lays out the own ID and a capsule with the account and settings buttons, and keeps them in step
 * with the models. Texts are read from the instance's global object, which may be absent and then
 * counts as an empty ID and a signed-out account. Change signals of the ID and the user name lead
 * to the two refresh methods, which read the model again instead of taking a value from the
 * signal.
 */
#include "title_actions.h"

#include "home_avatars.h"
#include "toolbar_capsule.h"
#include <login_dialog.h>
#include <logout_confirm_dialog.h>

#include <clipboard.h>
#include <copyable_code.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>

namespace ui {
namespace {

// The name the account button shows; the display name joins it with the account work.
QString accountName(UiInstance& instance)
{
    auto* global = globalFFI(instance);
    // A name made only of blanks trims to empty, and the tooltip then falls back to "Account".
    return global ? QString::fromStdString(global->userModel.userName.get()).trimmed() : QString();
}

QString ownIdText(UiInstance& instance)
{
    auto* global = globalFFI(instance);
    return global ? QString::fromStdString(global->serverModel.serverId.get()) : QString();
}

} // namespace

void varnoCopyId(UiInstance& instance)
{
    // Reads the ID from the model at the time of the click, so the copy does not depend on what
    // the button last showed.
    clipboard(instance).setText(ownIdText(instance));
    showToast(instance, translate(instance, "Copied"));
}

void varnoAccountAction(UiInstance& instance)
{
    auto* global = globalFFI(instance);
    if (global && !global->userModel.userName.get().empty()) {
        logOutConfirmDialog(instance);
    } else {
        loginDialog(instance);
    }
}

VarnoTitleActions::VarnoTitleActions(UiInstance& instance, bool compact, std::function<void()> onSettings,
                                     QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("varnoTitleActions");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 6 : 8);
    m_code = new CopyableCode(
        instance, ownIdText(instance), [&instance] { varnoCopyId(instance); },
        CopyableCodeOptions{.pill = true, .compact = compact}, this);
    m_code->setObjectName("titleOwnId");
    layout->addWidget(m_code, 0, Qt::AlignVCenter);

    // Made without a parent: the account button takes the avatar over, and the capsule below does
    // the same with both buttons.
    m_avatar = new VarnoAccountAvatar(instance, accountName(instance), compact ? 20 : 24);
    // The empty tooltip is filled by `refreshAccount()` at the end of the constructor, as is the
    // one of the settings button.
    m_account = new VarnoToolbarCapsuleButton(
        instance, {}, [&instance] { varnoAccountAction(instance); }, m_avatar, compact);
    m_account->setObjectName("titleAccount");
    const auto& scheme = MyTheme::current(instance).scheme;
    auto* gear = IconGlyph::label(icons::kSettings, compact ? 16 : 18, scheme.onSurfaceVariant);
    m_settings = new VarnoToolbarCapsuleButton(instance, {}, std::move(onSettings), gear, compact);
    m_settings->setObjectName("titleSettings");
    layout->addWidget(new VarnoToolbarCapsule(instance, {m_account, m_settings}, compact, this), 0, Qt::AlignVCenter);

    if (auto* global = globalFFI(instance)) {
        // With `this` as the context object, Qt drops both connections when the widget is
        // destroyed, so no refresh runs on a dead one.
        connect(&global->serverModel.serverId, &RxBase::changed, this, [this] { refreshId(); });
        connect(&global->userModel.userName, &RxBase::changed, this, [this] { refreshAccount(); });
    }
    // Has to come after the avatar and both buttons exist, because it writes to all three.
    refreshAccount();
}

void VarnoTitleActions::refreshId()
{
    m_code->setText(ownIdText(m_instance));
}

void VarnoTitleActions::refreshAccount()
{
    const QString name = accountName(m_instance);
    m_avatar->setName(name);
    m_account->setToolTip(name.isEmpty() ? QString::fromStdString(translate(m_instance, "Account")) : name);
    m_settings->setToolTip(QString::fromStdString(translate(m_instance, "Settings")));
}

void VarnoTitleActions::changeEvent(QEvent* event)
{
    // The tooltips hold translated text, so they are set again in the new language.
    if (event->type() == QEvent::LanguageChange) {
        refreshAccount();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
