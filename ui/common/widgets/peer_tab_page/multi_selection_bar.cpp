/*
 * Decides which bulk actions suit the current tab and account, and carries them out on the
 * selected peers. The left group's buttons start a coroutine or open a dialog; a coroutine
 * snapshots the selection, awaits the core or the address-book model step by step and, on success,
 * ends in finish(), which turns multi-selection off. These actions find the models through the
 * window-wide root and do nothing without one, while Select All and Close use the model given to
 * the constructor. The bar keeps no copy of the selection: rebuild() reads the models afresh.
 */
#include "multi_selection_bar.h"

#include <address_book_dialogs.h>
#include <common_dialogs.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>
#include <user_model.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kLogTarget = "peer_tab_page";
constexpr QRgb kDeleteRed = 0xFFFF0000;

// Turns a core result into a go or stop answer for the coroutines, logging the error on the way.
// `step` is only a label for the log and is not translated.
template <class T>
bool ok(const CoreResult<T>& result, const char* step)
{
    if (!result) {
        log::warn(kLogTarget, std::string(step) + " failed: " + result.error().message);
    }
    return bool(result);
}

// Copies the ids out in selection order, so that a coroutine can go on using them after a
// suspension even if the selection has changed meanwhile.
std::vector<std::string> selectedIds(const PeerTabModel& model)
{
    std::vector<std::string> ids;
    for (const auto& peer : model.selectedPeers()) {
        ids.push_back(peer->id);
    }
    return ids;
}

// Common end of a successful action. The root is looked up again rather than passed in, because
// the callers may have been suspended since they fetched it.
void finish(UiInstance& instance, bool toast)
{
    if (FFI* root = globalFFI(instance)) {
        root->peerTabModel.setMultiSelectionMode(false);
    }
    if (toast) {
        showToast(instance, translate(instance, "Successful"));
    }
}

} // namespace

MultiSelectionEntries multiSelectionEntries(int tab, const std::string& userName,
                                            const std::vector<std::string>& writableBooks,
                                            const std::string& currentBook, bool currentBookHasTags)
{
    const bool signedIn = !userName.empty();
    // The current book is ruled out only on the address-book tab, where the selected peers already
    // come from it. With "Team" as the sole writable book and the current one, this is false on
    // that tab and true on the group tab.
    const bool otherWritable = std::any_of(writableBooks.begin(), writableBooks.end(), [&](const std::string& name) {
        return tab != int(PeerTabIndex::ab) || name != currentBook;
    });
    MultiSelectionEntries entries;
    entries.remove = tab != int(PeerTabIndex::group);
    entries.addToFavorites = tab == int(PeerTabIndex::recent);
    entries.addToAddressBook = signedIn && otherWritable;
    entries.editTag = signedIn && tab == int(PeerTabIndex::ab) && currentBookHasTags;
    return entries;
}

Task<void> deleteSelectedPeers(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    // Tab and ids are read once, before the first co_await, so switching tabs while a core call is
    // pending cannot send the ids down another branch.
    const int tab = root->peerTabModel.currentTab();
    const std::vector<std::string> ids = selectedIds(root->peerTabModel);
    switch (PeerTabIndex(tab)) {
    case PeerTabIndex::recent: {
        // One call at a time, in order. If the second of three fails, the first stays removed, the
        // third is not tried, the list is not reloaded and multi-selection stays on.
        for (const auto& id : ids) {
            auto removed = co_await callCore(instance, [&](auto& core) { return core.mainRemovePeer(id); });
            if (!ok(removed, "Delete")) {
                co_return;
            }
        }
        auto loaded = co_await callCore(instance, [](auto& core) { return core.mainLoadRecentPeers(); });
        if (!ok(loaded, "Delete")) {
            co_return;
        }
        break;
    }
    case PeerTabIndex::fav: {
        auto favs = co_await callCore(instance, [](auto& core) { return core.mainGetFav(); });
        if (!ok(favs, "Delete")) {
            co_return;
        }
        // Favorites are stored as a whole list, so deleting means reading it, dropping the
        // selected ids and writing back the rest: [111, 222, 333] with 111 and 222 selected stores
        // [333]. Ids that are selected but not in the list have no effect.
        std::vector<std::string> rest = *favs;
        std::erase_if(rest, [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
        auto stored = co_await callCore(instance, [&](auto& core) { return core.mainStoreFav(rest); });
        if (!ok(stored, "Delete")) {
            co_return;
        }
        auto loaded = co_await callCore(instance, [](auto& core) { return core.mainLoadFavPeers(); });
        if (!ok(loaded, "Delete")) {
            co_return;
        }
        break;
    }
    case PeerTabIndex::lan: {
        for (const auto& id : ids) {
            auto removed = co_await callCore(instance, [&](auto& core) { return core.mainRemoveDiscovered(id); });
            if (!ok(removed, "Delete")) {
                co_return;
            }
        }
        auto loaded = co_await callCore(instance, [](auto& core) { return core.mainLoadLanPeers(); });
        if (!ok(loaded, "Delete")) {
            co_return;
        }
        break;
    }
    case PeerTabIndex::ab: {
        std::vector<std::string> deleting = ids;
        const bool deleted = co_await root->abModel.deletePeers(std::move(deleting));
        if (!deleted) {
            log::warn(kLogTarget, "Delete failed");
            co_return;
        }
        // Leaves multi-selection without the toast and returns here, so as not to reach the
        // toasting finish() at the end.
        finish(instance, false);
        co_return;
    }
    // The bar hides Delete on this tab; if called anyway, nothing is removed and multi-selection
    // stays on.
    case PeerTabIndex::group:
        co_return;
    }
    // The recent, favorites and discovered branches break out to here once their list has been
    // reloaded.
    finish(instance, true);
}

Task<void> addSelectedToFavorites(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    const std::vector<std::string> ids = selectedIds(root->peerTabModel);
    auto favs = co_await callCore(instance, [](auto& core) { return core.mainGetFav(); });
    if (!ok(favs, "Add to Favorites")) {
        co_return;
    }
    std::vector<std::string> list = *favs;
    // Keeps the stored order and appends what is missing in selection order. With [222] stored and
    // 333, 222, 111 selected, the result is [222, 333, 111]. Searching the growing list also keeps
    // an id from being added twice.
    for (const auto& id : ids) {
        if (std::find(list.begin(), list.end(), id) == list.end()) {
            list.push_back(id);
        }
    }
    auto stored = co_await callCore(instance, [&](auto& core) { return core.mainStoreFav(list); });
    if (!ok(stored, "Add to Favorites")) {
        co_return;
    }
    finish(instance, true);
}

void addSelectedToAddressBook(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    // The dialog gets Peer values of its own instead of the model's shared objects, so it can work
    // on them after finish() below has ended multi-selection.
    std::vector<Peer> copies;
    for (const auto& peer : root->peerTabModel.selectedPeers()) {
        copies.push_back(*Peer::copy(*peer));
    }
    instance.spawn(addPeersToAbDialog(instance, std::move(copies)), "add selected peers to address book");
    finish(instance, false);
}

Task<void> changeSelectedTags(UiInstance& instance, std::vector<std::string> tags)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    std::vector<std::string> ids = selectedIds(root->peerTabModel);
    const bool changed = co_await root->abModel.changeTagForPeers(std::move(ids), std::move(tags));
    // On false the selection and the mode stay as they were, so the user can try again.
    if (!changed) {
        log::warn(kLogTarget, "Edit Tag failed");
        co_return;
    }
    finish(instance, true);
}

// Builds all six buttons once; later changes only show, hide or relabel them. The four peer
// actions sit in m_left, so hiding that one widget hides the whole group. The icon colour is taken
// from the theme here and is not refreshed afterwards. The instance and the model are held by
// reference and must outlive the bar.
MultiSelectionBar::MultiSelectionBar(UiInstance& instance, PeerTabModel& model, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_model(model)
{
    setObjectName("multiSelectionBar");
    const QColor color = MyTheme::current(instance).scheme.onSurfaceVariant;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_left = new QWidget(this);
    auto* left = new QHBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    UiInstance* ui = &instance;
    m_delete = action(QStringLiteral(":/assets/delete.svg"), QColor::fromRgba(kDeleteRed), "Delete", [ui] {
        // The inner lambda takes the pointer by value because the dialog may run it after this
        // click handler has returned.
        deleteConfirmDialog(
            *ui, [ui] { return deleteSelectedPeers(*ui); }, QString::fromStdString(translate(*ui, "Delete")));
    });
    m_favorites = action(QStringLiteral(":/assets/star.svg"), color, "Add to Favorites",
                         [ui] { ui->spawn(addSelectedToFavorites(*ui), "add selected peers to favorites"); });
    m_addressBook = action(QStringLiteral(":/assets/address-book.svg"), color, "Add to address book",
                           [ui] { addSelectedToAddressBook(*ui); });
    m_editTag = action(QStringLiteral(":/assets/tag.svg"), color, "Edit Tag", [ui] {
        editAbTagDialog(*ui, {},
                        [ui](std::vector<std::string> tags) { return changeSelectedTags(*ui, std::move(tags)); });
    });
    for (auto* button : {m_delete, m_favorites, m_addressBook, m_editTag}) {
        left->addWidget(button);
    }
    row->addWidget(m_left);
    row->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName("multiSelectionCount");
    m_count->setTextFormat(Qt::PlainText);
    row->addWidget(m_count);
    m_selectAll =
        action(QStringLiteral(":/assets/select-all.svg"), color, "Select All", [this] { m_model.selectAll(); });
    m_close =
        action(QStringLiteral(":/assets/close.svg"), color, "Close", [this] { m_model.setMultiSelectionMode(false); });
    row->addWidget(m_selectAll);
    row->addWidget(m_close);
    m_delete->setObjectName("multiDelete");
    m_favorites->setObjectName("multiAddToFavorites");
    m_addressBook->setObjectName("multiAddToAddressBook");
    m_editTag->setObjectName("multiEditTag");
    m_selectAll->setObjectName("multiSelectAll");
    m_close->setObjectName("multiClose");
    // Has to come last, since rebuild() uses the buttons, the group and the count label created
    // above.
    rebuild();
}

HoverAction* MultiSelectionBar::action(const QString& icon, const QColor& color, const char* tooltip,
                                       std::function<void()> onTap)
{
    auto* button = new HoverAction(icon, color, 18, QString::fromStdString(translate(m_instance, tooltip)),
                                   std::move(onTap), this);
    // Keeps the untranslated text with the button, so that retranslate() can look it up again in a
    // new language.
    button->setProperty("tooltipKey", tooltip);
    return button;
}

// The tab comes from the bar's own model, the account and the books from the root. Without a root
// no entry is offered.
MultiSelectionEntries MultiSelectionBar::shownEntries() const
{
    FFI* root = globalFFI(m_instance);
    if (!root) {
        return {};
    }
    const AbModel& ab = root->abModel;
    return multiSelectionEntries(m_model.currentTab(), root->userModel.userName.get(), ab.addressBooksCanWrite(),
                                 ab.currentName.get(), !ab.currentAbTags().get().empty());
}

// Nothing in this class subscribes to the model or the account, so whoever changes them must call
// this for the bar to follow.
void MultiSelectionBar::rebuild()
{
    const std::size_t selected = m_model.selectedPeers().size();
    const MultiSelectionEntries entries = shownEntries();
    // The flags set on the buttons below are kept while the group is hidden and take effect when
    // it is shown again.
    m_left->setVisible(selected > 0);
    m_delete->setVisible(entries.remove);
    m_favorites->setVisible(entries.addToFavorites);
    m_addressBook->setVisible(entries.addToAddressBook);
    m_editTag->setVisible(entries.editTag);
    m_count->setText(QString::number(selected) + " " + QString::fromStdString(translate(m_instance, "Selected")));
    // Also hidden on an empty tab, where 0 < 0 is false.
    m_selectAll->setVisible(selected < m_model.currentTabCachedPeers().size());
}

// Tooltips are set again from their stored keys; the count label has no key and gets its
// translated word through rebuild().
void MultiSelectionBar::retranslate()
{
    for (auto* button : {m_delete, m_favorites, m_addressBook, m_editTag, m_selectAll, m_close}) {
        button->setToolTip(
            QString::fromStdString(translate(m_instance, button->property("tooltipKey").toString().toStdString())));
    }
    rebuild();
}

void MultiSelectionBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
