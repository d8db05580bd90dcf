/*
 * Builds the theme, language, network and Wayland cards into one content widget, which rebuild()
 * replaces as a whole. That happens at construction, when the section is shown again and after a
 * theme change. The language card starts out empty and is filled by a coroutine once the core has
 * sent its list. Coroutines here can outlive the widgets they began from, so after a wait they
 * check the shared m_alive flag or a QPointer before touching them.
 */
#include "general_settings.h"

#include "proxy_dialog.h"
#include "setting_controls.h"
#include "settings_inputs.h"

#include <combo_box.h>
#include <platform_ffi.h>
#include <shell_neighbours.h>
#include <theme.h>
#include <translate_options.h>
#include <wayland_card.h>

#include <ui_log.h>

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

} // namespace

// m_column has to be set before rebuild(), which adds the content to it.
GeneralSettings::GeneralSettings(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    m_column = scrollingSection(*this);
    rebuild();
}

// Tells a changeTheme() still waiting that the section is gone; its copy of the shared pointer
// keeps the flag itself readable.
GeneralSettings::~GeneralSettings()
{
    *m_alive = false;
}

void GeneralSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again after another section: the options may have changed meanwhile.
    if (!event->spontaneous()) {
        // The constructor has just built the cards, so the first show skips the work. Spontaneous
        // shows, such as restoring a minimised window, don't count.
        if (m_shownBefore) {
            rebuild();
        }
        m_shownBefore = true;
    }
}

void GeneralSettings::rebuild()
{
    if (m_content) {
        // Hidden at once so that old and new cards are never seen together, but deleted later: the
        // rebuild may stem from a radio inside this content, which must not vanish during its own
        // handler.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName("generalContent");
    auto* cards = new QVBoxLayout(m_content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(themeCard());
    cards->addWidget(languageCard());
    cards->addWidget(networkCard());
    auto* wayland = new WaylandCard(m_instance);
    wayland->setMaximumWidth(SettingsCard::kMaxWidth);
    cards->addWidget(wayland);
    cards->addStretch(1);
    m_column->addWidget(m_content);
}

QWidget* GeneralSettings::themeCard()
{
    const QString current = QString::fromStdString(themeModeName(MyTheme::getThemeModePreference(m_instance)));
    // Stays empty when "theme" is fixed, so the radios can't change it.
    std::function<void(const QString&)> onChanged;
    if (!isOptionFixed(m_instance, "theme")) {
        onChanged = [this](const QString& mode) {
            m_instance.spawn(changeTheme(mode.toStdString()), "settings: theme");
        };
    }
    return new SettingsCard(m_instance, "Theme",
                            {settingsRadio(m_instance, "light", current, "Light", onChanged),
                             settingsRadio(m_instance, "dark", current, "Dark", onChanged),
                             settingsRadio(m_instance, "system", current, "Follow System", onChanged)});
}

Task<void> GeneralSettings::changeTheme(std::string mode)
{
    // Copied into the coroutine frame before the wait. Reading m_alive afterwards would go through
    // this, which may be gone by then.
    auto alive = m_alive;
    co_await MyTheme::changeDarkMode(m_instance, themeModeFromName(mode));
    if (*alive) {
        rebuild();
    }
}

QWidget* GeneralSettings::languageCard()
{
    auto* card = new SettingsCard(m_instance, "Language", {});
    // The card is returned with only its title; the drop-down joins it when the query ends.
    m_instance.spawn(loadLanguages(card), "settings: languages");
    return card;
}

Task<void> GeneralSettings::loadLanguages(QWidget* card)
{
    // A rebuild or the end of the section can delete the card during the query; the guard then
    // turns null. The instance is held by its own reference, so nothing after the wait goes
    // through this.
    QPointer<QWidget> guard = card;
    UiInstance& instance = m_instance;
    auto answer = co_await callCore(instance, [](auto& core) { return core.mainGetLangs(); });
    if (!guard) {
        co_return;
    }
    // On a failed or unreadable answer the card simply stays without a drop-down.
    if (!answer) {
        log::warn(kLogTarget, "mainGetLangs failed: " + answer.error().message);
        co_return;
    }
    auto languages = decodeLanguageList(*answer);
    if (!languages) {
        log::warn(kLogTarget, "mainGetLangs answered no list");
        co_return;
    }
    // keys and names run in parallel and must grow together. Entry 0 is the default language, put
    // ahead of the core's list.
    QStringList keys{QString::fromStdString(defaultOptionLang(instance))};
    QStringList names{QString::fromStdString(translate(instance, "Default"))};
    for (const auto& [code, name] : *languages) {
        keys.push_back(QString::fromStdString(code));
        names.push_back(QString::fromStdString(name));
    }
    const std::string stored =
        callCore(instance, [](auto& core) { return core.mainGetLocalOption("lang"); }).value_or(std::string());
    // A stored code that isn't in the list selects entry 0; the stored value is left as it is.
    const QString current = keys.contains(QString::fromStdString(stored)) ? QString::fromStdString(stored) : keys[0];
    // The callback captures the instance and not the section, because changing the language
    // reloads the windows, this one among them.
    auto* box = new ComboBox(
        instance, keys, names, current,
        [&instance](const QString& code) {
            instance.spawn(changeLanguage(instance, code.toStdString()), "settings: language");
        },
        !isOptionFixed(instance, "lang"));
    box->setObjectName("languageBox");
    // The cast relies on languageCard(), the only caller, passing a SettingsCard.
    static_cast<SettingsCard*>(guard.data())->add(box);
}

// The code is taken by value, as the reload in the middle may destroy the drop-down it came from.
// A failed store or core call is logged and the remaining steps still run.
Task<void> changeLanguage(UiInstance& instance, std::string code)
{
    auto stored = co_await callCore(instance, [&code](auto& core) { return core.mainSetLocalOption("lang", code); });
    if (!stored) {
        log::warn(kLogTarget, "storing lang failed: " + stored.error().message);
    }
    // Comes after the store, since the language card reads "lang" back when it is built again.
    reloadAllWindows(instance);
    auto told = co_await callCore(instance, [&code](auto& core) { return core.mainChangeLanguage(code); });
    if (!told) {
        log::warn(kLogTarget, "mainChangeLanguage failed: " + told.error().message);
    }
}

QWidget* GeneralSettings::networkCard()
{
    auto* card = new SettingsCard(m_instance, "Network",
                                  {new OptionCheckBox(m_instance, "Connect bypassing VPN", "enable-vpn-bypass")});
    // Only an exact "Y" hides the proxy button; an unset option shows it.
    if (buildinOption(m_instance, "hide-proxy-settings") != "Y") {
        card->add(settingsButton(m_instance, "Socks5/Http(s) Proxy", [this] {
            m_instance.spawn(changeSocks5Proxy(m_instance), "settings: proxy dialog");
        }));
    }
    return card;
}

} // namespace ui
