/*
 * Turns account state and core answers into the widgets of two settings sections. Both
 * constructors end with a rebuild, and the content comes from the fill overrides, which read the
 * current values when they run instead of keeping copies. The account side is driven by change
 * signals of the global user model. The about side starts a coroutine of core reads and builds its
 * card from the result.
 */
#include "account_about_settings.h"

#include "setting_controls.h"

#include <avatar_view.h>
#include <ffi.h>
#include <future_view.h>
#include <home_avatars.h>
#include <login_dialog.h>
#include <logout_confirm_dialog.h>
#include <platform_ffi.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>
#include <url_opener.h>
#include <user_model.h>

#include <ui_log.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// The text is forced to plain because a QLabel otherwise guesses the format, and a value that
// looks like markup would be rendered instead of shown as written.
QLabel* selectableLine(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The four reads, one after the other; none when one fails.
Task<std::optional<std::map<std::string, std::string>>> aboutData(UiInstance& instance)
{
    std::map<std::string, std::string> data;
    auto version = co_await callCore(instance, [](auto& core) { return core.mainGetVersion(); });
    auto buildDate = co_await callCore(instance, [](auto& core) { return core.mainGetBuildDate(); });
    auto fingerprint = co_await callCore(instance, [](auto& core) { return core.mainGetFingerprint(); });
    auto myId = co_await callCore(instance, [](auto& core) { return core.mainGetMyId(); });
    // The answers are checked only after all four calls have returned, so an early failure does
    // not skip the later reads. The loop stops at the first failure: if the version and the ID
    // both fail, only the version's message is logged.
    for (auto* answer : {&version, &buildDate, &fingerprint, &myId}) {
        if (!*answer) {
            log::warn(kLogTarget, "about: " + answer->error().message);
            co_return std::nullopt;
        }
    }
    data["version"] = *version;
    data["buildDate"] = *buildDate;
    data["fingerprint"] = *fingerprint;
    data["myId"] = *myId;
    co_return data;
}

QLabel* link(UiInstance& instance, const std::string& label, const char* name)
{
    const QColor primary = MyTheme::current(instance).scheme.primary;
    // Address and label are escaped because the text is parsed as HTML: a label "A & B" must go in
    // as "A &amp;amp; B". The three values are filled in by one arg call, so a "%1" inside a
    // translation is not replaced.
    auto* text = new QLabel(QString("<a href=\"%1\" style=\"color: %2; text-decoration: underline;\">%3</a>")
                                .arg(QString::fromStdString(makerWebsite()).toHtmlEscaped(), primary.name(),
                                     translated(instance, label).toHtmlEscaped()));
    text->setObjectName(name);
    text->setTextFormat(Qt::RichText);
    text->setCursor(Qt::PointingHandCursor);
    // The address in the event is ignored and makerWebsite is asked again, so the href only makes
    // the text clickable. The label is the context object, which ends the connection with it; the
    // instance is held by reference and must outlive the label.
    QObject::connect(text, &QLabel::linkActivated, text,
                     [&instance](const QString&) { urlOpener(instance).open(makerWebsite()); });
    return text;
}

} // namespace

std::string makerName()
{
    return VARNO_MAKER_NAME;
}

std::string makerWebsite()
{
    return VARNO_MAKER_WEBSITE;
}

AccountSection::AccountSection(UiInstance& instance, QWidget* parent)
    : SectionBody(instance, parent)
{
    // Without a global root nothing is subscribed, and fill shows the signed-out card.
    if (FFI* root = globalFFI(instance)) {
        UserModel& user = root->userModel;
        for (RxBase* field :
             std::initializer_list<RxBase*>{&user.userName, &user.displayName, &user.email, &user.avatar}) {
            // Passing this as context drops the connection when the section is destroyed, since
            // the model's fields do not belong to it. A sign-in that changes three of the fields
            // calls refresh three times.
            connect(field, &RxBase::changed, this, [this] { refresh(); });
        }
    }
    // Started here and not left to the base constructor, because a virtual call made there would
    // not reach this class's fill.
    rebuild();
}

void AccountSection::fill(QVBoxLayout& column)
{
    UiInstance& ui = instance();
    FFI* root = globalFFI(ui);
    const bool signedIn = root && root->userModel.isLogin();
    // Label and action share one snapshot of the sign-in state, so a button reading "Logout" opens
    // the logout dialog even if the state changed after it was built.
    auto* button = settingsButton(ui, signedIn ? "Logout" : "Login", [&ui, signedIn] {
        if (signedIn) {
            logOutConfirmDialog(ui);
        } else {
            (void)loginDialog(ui);
        }
    });
    auto* card = new SettingsCard(ui, "Account", {button});
    if (signedIn) {
        card->add(userBlock());
    }
    column.addWidget(card);
}

// Needs a global root, which it dereferences unchecked; fill calls it only when signedIn holds,
// and that implies a root.
QWidget* AccountSection::userBlock()
{
    UiInstance& ui = instance();
    UserModel& user = globalFFI(ui)->userModel;
    const QString display = QString::fromStdString(user.displayName.get());
    // Trimming only decides whether the display name counts as blank: "   " falls back to the user
    // name, while " Ann " is used with its spaces.
    const QString name = display.trimmed().isEmpty() ? QString::fromStdString(user.userName.get()) : display;
    const std::string avatar = user.avatar.get();
    // A failed call becomes an empty address, so the block is still built.
    const std::string url =
        callCore(ui, [&avatar](auto& core) { return core.mainResolveAvatarUrl(avatar); }).value_or(std::string());
    auto* block = new QWidget;
    block->setObjectName("accountUser");
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 8, 0, 0);
    row->addWidget(buildAvatarWidget(ui, QString::fromStdString(url), new VarnoAccountAvatar(ui, name, 44), 44));
    auto* lines = new QVBoxLayout;
    auto* nameLine = new QLabel;
    nameLine->setObjectName("accountName");
    nameLine->setTextFormat(Qt::PlainText);
    QFont font = nameLine->font();
    font.setPointSize(16);
    font.setWeight(QFont::DemiBold);
    nameLine->setFont(font);
    // The metrics must come from the font just set, or the 400-pixel cut would be measured with
    // the wrong glyph widths. The tooltip keeps the uncut name.
    nameLine->setText(QFontMetrics(font).elidedText(name, Qt::ElideRight, 400));
    nameLine->setToolTip(name);
    lines->addWidget(nameLine);
    const QString email = QString::fromStdString(user.email.get()).trimmed();
    // The line is left out when the name shown above is already the e-mail, which would otherwise
    // appear twice.
    if (!email.isEmpty() && email != name) {
        lines->addWidget(selectableLine(email, "accountEmail"));
    }
    row->addLayout(lines, 1);
    return block;
}

AboutSection::AboutSection(UiInstance& instance, QWidget* parent)
    : SectionBody(instance, parent)
{
    rebuild();
}

void AboutSection::fill(QVBoxLayout& column)
{
    // The reads can finish after the section is gone, so the builder checks this pointer before
    // using it. A destroyed section or a failed read gives an empty widget.
    QPointer<AboutSection> self(this);
    auto* view = futureBuilder<std::optional<std::map<std::string, std::string>>>(
        instance(), aboutData(instance()),
        [self](const std::optional<std::map<std::string, std::string>>& data) -> QWidget* {
            return self && data ? self->about(*data) : new QWidget;
        });
    view->setObjectName("aboutBody");
    column.addWidget(view);
}

QWidget* AboutSection::about(const std::map<std::string, std::string>& data)
{
    UiInstance& ui = instance();
    auto* card = new SettingsCard(ui, "varno-about", {});
    // Each pair is a translation key and a key of the map filled by aboutData; the second also
    // becomes the line's object name. The lookup uses at, which throws on a missing key, so a line
    // added here needs its entry there too.
    const std::pair<const char*, const char*> lines[] = {
        {"Version", "version"}, {"Build Date", "buildDate"}, {"Fingerprint", "fingerprint"}, {"ID", "myId"}};
    for (const auto& [label, key] : lines) {
        card->add(selectableLine(translated(ui, label) + ": " + QString::fromStdString(data.at(key)), key));
    }
    auto* links = new QWidget;
    auto* linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 8, 0, 8);
    linkRow->addWidget(link(ui, "Privacy Statement", "privacyLink"));
    linkRow->addWidget(link(ui, "Website", "websiteLink"));
    linkRow->addStretch(1);
    card->add(links);
    auto* notice = new QLabel;
    notice->setObjectName("aboutNotice");
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    // ISO text starts with the year, so its first four characters are enough, for example "2031".
    const QString year = QDateTime::currentDateTime().toString(Qt::ISODate).left(4);
    notice->setText(QString("Copyright © %1 %2.\n").arg(year, QString::fromStdString(makerName())) +
                    QString::fromStdString(translateWith(ui, "varno-based-on", {{"upstream", "Tarnwick"}})));
    const auto& scheme = MyTheme::current(ui).scheme;
    notice->setStyleSheet(QString("background: %1; color: %2; padding: 8px; border-radius: 6px;")
                              .arg(scheme.primaryContainer.name(), scheme.onPrimaryContainer.name()));
    card->add(notice);
    return card;
}

} // namespace ui
