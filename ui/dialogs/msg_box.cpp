/*
 * Builds the message boxes of a window and decides what their buttons do to the session. A request
 * first clears the open dialogs, then its type selects either the insecure-connection question,
 * which reports an answer to the core, or the general box with its optional OK, Cancel, Close,
 * Reconnect and JumpLink. Both take their body from the same content builder, which translates the
 * text and turns web links into clickable spans. The button closures refer to the instance and the
 * dialog manager, so both must outlive the boxes.
 */
#include "msg_box.h"

#include "connection_seam.h"
#include "count_down_button.h"
#include "msgbox_text.h"

#include <custom_alert_dialog.h>
#include <icon_glyph.h>
#include <platform_ffi.h>
#include <rx.h>
#include <theme.h>
#include <theme_style.h>
#include <translate_options.h>
#include <url_opener.h>

#include <ui_log.h>

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::dialogs";
constexpr int kBoxWidth = 500;
constexpr int kIconSize = 24;
constexpr char kInsecureKey[] = "continue-insecure-connection";
// Link spans are drawn in the light scheme's primary, in both themes.
constexpr QRgb kLinkColour = 0xFF2F628C;

QString html(const std::string& text)
{
    // Escaping has to come before the line breaks go in, or the inserted tags would be escaped
    // too: "a<b", a newline and "c" become "a&lt;b<br>c".
    return QString::fromStdString(text).toHtmlEscaped().replace('\n', "<br>");
}

// The answer to the insecure-connection question; true when the core took it.
Task<bool> answerInsecure(UiInstance& instance, bridge::SessionId sessionId, std::string value)
{
    // The id and value are by-value parameters and so live in the coroutine's frame, which keeps
    // the lambda's references to them valid while the call is awaited.
    auto taken =
        co_await callCore(instance, [&](auto& core) { return core.sessionSetCommon(sessionId, kInsecureKey, value); });
    // A failed call is logged and reported as false, not thrown. Both callers in this file ignore
    // the result, so a failure does not keep the user in the box.
    if (!taken) {
        log::warn(kLogTarget, "sessionSetCommon " + std::string(kInsecureKey) + " failed: " + taken.error().message);
    }
    co_return bool(taken);
}

// Asks whether to stay on an insecure connection. Every way of answering sends "Y" or "N" under
// the same key; "N" also closes the connection, while "Y" leaves it running.
void showInsecureBox(UiInstance& instance, const bridge::SessionId& sessionId, const std::string& type,
                     const std::string& title, const std::string& text, const std::string& tag,
                     OverlayDialogManager& manager)
{
    // Disconnect, Enter and Esc: the core takes the answer before the tab closes.
    auto disconnect = [&instance, &manager, sessionId] {
        // The coroutine is a lambda without captures that gets everything as parameters.
        // Parameters are copied into the coroutine's frame, whereas captures would stay in the
        // temporary closure, which is gone by the time the task resumes.
        instance.spawn(
            [](UiInstance& instance, std::weak_ptr<bool> managerAlive, OverlayDialogManager* manager,
               bridge::SessionId id) -> Task<void> {
                co_await answerInsecure(instance, id, "N");
                // The manager can be destroyed while the answer is under way. The raw pointer may
                // be used only after this check, and when the manager is gone the connection is
                // not closed from here either.
                if (managerAlive.expired()) {
                    co_return;
                }
                manager->dismissAll();
                closeConnection(instance);
            }(instance, manager.lifetime(), &manager, sessionId),
            "insecure connection: disconnect");
    };
    // Continue does not wait for the core.
    auto proceed = [&instance, &manager, sessionId] {
        instance.spawn(
            [](UiInstance& instance, bridge::SessionId id) -> Task<void> {
                co_await answerInsecure(instance, id, "Y");
            }(instance, sessionId),
            "insecure connection: continue");
        manager.dismissAll();
    };
    (void)manager.show<bool>(
        [&instance, type, title, text, disconnect, proceed](DialogContext<bool>&) -> QWidget* {
            AlertDialogSpec spec;
            spec.content = msgboxContent(instance, type, title, text);
            spec.contentBoxConstraints = BoxConstraints::upTo(kBoxWidth);
            spec.actions = {dialogButton(instance, "Continue", proceed, DialogButtonOptions::outline()),
                            dialogButton(instance, "Disconnect", disconnect)};
            spec.onSubmit = disconnect;
            spec.onCancel = disconnect;
            return new CustomAlertDialog(instance, std::move(spec));
        },
        tag);
}

} // namespace

std::string msgBoxTag(const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
                      const std::string& text, const std::string& link)
{
    // The parts are joined as they are, so an empty link leaves a trailing "-". Title and text go
    // in untranslated, which keeps the tag independent of the language.
    return sessionId.toString() + "-" + type + "-" + title + "-" + text + "-" + link;
}

void msgBox(UiInstance& instance, const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
            const std::string& text, const std::string& link, OverlayDialogManager& manager, MsgBoxOptions options)
{
    // Runs before the type is looked at, so either kind of box replaces whatever this manager was
    // showing.
    manager.dismissAll();
    const MsgBoxKind kind = msgBoxKind(type);
    const std::string tag = msgBoxTag(sessionId, type, title, text, link);
    if (kind.insecureConnection) {
        showInsecureBox(instance, sessionId, type, title, text, tag, manager);
        return;
    }
    // An explicit value from the caller wins in both directions: false removes a Cancel that the
    // type would have given.
    const bool hasCancel = options.hasCancel.value_or(kind.hasCancel);
    const bool portForward = instance.desktopType == DesktopType::portForward;
    // Dismissing comes first so that a dialog opened by onSubmit is not swept away with this one.
    // A given onSubmit wins in every case; without it OK closes the connection, except for custom
    // types and port-forward windows, where it only dismisses.
    auto submit = [&instance, &manager, onSubmit = options.onSubmit, custom = kind.custom, portForward] {
        manager.dismissAll();
        if (onSubmit) {
            onSubmit();
        } else if (!custom && !portForward) {
            closeConnection(instance);
        }
    };
    auto dismiss = [&manager] { manager.dismissAll(); };
    // The title is compared before translation, so callers must pass the English key. A callback
    // without a timeout, or a timeout without a callback, gives no button.
    const bool offersReconnect =
        options.reconnect && title == "Connection Error" && options.reconnectTimeout.has_value();
    // Lives with the box: once pressed, Reconnect stays off for it.
    auto canReconnect = std::make_shared<Rx<bool>>(true);

    (void)manager.show<bool>(
        [&instance, &manager, sessionId, type, title, text, link, kind, hasCancel, submit, dismiss, offersReconnect,
         canReconnect, options](DialogContext<bool>&) -> QWidget* {
            // Each new button goes in front: JumpLink, Reconnect, Close, Cancel, OK.
            std::vector<QWidget*> buttons;
            auto putFront = [&buttons](QWidget* w) { buttons.insert(buttons.begin(), w); };
            if (kind.hasOk) {
                // The timeout matters only for types that have an OK button. The countdown button
                // gets the same submit function as the plain one, so running out and pressing have
                // the same effect.
                if (options.submitTimeout) {
                    putFront(new CountDownButton(instance, "OK", submit, *options.submitTimeout, true));
                } else {
                    putFront(dialogButton(instance, "OK", submit));
                }
            }
            if (hasCancel) {
                putFront(dialogButton(instance, "Cancel", dismiss, DialogButtonOptions::outline()));
            }
            if (kind.hasClose) {
                putFront(dialogButton(instance, "Close", dismiss));
            }
            if (offersReconnect) {
                auto* reconnect = new CountDownButton(
                    instance, "Reconnect",
                    [&manager, sessionId, canReconnect, callback = options.reconnect] {
                        // Switched off before the callback runs, so the button is already disabled
                        // while the reconnect is being started.
                        canReconnect->set(false);
                        callback(manager, sessionId, false);
                    },
                    *options.reconnectTimeout, false);
                // The flag lives outside the builder, so a button made by a later build of the
                // same box starts disabled if Reconnect was already pressed.
                reconnect->setEnabled(canReconnect->get());
                // The button is the connection's context object: Qt drops the connection when the
                // button is destroyed, so the raw pointer is not used afterwards and the lambda's
                // share of the flag is released.
                QObject::connect(canReconnect.get(), &RxBase::changed, reconnect,
                                 [reconnect, canReconnect] { reconnect->setEnabled(canReconnect->get()); });
                putFront(reconnect);
            }
            if (!link.empty()) {
                putFront(dialogButton(instance, "JumpLink", [&instance, link] { urlOpener(instance).open(link); }));
            }
            AlertDialogSpec spec;
            spec.content = msgboxContent(instance, type, title, text);
            spec.contentBoxConstraints = BoxConstraints::upTo(kBoxWidth);
            spec.actions = std::move(buttons);
            // Enter and Esc follow the buttons: submit is set only with an OK, cancel only with a
            // Cancel. A box whose only button is Close sets neither here.
            if (kind.hasOk) {
                spec.onSubmit = submit;
            }
            if (hasCancel) {
                spec.onCancel = dismiss;
            }
            return new CustomAlertDialog(instance, std::move(spec));
        },
        tag);
}

QWidget* msgboxIcon(UiInstance& instance, const std::string& type)
{
    const MsgBoxKind kind = msgBoxKind(type);
    // Types without an icon still get a widget, so callers never have to handle null.
    if (!kind.icon) {
        auto* empty = new QWidget();
        empty->setObjectName("msgboxNoIcon");
        empty->hide();
        return empty;
    }
    const auto& scheme = MyTheme::current(instance).scheme;
    auto* icon = IconGlyph::label(*kind.icon, kIconSize, kind.errorColour ? scheme.error : scheme.secondary);
    icon->setObjectName("msgboxIcon");
    return icon;
}

QWidget* msgboxContent(UiInstance& instance, const std::string& type, const std::string& title, const std::string& text)
{
    const WindowTheme& theme = MyTheme::current(instance);
    auto* body = new QWidget();
    body->setObjectName("msgboxContent");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasIcon = msgBoxKind(type).icon.has_value();
    QWidget* icon = msgboxIcon(instance, type);
    // Parented even when it is not laid out, so the body owns and deletes the hidden placeholder
    // as well. Only a real icon takes up a row and the 16 px gap below it.
    icon->setParent(body);
    if (hasIcon) {
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(16);
    }
    auto* heading = new QLabel(QString::fromStdString(translate(instance, title)));
    heading->setObjectName("msgboxTitle");
    heading->setProperty("textRole", "dialogTitle");
    // Keeps Qt from detecting markup in the title and rendering it as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(theme.text.headlineSmall);
    heading->setAlignment(hasIcon ? Qt::AlignHCenter : Qt::AlignLeft);
    column->addWidget(heading);
    column->addSpacing(16);
    // The lookup is handed over as a function because the text may be translated in several
    // pieces, not as one key.
    const std::string translated =
        translateMsgboxText(text, [&instance](const std::string& key) { return translate(instance, key); });
    column->addWidget(createDialogContent(instance, translated));
    // As wide as the longest line wants, up to the box width; longer text wraps.
    int natural = QFontMetrics(heading->font()).horizontalAdvance(heading->text());
    // Each line is measured on its own since a newline breaks the text anyway. With a widest line
    // of 320 px the minimum width becomes 321; with 900 px it stops at 500 and the label wraps.
    for (const QString& line : QString::fromStdString(translated).split('\n')) {
        natural = std::max(natural, QFontMetrics(theme.text.bodyMedium).horizontalAdvance(line));
    }
    body->setMinimumWidth(std::min(kBoxWidth, natural + 1));
    return body;
}

QLabel* createDialogContent(UiInstance& instance, const std::string& text)
{
    auto* label = new QLabel();
    label->setObjectName("dialogContent");
    label->setProperty("textRole", "dialogContent");
    label->setWordWrap(true);
    label->setFont(MyTheme::current(instance).text.bodyMedium);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const auto spans = contentSpans(text);
    const bool hasLinks = std::any_of(spans.begin(), spans.end(), [](const ContentSpan& s) { return s.url; });
    // Text without links stays plain, so any markup in it is shown literally and the rich-text
    // path below is never entered.
    if (!hasLinks) {
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromStdString(text));
        return label;
    }
    // Rich text only for the link spans: every other piece is escaped, and a span's anchor is its
    // index, so no address text is handed to Qt's parser.
    QString rich;
    std::vector<std::string> urls;
    for (const auto& span : spans) {
        if (!span.url) {
            rich += html(span.text);
            continue;
        }
        // The visible text is filled in last because each arg() call scans the whole string for
        // markers. A link containing something like "%20" would otherwise have that part replaced
        // by a later argument.
        rich += QString("<a href=\"span:%1\" style=\"color: %2; text-decoration: underline;\">%3</a>")
                    .arg(urls.size())
                    .arg(cssColor(QColor::fromRgba(kLinkColour)))
                    .arg(html(span.text));
        // Added after the anchor took the list's size, so number and position agree: the first
        // link is "span:0" and its address is urls[0].
        urls.push_back(*span.url);
    }
    label->setTextFormat(Qt::RichText);
    label->setText(rich);
    // Added to the existing flags, so the text stays selectable when it has links.
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::LinksAccessibleByMouse);
    // With this on, Qt would open links itself and not emit linkActivated, and the handler below
    // would not run.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [&instance, urls](const QString& anchor) {
        bool ok = false;
        // Skips the five characters of "span:", so "span:2" gives 2. An anchor that is not a
        // number or is past the end of the list is ignored.
        const auto index = anchor.mid(5).toULongLong(&ok);
        if (ok && index < urls.size()) {
            urlOpener(instance).open(urls[index]);
        }
    });
    return label;
}

// Unlike msgBox, this neither dismisses open dialogs first nor passes a tag. Either builder may be
// empty: the box then has no body or no buttons.
void msgBoxCommon(UiInstance& instance, OverlayDialogManager& manager, const std::string& title,
                  std::function<QWidget*()> body, std::function<std::vector<QWidget*>()> buttons)
{
    (void)manager.show<bool>([&instance, title, body, buttons](DialogContext<bool>& ctx) -> QWidget* {
        auto* heading = new QLabel(QString::fromStdString(translate(instance, title)));
        heading->setProperty("textRole", "dialogTitle");
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(MyTheme::current(instance).text.headlineSmall);
        AlertDialogSpec spec;
        spec.title = heading;
        spec.content = body ? body() : nullptr;
        spec.contentBoxConstraints = BoxConstraints::upTo(kBoxWidth);
        spec.actions = buttons ? buttons() : std::vector<QWidget*>{};
        // Closes this one dialog through its context, without a result and without touching
        // others. The context is held by reference, so it has to live as long as the dialog.
        spec.onCancel = [&ctx] { ctx.close(); };
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
