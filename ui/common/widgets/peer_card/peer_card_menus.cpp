/*
 * Builds the action menu of a peer card and carries out what its entries do. BasePeerCard::make()
 * picks a subclass by tab; showPeerMenu() awaits that subclass's buildMenuItems(), which combines
 * the shared entry factories in its own order, and then shows the result. A clicked entry usually
 * spawns a coroutine such as rename() or remove(), which talks to the core through callCore() or
 * to the address book model. A failed step ends these actions early, mostly before any toast. The
 * card is held only through shared_ptr, because the closures and coroutines keep it alive with
 * shared_from_this().
 */
#include "peer_card_menus.h"

#include "peer_card.h"
#include "peer_card_failure.h"

#include <address_book_dialogs.h>
#include <common_dialogs.h>
#include <connect_routing.h>
#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <popup_menu.h>
#include <toasts.h>
#include <translate_options.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace ui {
namespace {

// Alpha comes first in a QRgb: FF is opaque, then F4 red, 43 green and 36 blue.
constexpr QRgb kDeleteRed = 0xFFF44336;

// The favourites' star, drawn rather than taken from the icon font, which has no filled style.
class StarIcon final : public QWidget
{
public:
    StarIcon(bool filled, QColor color)
        : m_filled(filled)
        , m_color(std::move(color))
    {
        // The path in paintEvent() uses fixed coordinates around (8, 8.5) for this 16 by 16 area,
        // so the size and the coordinates have to change together.
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath star;
        const QPointF c(8, 8.5);
        // Ten corners, 36 degrees apart, alternate between radius 7 (the points) and 3 (the
        // notches). Corner 0 lies at -90 degrees, straight up since y grows downwards: (8, 8.5 -
        // 7) = (8, 1.5). Corner 1 lies at -54 degrees with radius 3, about (9.8, 6.1).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 == 0 ? 7.0 : 3.0;
            const double a = qDegreesToRadians(-90.0 + 36.0 * i);
            const QPointF p = c + QPointF(r * std::cos(a), r * std::sin(a));
            i == 0 ? star.moveTo(p) : star.lineTo(p);
        }
        star.closeSubpath();
        painter.setPen(QPen(m_color, 1.2));
        painter.setBrush(m_filled ? QBrush(m_color) : QBrush(Qt::NoBrush));
        painter.drawPath(star);
    }

private:
    bool m_filled;
    QColor m_color;
};

// A label in the menu's style, with an optional icon at the right end.
MenuEntryButton::ChildBuilder labelAndIcon(std::string text, std::function<QWidget*(const QColor&)> icon,
                                           std::optional<QColor> color = std::nullopt)
{
    // The widgets are made when the menu calls the builder, not here, so the closure owns its
    // text, icon factory and colour. Each call gives a new row without a parent, which the caller
    // has to take over.
    return [text = QString::fromStdString(text), icon = std::move(icon), color](const MenuTextStyle& style) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(row);
        label->setObjectName("menuEntryText");
        // Keeps Qt from reading markup in the text as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAccessibleName(text);
        label->setFont(style.font);
        // A fixed colour wins over the menu's own, and the icon below gets the same one, so label
        // and icon match.
        const QColor shown = color.value_or(style.color);
        // HexArgb writes the alpha too, which the style sheet accepts: the delete red becomes
        // "#fff44336".
        label->setStyleSheet(QStringLiteral("color: %1;").arg(shown.name(QColor::HexArgb)));
        layout->addWidget(label);
        layout->addStretch();
        if (icon) {
            layout->addWidget(icon(shown));
        }
        return row;
    };
}

// The separator is added only once something has been collected, so {"Team", "Ops"} gives "Team,
// Ops" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const auto& text : texts) {
        all += (all.empty() ? "" : ", ") + text;
    }
    return all;
}

// Every entry of a card menu closes it.
MenuEntryOptions closing()
{
    return MenuEntryOptions{.dismissOnClicked = true, .padding = BasePeerCard::kMenuPadding};
}

// readRelay() and storeRelay() must use the same key, or the switch would not show what it stored.
constexpr const char* kRelayOption = "force-always-relay";

// A failed read and an option that is off both give false, so the switch then shows off. The id is
// taken by value because the coroutine still needs it after it suspends.
Task<bool> readRelay(UiInstance& instance, std::string id)
{
    auto value = co_await callCore(instance, [&](auto& core) { return core.mainGetPeerOption(id, kRelayOption); });
    if (!succeeded(value, "Always connect via relay")) {
        co_return false;
    }
    co_return helpers::option2bool(kRelayOption, *value);
}

// The text for on and off comes from bool2option(), which depends on the instance: for off, a
// custom client stores "N" where others leave the value empty. The toast appears only after the
// core has accepted the write.
Task<void> storeRelay(UiInstance& instance, std::string id, bool on)
{
    const std::string value = bool2option(instance, kRelayOption, on);
    auto stored =
        co_await callCore(instance, [&](auto& core) { return core.mainSetPeerOption(id, kRelayOption, value); });
    if (succeeded(stored, "Always connect via relay")) {
        showToast(instance, translate(instance, "Successful"));
    }
}

Task<void> changeTags(UiInstance& instance, std::string id, std::vector<std::string> tags)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    std::vector<std::string> ids{id};
    const bool changed = co_await root->abModel.changeTagForPeers(std::move(ids), std::move(tags));
    // The result is dropped because no step follows that would depend on it.
    succeeded(changed, "Edit Tag");
}

// Whether the current book may be written: never the placeholder.
bool currentBookWritable(AbModel& model)
{
    auto book = model.currentBook();
    return book && book->canWrite();
}

// Also the base of the favourites' card, which keeps this order of entries and replaces only the
// favourites entry and the reloads.
class RecentPeerCard : public BasePeerCard
{
public:
    using BasePeerCard::BasePeerCard;

    Task<MenuEntries> buildMenuItems() override
    {
        // Keeps the card alive across the awaits below, since m_peer and m_instance are read again
        // after each of them.
        auto self = shared_from_this();
        MenuEntries entries;
        addConnectEntries(entries);
        entries.push_back(std::make_shared<MenuEntryDivider>());
        entries.push_back(renameAction());
        const std::string id = m_peer->id;
        // A failed read counts as no stored password: the entry is left out and the rest of the
        // menu is still built.
        auto hasPassword = co_await callCore(m_instance, [&](auto& core) { return core.mainPeerHasPassword(id); });
        if (hasPassword && *hasPassword) {
            entries.push_back(unrememberPasswordAction());
        }
        co_await favoritesEntry(entries);
        if (signedIn()) {
            entries.push_back(addToAb());
        }
        entries.push_back(std::make_shared<MenuEntryDivider>());
        entries.push_back(removeAction());
        co_return entries;
    }

protected:
    // The step in which the recent and favourite menus differ. The result of addFavEntry() is
    // ignored, so unreadable favourites cost this one entry and not the menu.
    virtual Task<void> favoritesEntry(MenuEntries& entries) { co_await addFavEntry(entries); }

    Task<bool> update() override
    {
        // rename() calls this after the alias is written, hence the "Rename" label on a failure.
        auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadRecentPeers(); });
        co_return succeeded(loaded, "Rename");
    }
};

// On this tab a card is a favourite by definition, so the menu offers removal without reading the
// list. Rename and removal both reload the favourites rather than the recent peers.
class FavoritePeerCard : public RecentPeerCard
{
public:
    using RecentPeerCard::RecentPeerCard;

protected:
    Task<void> favoritesEntry(MenuEntries& entries) override
    {
        entries.push_back(rmFavAction());
        co_return;
    }
    Task<bool> update() override
    {
        auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadFavPeers(); });
        co_return succeeded(loaded, "Rename");
    }
    // The one override that reloads anything: removing a favourite changes this list, while on the
    // other tabs the base version simply reports success.
    Task<bool> favoritesReload() override
    {
        auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadFavPeers(); });
        co_return succeeded(loaded, "Remove from Favorites");
    }
};

// A discovered peer gets the wake entry right after the connect entries, with no divider between
// them, and neither rename nor password entries.
class DiscoveredPeerCard : public BasePeerCard
{
public:
    using BasePeerCard::BasePeerCard;

    Task<MenuEntries> buildMenuItems() override
    {
        auto self = shared_from_this();
        MenuEntries entries;
        addConnectEntries(entries);
        entries.push_back(wolAction());
        co_await addFavEntry(entries);
        if (signedIn()) {
            entries.push_back(addToAb());
        }
        entries.push_back(std::make_shared<MenuEntryDivider>());
        entries.push_back(removeAction());
        co_return entries;
    }
};

// The editing entries depend on the current book: a book that cannot be written leaves only the
// connect entries, "Exist in" and possibly "Add to address book".
class AddressBookPeerCard : public BasePeerCard
{
public:
    using BasePeerCard::BasePeerCard;

    Task<MenuEntries> buildMenuItems() override
    {
        auto self = shared_from_this();
        MenuEntries entries;
        addConnectEntries(entries);
        FFI* root = globalFFI(m_instance);
        // Without the root object there is no book to ask, so the menu stays at the connect
        // entries.
        if (!root) {
            co_return entries;
        }
        AbModel& ab = root->abModel;
        const bool writable = currentBookWritable(ab);
        const bool personal = ab.current().isPersonal();
        if (writable) {
            entries.push_back(std::make_shared<MenuEntryDivider>());
            entries.push_back(renameAction());
            // A personal book keeps a password hash per peer, so forgetting is offered only when
            // there is one. A book that is not personal gets the shared password entry instead,
            // whether or not a password is set.
            if (personal && !m_peer->hash.empty()) {
                entries.push_back(unrememberPasswordAction());
            }
            if (!personal) {
                entries.push_back(changeSharedAbPassword());
            }
            if (!ab.current().tags.empty()) {
                entries.push_back(editTagAction());
            }
            entries.push_back(editNoteAction());
        }
        auto canWrite = ab.addressBooksCanWrite();
        // On the address book tab the peer is already in the current book, so that book is no
        // target. If it was the only writable one, the list becomes empty and the entry is left
        // out; on another tab it stays.
        if (root->peerTabModel.isCurrentTab(PeerTabIndex::ab)) {
            std::erase(canWrite, ab.current().name());
        }
        if (!canWrite.empty()) {
            entries.push_back(addToAb());
        }
        // The names are looked up while the menu is built, and the entry keeps that text for its
        // dialog. It stands outside the writable check, so read-only books show it too.
        entries.push_back(existIn(joined(ab.idExistIn(m_peer->id))));
        if (writable) {
            entries.push_back(std::make_shared<MenuEntryDivider>());
            entries.push_back(removeAction());
        }
        co_return entries;
    }

protected:
    // Reads the name from the book instead of the core's option. A missing root or an unknown peer
    // gives an empty string, not nullopt, so the rename dialog still opens, with an empty field.
    Task<std::optional<std::string>> getAlias() override
    {
        FFI* root = globalFFI(m_instance);
        auto peer = root ? root->abModel.find(m_peer->id) : nullptr;
        co_return peer ? peer->alias : std::string();
    }

private:
    std::shared_ptr<MenuEntryBase> existIn(std::string names)
    {
        UiInstance& instance = m_instance;
        // Captures the instance and the names but not the card, so the entry works without the
        // card.
        return button("Exist in", [&instance, names] {
            FFI* root = globalFFI(instance);
            if (!root) {
                return;
            }
            auto future = root->dialogManager().show<bool>([&instance, names](DialogContext<bool>& context) {
                // The lambda is mutable because its own copy of the context is closed. OK, submit
                // and cancel all share it.
                const auto close = [context]() mutable { context.close(); };
                auto* title = new QLabel(QString::fromStdString(translate(instance, "Exist in")));
                title->setTextFormat(Qt::PlainText);
                auto* content = new QLabel(QString::fromStdString(names));
                content->setObjectName("existInNames");
                // Book names are shown literally, even if they contain markup.
                content->setTextFormat(Qt::PlainText);
                content->setWordWrap(true);
                AlertDialogSpec spec;
                spec.title = title;
                spec.content = content;
                spec.contentBoxConstraints = BoxConstraints::upTo(500);
                spec.actions = {dialogButton(instance, "OK", close)};
                spec.onSubmit = close;
                spec.onCancel = close;
                return new CustomAlertDialog(instance, std::move(spec));
            });
            (void)future;
        });
    }

    std::shared_ptr<MenuEntryBase> editTagAction()
    {
        // shared_from_this() gives a BasePeerCard pointer, and C++ lets this class reach the
        // protected m_instance and m_peer only through its own type, hence the cast.
        auto self = std::static_pointer_cast<AddressBookPeerCard>(shared_from_this());
        return button("Edit Tag", [self] {
            FFI* root = globalFFI(self->m_instance);
            if (!root) {
                return;
            }
            const std::string id = self->m_peer->id;
            UiInstance& instance = self->m_instance;
            // The tags are read at the click, so the dialog starts from the current ones. The
            // callback holds its own copy of the id because it runs after this action has
            // returned.
            editAbTagDialog(instance, root->abModel.getPeerTags(id), [&instance, id](std::vector<std::string> tags) {
                return changeTags(instance, id, std::move(tags));
            });
        });
    }

    std::shared_ptr<MenuEntryBase> editNoteAction()
    {
        UiInstance& instance = m_instance;
        const std::string id = m_peer->id;
        return button("Edit note", [&instance, id] { editAbPeerNoteDialog(instance, id); });
    }

    std::shared_ptr<MenuEntryBase> changeSharedAbPassword()
    {
        UiInstance& instance = m_instance;
        auto peer = m_peer;
        // The label is fixed when the menu is built, while the name of the book is read at the
        // click. The captured shared_ptr keeps the peer alive until then.
        return button(m_peer->password.empty() ? "Set shared password" : "Change Password", [&instance, peer] {
            if (FFI* root = globalFFI(instance)) {
                setSharedAbPasswordDialog(instance, root->abModel.current().name(), *peer);
            }
        });
    }

    // The empty braces are an empty icon factory, which labelAndIcon() skips.
    std::shared_ptr<MenuEntryBase> button(const char* label, std::function<void()> action)
    {
        return std::make_shared<MenuEntryButton>(labelAndIcon(translate(m_instance, label), {}), std::move(action),
                                                 closing());
    }
};

// The shortest menu: signed out it holds the connect entries alone, and signed in it gains "Add to
// address book".
class MyGroupPeerCard : public BasePeerCard
{
public:
    using BasePeerCard::BasePeerCard;

    Task<MenuEntries> buildMenuItems() override
    {
        MenuEntries entries;
        addConnectEntries(entries);
        if (signedIn()) {
            entries.push_back(addToAb());
        }
        co_return entries;
    }
};

} // namespace

// The subclasses inherit the protected constructor with its access unchanged, so std::make_shared
// could not call it; this member of the base class can, through a plain new. The cards must live
// in a shared_ptr because shared_from_this() throws without one.
std::shared_ptr<BasePeerCard> BasePeerCard::make(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab)
{
    switch (tab) {
    case PeerTabIndex::recent:
        return std::shared_ptr<BasePeerCard>(new RecentPeerCard(instance, std::move(peer), tab));
    case PeerTabIndex::fav:
        return std::shared_ptr<BasePeerCard>(new FavoritePeerCard(instance, std::move(peer), tab));
    case PeerTabIndex::lan:
        return std::shared_ptr<BasePeerCard>(new DiscoveredPeerCard(instance, std::move(peer), tab));
    case PeerTabIndex::ab:
        return std::shared_ptr<BasePeerCard>(new AddressBookPeerCard(instance, std::move(peer), tab));
    // Group shares the final return, which also gives the function a result for a value outside
    // the enum.
    case PeerTabIndex::group:
        break;
    }
    return std::shared_ptr<BasePeerCard>(new MyGroupPeerCard(instance, std::move(peer), tab));
}

BasePeerCard::BasePeerCard(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab)
    : m_instance(instance)
    , m_peer(std::move(peer))
    , m_tab(tab)
{}

MenuConfig BasePeerCard::menuConfig()
{
    return MenuConfig{.height = 20, .dividerHeight = 3, .boxWidth = std::nullopt, .commonColor = 0xFF2F628C};
}

Task<void> BasePeerCard::showPeerMenu(QWidget& context, QPoint position)
{
    auto self = shared_from_this();
    // The widget may be destroyed while the entries are being read. The QPointer then turns null,
    // and the menu is not shown over a dead widget.
    QPointer<QWidget> guard(&context);
    auto entries = co_await buildMenuItems();
    if (!guard) {
        co_return;
    }
    // The qualifier is needed: inside the class, the member buildMenuItems() hides the free
    // function of that name.
    auto items = ui::buildMenuItems(m_instance, entries, menuConfig());
    // A rectangle of zero size makes the anchor a single point.
    auto closed = co_await showMenu(m_instance, context, std::move(items), QRect(position, QSize(0, 0)), 8);
    (void)closed;
}

// For the kinds without an override there is nothing to reload, which counts as success.
Task<bool> BasePeerCard::update()
{
    co_return true;
}

// nullopt means that the read failed and stops the rename; an empty string is a valid answer for a
// peer without an alias.
Task<std::optional<std::string>> BasePeerCard::getAlias()
{
    const std::string id = m_peer->id;
    auto alias = co_await callCore(m_instance, [&](auto& core) { return core.mainGetPeerOption(id, "alias"); });
    if (!succeeded(alias, "Rename")) {
        co_return std::nullopt;
    }
    co_return *alias;
}

Task<bool> BasePeerCard::favoritesReload()
{
    co_return true;
}

// An account counts as signed in when its user name is not empty; without the root object the
// answer is false.
bool BasePeerCard::signedIn() const
{
    FFI* root = globalFFI(m_instance);
    return root && !root->userModel.userName.get().empty();
}

// Takes no reference to the card itself: rename(), forgetPassword() and the favourites' coroutines
// each hold their own.
void BasePeerCard::start(Task<void> work, const char* what)
{
    m_instance.spawn(std::move(work), what);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::connectCommonAction(std::string label, bool isFileTransfer,
                                                                 bool isTcpTunneling, bool isTerminal,
                                                                 bool isTerminalRunAsAdmin, bool isViewCamera)
{
    auto self = shared_from_this();
    // An administrator terminal is still a terminal, so either argument sets isTerminal. None of
    // the flags set here tells the two apart.
    ConnectFlags flags{.isFileTransfer = isFileTransfer,
                       .isTcpTunneling = isTcpTunneling,
                       .isTerminal = isTerminal || isTerminalRunAsAdmin,
                       .isViewCamera = isViewCamera};
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(std::move(label), {}),
        [self, flags, isTerminalRunAsAdmin] {
            // Must come before the connect starts, since the flags passed to connectInPeerTab() do
            // not say that an administrator terminal was asked for.
            if (isTerminalRunAsAdmin) {
                setEnvTerminalAdmin(self->m_instance);
            }
            self->start(connectInPeerTab(self->m_instance, self->m_peer, self->m_tab, flags), "peer card connect");
        },
        closing());
}

std::shared_ptr<MenuEntryBase> BasePeerCard::connectAction()
{
    std::string label = translate(m_instance, "Connect");
    // With an alias set, the label carries the id as well: alias "Office" and id 123456789 give
    // "Connect 123456789", no alias gives "Connect".
    if (!m_peer->alias.empty()) {
        label += " " + m_peer->id;
    }
    return connectCommonAction(std::move(label), false, false, false, false, false);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::transferFileAction()
{
    // The arguments are positional: file transfer, tunneling, terminal, administrator terminal,
    // camera. At most one of them is true in the calls here.
    return connectCommonAction(translate(m_instance, "Transfer file"), true, false, false, false, false);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::viewCameraAction()
{
    return connectCommonAction(translate(m_instance, "View camera"), false, false, false, false, true);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::terminalAction()
{
    return connectCommonAction(translate(m_instance, "Terminal") + " (beta)", false, false, true, false, false);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::terminalRunAsAdminAction()
{
    // Only the administrator argument is set; connectCommonAction() derives the terminal flag from
    // it.
    return connectCommonAction(translate(m_instance, "Terminal (Run as administrator)") + " (beta)", false, false,
                               false, true, false);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::tcpTunnelingAction()
{
    return connectCommonAction(translate(m_instance, "TCP tunneling"), false, true, false, false, false);
}

std::shared_ptr<MenuEntryBase> BasePeerCard::forceAlwaysRelayAction()
{
    UiInstance& instance = m_instance;
    const std::string id = m_peer->id;
    // Both closures hold the id by value and no card, so the switch can read and write after the
    // card is gone.
    auto getter = [&instance, id] { return readRelay(instance, id); };
    auto setter = [&instance, id](bool on) { return storeRelay(instance, id, on); };
    return MenuEntrySwitch::create(m_instance, std::move(getter), std::move(setter),
                                   translate(m_instance, "Always connect via relay"), closing());
}

std::shared_ptr<MenuEntryBase> BasePeerCard::wolAction()
{
    UiInstance& instance = m_instance;
    const std::string id = m_peer->id;
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "WOL"), {}),
        [&instance, id] { (void)callCore(instance, [&](auto& core) { return core.mainWol(id); }); }, closing());
}

std::shared_ptr<MenuEntryBase> BasePeerCard::renameAction()
{
    auto self = shared_from_this();
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "Rename"), {}),
        [self] {
            // The card goes in as a parameter and not as a capture: parameters are copied into the
            // coroutine's frame, while captures live in the lambda object, which is destroyed once
            // this call to start() is over.
            self->start(
                [](std::shared_ptr<BasePeerCard> card) -> Task<void> {
                    auto old = co_await card->getAlias();
                    // No name could be read, so no dialog opens; an empty name does open it.
                    if (!old) {
                        co_return;
                    }
                    const std::string oldName = *old;
                    RenameOptions options;
                    options.maxLength = 40;
                    renameDialog(
                        card->m_instance, QString::fromStdString(oldName),
                        [card, oldName](const QString& name) {
                            // The dialog's callback is an ordinary function and cannot await, so
                            // the write runs as a task of its own. The old name travels along for
                            // the comparison in rename().
                            card->start(card->rename(name.toStdString(), oldName), "peer card rename");
                        },
                        options);
                }(self),
                "peer card rename");
        },
        closing());
}

Task<void> BasePeerCard::rename(std::string newName, std::string oldName)
{
    auto self = shared_from_this();
    // Saving an unchanged name writes nothing and shows nothing.
    if (newName == oldName) {
        co_return;
    }
    const std::string id = m_peer->id;
    if (m_tab == PeerTabIndex::ab) {
        FFI* root = globalFFI(m_instance);
        if (!root) {
            co_return;
        }
        // In the address book the book comes first. If it refuses the alias, the core's copy is
        // left alone, so the two do not drift apart. This branch shows no "Successful" toast and
        // reloads nothing.
        const bool changed = co_await root->abModel.changeAlias(id, newName);
        if (!succeeded(changed, "Rename")) {
            co_return;
        }
        auto stored = co_await callCore(m_instance, [&](auto& core) { return core.mainSetPeerAlias(id, newName); });
        succeeded(stored, "Rename");
        co_return;
    }
    auto stored = co_await callCore(m_instance, [&](auto& core) { return core.mainSetPeerAlias(id, newName); });
    if (!succeeded(stored, "Rename")) {
        co_return;
    }
    showToast(m_instance, translate(m_instance, "Successful"));
    // Runs after the write, so the reloaded list already has the new name. Its result is not
    // needed, as the toast has been shown.
    co_await update();
}

std::shared_ptr<MenuEntryBase> BasePeerCard::unrememberPasswordAction()
{
    auto self = shared_from_this();
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "Forget Password"), {}),
        [self] { self->start(self->forgetPassword(), "peer card forget password"); }, closing());
}

Task<void> BasePeerCard::forgetPassword()
{
    auto self = shared_from_this();
    FFI* root = globalFFI(m_instance);
    if (!root) {
        co_return;
    }
    const std::string id = m_peer->id;
    // The hash in the personal book is cleared first, but a false result does not stop the core
    // from forgetting its own password.
    const bool bookChanged = co_await root->abModel.changePersonalHashPassword(id, "");
    auto forgotten = co_await callCore(m_instance, [&](auto& core) { return core.mainForgetPassword(id); });
    if (!succeeded(forgotten, "Forget Password")) {
        co_return;
    }
    // The outcome shown is the book's: changed gives "Successful", unchanged on the address book
    // tab gives a red "Failed", and unchanged elsewhere stays silent, although the core has
    // forgotten the password in all three cases.
    if (bookChanged) {
        showToast(m_instance, translate(m_instance, "Successful"));
    } else if (m_tab == PeerTabIndex::ab) {
        showToast(m_instance, translate(m_instance, "Failed"), kToastAlignment, QColor(Qt::red));
    }
}

// `entries` is a reference used after an await, so the caller's list has to live until this task
// ends. On a failed read nothing is added.
Task<bool> BasePeerCard::addFavEntry(MenuEntries& entries)
{
    auto favs = co_await callCore(m_instance, [](auto& core) { return core.mainGetFav(); });
    if (!succeeded(favs, "Favorites")) {
        co_return false;
    }
    const bool isFav = std::find(favs->begin(), favs->end(), m_peer->id) != favs->end();
    entries.push_back(isFav ? rmFavAction() : addFavAction());
    co_return true;
}

// The hollow star marks a peer that is not yet a favourite; rmFavAction() shows the filled one.
std::shared_ptr<MenuEntryBase> BasePeerCard::addFavAction()
{
    auto self = shared_from_this();
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "Add to Favorites"),
                     [](const QColor& color) { return new StarIcon(false, color); }),
        [self] { self->start(self->addFavorite(), "peer card add favorite"); }, closing());
}

Task<void> BasePeerCard::addFavorite()
{
    auto self = shared_from_this();
    // Read again at the click, because the list may have changed since the menu was built.
    auto favs = co_await callCore(m_instance, [](auto& core) { return core.mainGetFav(); });
    if (!succeeded(favs, "Add to Favorites")) {
        co_return;
    }
    // The core stores the list as a whole, so the id is appended to the full copy: [111] plus
    // 555000117 is stored as [111, 555000117]. An id already present skips the write and still
    // gets the toast.
    if (std::find(favs->begin(), favs->end(), m_peer->id) == favs->end()) {
        std::vector<std::string> list = *favs;
        list.push_back(m_peer->id);
        auto stored = co_await callCore(m_instance, [&](auto& core) { return core.mainStoreFav(list); });
        if (!succeeded(stored, "Add to Favorites")) {
            co_return;
        }
    }
    showToast(m_instance, translate(m_instance, "Successful"));
}

std::shared_ptr<MenuEntryBase> BasePeerCard::rmFavAction()
{
    auto self = shared_from_this();
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "Remove from Favorites"),
                     [](const QColor& color) { return new StarIcon(true, color); }),
        [self] { self->start(self->removeFavorite(), "peer card remove favorite"); }, closing());
}

Task<void> BasePeerCard::removeFavorite()
{
    auto self = shared_from_this();
    auto favs = co_await callCore(m_instance, [](auto& core) { return core.mainGetFav(); });
    if (!succeeded(favs, "Remove from Favorites")) {
        co_return;
    }
    std::vector<std::string> list = *favs;
    // std::erase returns how many ids it removed. With 0 there is nothing to store or reload, and
    // only the toast follows.
    if (std::erase(list, m_peer->id) > 0) {
        auto stored = co_await callCore(m_instance, [&](auto& core) { return core.mainStoreFav(list); });
        if (!succeeded(stored, "Remove from Favorites")) {
            co_return;
        }
        // The reload comes after the store, so it sees the shortened list. If it fails, the toast
        // is withheld.
        const bool reloaded = co_await favoritesReload();
        if (!reloaded) {
            co_return;
        }
    }
    showToast(m_instance, translate(m_instance, "Successful"));
}

std::shared_ptr<MenuEntryBase> BasePeerCard::addToAb()
{
    UiInstance& instance = m_instance;
    auto peer = m_peer;
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(translate(m_instance, "Add to address book"), {}),
        [&instance, peer] {
            // The dialog gets a copy made at the click, not the peer object the card shares. The
            // card itself is not captured.
            std::vector<Peer> peers{*Peer::copy(*peer)};
            instance.spawn(addPeersToAbDialog(instance, std::move(peers)), "peer card add to address book");
        },
        closing());
}

std::shared_ptr<MenuEntryBase> BasePeerCard::removeAction()
{
    auto self = shared_from_this();
    return std::make_shared<MenuEntryButton>(
        labelAndIcon(
            translate(m_instance, "Delete"),
            [](const QColor& color) { return IconGlyph::label(icons::kDelete, 16, color); }, QColor(kDeleteRed)),
        [self] {
            // The question names the alias, or without one the id in groups: 555000119 is shown as
            // "555 000 119".
            const std::string shown = self->m_peer->alias.empty()
                                          ? formatID(QString::fromStdString(self->m_peer->id)).toStdString()
                                          : self->m_peer->alias;
            const QString title = QString::fromStdString(translate(self->m_instance, "Delete") + " \"" + shown + "\"?");
            deleteConfirmDialog(
                self->m_instance, [self] { return self->remove(); }, title);
        },
        closing());
}

// What gets deleted depends on the tab the card was made for. The recent, favourite and discovered
// branches change the core's data and then reload their list, in that order, and a failure in
// either step returns before the toast.
Task<void> BasePeerCard::remove()
{
    auto self = shared_from_this();
    const std::string id = m_peer->id;
    switch (m_tab) {
    case PeerTabIndex::recent: {
        auto removed = co_await callCore(m_instance, [&](auto& core) { return core.mainRemovePeer(id); });
        if (!succeeded(removed, "Delete")) {
            co_return;
        }
        auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadRecentPeers(); });
        if (!succeeded(loaded, "Delete")) {
            co_return;
        }
        break;
    }
    // Only the favourites list changes here; the peer itself is not removed. If the id is no
    // longer in the list, store and reload are skipped and the toast still appears.
    case PeerTabIndex::fav: {
        auto favs = co_await callCore(m_instance, [](auto& core) { return core.mainGetFav(); });
        if (!succeeded(favs, "Delete")) {
            co_return;
        }
        std::vector<std::string> list = *favs;
        if (std::erase(list, id) > 0) {
            auto stored = co_await callCore(m_instance, [&](auto& core) { return core.mainStoreFav(list); });
            if (!succeeded(stored, "Delete")) {
                co_return;
            }
            auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadFavPeers(); });
            if (!succeeded(loaded, "Delete")) {
                co_return;
            }
        }
        break;
    }
    case PeerTabIndex::lan: {
        auto removed = co_await callCore(m_instance, [&](auto& core) { return core.mainRemoveDiscovered(id); });
        if (!succeeded(removed, "Delete")) {
            co_return;
        }
        auto loaded = co_await callCore(m_instance, [](auto& core) { return core.mainLoadLanPeers(); });
        if (!succeeded(loaded, "Delete")) {
            co_return;
        }
        break;
    }
    // The book model does the deleting, and this branch returns without the common toast.
    case PeerTabIndex::ab: {
        FFI* root = globalFFI(m_instance);
        if (root) {
            std::vector<std::string> ids{id};
            const bool deleted = co_await root->abModel.deletePeers(std::move(ids));
            succeeded(deleted, "Delete");
        }
        co_return;
    }
    case PeerTabIndex::group:
        break;
    }
    showToast(m_instance, translate(m_instance, "Successful"));
}

void BasePeerCard::addConnectEntries(MenuEntries& entries)
{
    entries.push_back(connectAction());
    entries.push_back(transferFileAction());
    entries.push_back(viewCameraAction());
    entries.push_back(terminalAction());
    // The platform is compared exactly. An empty or unknown one gets tunneling but no
    // administrator terminal, so Windows has seven connect entries, Android five and the others
    // six.
    if (m_peer->platform == "Windows") {
        entries.push_back(terminalRunAsAdminAction());
    }
    if (m_peer->platform != "Android") {
        entries.push_back(tcpTunnelingAction());
    }
    entries.push_back(forceAlwaysRelayAction());
}

} // namespace ui
