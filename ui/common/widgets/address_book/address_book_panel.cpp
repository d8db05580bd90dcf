/*
 * Builds the address-book tab once, then refreshes it from the models. The constructor lays out
 * the fixed parts and connects the observables to `scheduleRebuild()`; `rebuildSignedIn()` then
 * renews the banners, book selector, chips and permission row, deleting the old widgets and
 * building new ones. Which book is current can change, so its own observables are connected apart
 * from the model's, by `followCurrentBook()`. Chip and banner callbacks go the other way: they
 * look the model up again when run and change it, and they touch no widget of the panel.
 */
#include "address_book_panel.h"

#include "ab_book_selector.h"
#include "ab_tag_menu.h"
#include "address_book_peers_view.h"
#include "address_book_rules.h"

#include <account_notices.h>
#include <address_book_tag.h>
#include <ffi.h>
#include <flow_layout.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <translate_options.h>
#include <user_model.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Dereferences the global state unchecked, so that state must exist before a panel is constructed.
// The callbacks below, which run later, test it for null instead.
AbModel& modelOf(UiInstance& instance)
{
    return globalFFI(instance)->abModel;
}

QString tagsTitle(UiInstance& instance)
{
    return QString::fromStdString(translate(instance, "Tags"));
}

char32_t permissionGlyph(const std::string& icon)
{
    if (icon == "cloud_off") {
        return icons::kCloudOff;
    }
    if (icon == "visibility") {
        return icons::kVisibility;
    }
    if (icon == "edit") {
        return icons::kEdit;
    }
    if (icon == "security") {
        return icons::kSecurity;
    }
    // Any other name gets the person glyph, among them "person" itself, the owner's icon.
    return icons::kPerson;
}

} // namespace

Rx<bool>& hideAbTagsPanel(UiInstance& instance)
{
    // Made on the first call and shared by later ones. It starts as false, so the side panel is
    // shown at first.
    return instance.registry().permanent<Rx<bool>>("hideAbTagsPanel", [] { return std::make_shared<Rx<bool>>(false); });
}

std::vector<AddressBookTag*> buildAbTagChips(UiInstance& instance, AbModel& model, QWidget& into)
{
    // The layout belongs to `into`, and adding a chip makes `into` its parent. The returned
    // pointers therefore own nothing and dangle once `into` is deleted.
    auto* flow = new FlowLayout(0, &into);
    std::vector<AddressBookTag*> chips;
    // Read once for the whole build: if the right to write changes, the chips have to be built
    // again to gain or lose their menus.
    const bool writable = model.current().canWrite();
    for (const std::string& name : abTagNames(model.currentAbTags().get(), model.sortTags.get())) {
        // The name is captured by value because the list it comes from is gone after the loop. The
        // selection is looked up at the tap, so it is that of the book current then.
        auto* chip = new AddressBookTag(instance, name, model.selectedTags(), [&instance, name] {
            FFI* root = globalFFI(instance);
            if (!root) {
                return;
            }
            auto& selected = root->abModel.selectedTags();
            // `remove` reports whether the name was there; if not, the tap selects it. Tapping
            // "home", "work" and "home" again gives {home}, {home, work} and {work}.
            if (!selected.remove(name)) {
                selected.append(name);
            }
        });
        if (writable) {
            chip->setMenuHandler([&instance, chip, name](QPoint at) {
                showAbMenu(instance, *chip, abTagChipEntries(instance, name), QRect(at, QSize(0, 0)));
            });
        }
        flow->addWidget(chip);
        chips.push_back(chip);
    }
    return chips;
}

AddressBook::AddressBook(UiInstance& instance, QMargins menuPadding, QWidget* parent)
    : AccountPanel(instance, modelOf(instance).userModel(), "abLogin", parent)
    , m_model(modelOf(instance))
    , m_menuPadding(menuPadding)
{
    setObjectName("addressBook");
    // The anchor until the tag menu's button is first pressed with the mouse; without a window it
    // stays an empty rectangle.
    if (QWidget* window = instance.window()) {
        m_menuAnchor = window->rect();
    }

    m_main = new QWidget;
    auto* column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new QProgressBar;
    m_progress->setObjectName("abProgress");
    // An empty range makes Qt draw a busy indicator, as the share already loaded isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);
    // A column of its own keeps the banners between the progress bar and the body, however often
    // they are replaced.
    m_bannerColumn = new QVBoxLayout;
    m_bannerColumn->setSpacing(0);
    column->addLayout(m_bannerColumn);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    m_side = new QWidget;
    m_side->setObjectName("abSidePanel");
    m_side->setFixedWidth(kSidePanelWidth);
    m_sideColumn = new QVBoxLayout(m_side);
    m_sideColumn->setContentsMargins(0, 0, 0, 0);
    m_sideColumn->setSpacing(0);
    m_sideColumn->addWidget(buildTagHeader());
    m_tagScroll = new QScrollArea;
    m_tagScroll->setObjectName("abTags");
    m_tagScroll->setWidgetResizable(true);
    m_tagScroll->setFrameShape(QFrame::NoFrame);
    m_tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideColumn->addWidget(m_tagScroll, 1);
    body->addWidget(m_side);

    m_peers = new AddressBookPeersView(instance, m_model);
    body->addWidget(m_peers, 1);
    addPage(m_main);

    const auto later = [this] { scheduleRebuild(); };
    // Another name or book list can make another object the current book. The connections move to
    // it before the rebuild, otherwise its later changes would go unseen.
    connect(&m_model.currentName, &RxBase::changed, this, [this] {
        followCurrentBook();
        scheduleRebuild();
    });
    connect(&m_model.addressbooks, &RxBase::changed, this, [this] {
        followCurrentBook();
        scheduleRebuild();
    });
    connect(&m_model.legacyMode, &RxBase::changed, this, later);
    connect(&m_model.listPullError, &RxBase::changed, this, later);
    connect(&m_model.sortTags, &RxBase::changed, this, later);
    connect(&hideAbTagsPanel(instance), &RxBase::changed, this, later);
    // Called here and not left to the base constructor, during which a virtual call can't yet
    // reach this class's `rebuildSignedIn()`.
    followCurrentBook();
    rebuild();
}

AddressBook::~AddressBook() = default;

void AddressBook::followCurrentBook()
{
    // Without this, a book left behind would still cause rebuilds, and each call for the same book
    // would add a second set of connections.
    for (auto& connection : m_bookConnections) {
        disconnect(connection);
    }
    m_bookConnections.clear();
    BaseAb& book = m_model.current();
    const auto later = [this] { scheduleRebuild(); };
    // The book's selected tags are not among these, so a tap on a chip doesn't rebuild the chips
    // through here.
    for (RxBase* value : std::initializer_list<RxBase*>{&book.abLoading, &book.peers, &book.tags, &book.tagColors,
                                                        &book.pullError, &book.pushError}) {
        m_bookConnections.push_back(connect(value, &RxBase::changed, this, later));
    }
}

void AddressBook::rebuildSignedIn()
{
    showPage(0);
    const bool loading = m_model.currentAbLoading().get();
    // Set before the banners are built, since they take `m_loading` as what they hide on. The
    // progress bar needs an empty book as well: one that reloads with tags in it shows no bar.
    m_loading.set(loading);
    m_progress->setVisible(loading && m_model.currentAbEmpty());
    rebuildBanners();
    m_side->setVisible(!hideAbTagsPanel(m_instance).get());
    rebuildSelector();
    rebuildTags();
    rebuildPermission();
}

void AddressBook::rebuildBanners()
{
    // The pointers are `QPointer`s: null on the first run, when deleting does nothing, and null
    // again once the banner is gone. Adding the pull banner first keeps it above the push banner.
    delete m_pullBanner;
    delete m_pushBanner;
    m_pullBanner = buildErrorBanner(
        m_instance,
        [&instance = m_instance] {
            if (FFI* root = globalFFI(instance)) {
                root->abModel.clearPullErrors();
            }
        },
        m_model.abPullError(), m_loading);
    m_pullBanner->setObjectName("abPullError");
    m_bannerColumn->addWidget(m_pullBanner);
    m_pushBanner = buildErrorBanner(
        m_instance,
        [&instance = m_instance] {
            if (FFI* root = globalFFI(instance)) {
                // Empties the push error of the book current at the click, whereas the pull banner
                // clears through the model's `clearPullErrors()`.
                root->abModel.currentAbPushError().set("");
            }
        },
        m_model.currentAbPushError(), m_loading);
    m_pushBanner->setObjectName("abPushError");
    m_bannerColumn->addWidget(m_pushBanner);
}

void AddressBook::rebuildSelector()
{
    // Deleting also nulls the `QPointer`, so after the early return below `bookSelector()` gives
    // null and not the old selector.
    delete m_selector;
    const auto names = m_model.addressBookNames();
    const bool known = std::find(names.begin(), names.end(), m_model.currentName.get()) != names.end();
    if (m_model.legacyMode.get() || !known) {
        return;
    }
    m_selector = new AbBookSelector(m_instance, m_model);
    // Index 0 puts it above the tag header, which is built once and stays in the column.
    m_sideColumn->insertWidget(0, m_selector);
}

void AddressBook::rebuildTags()
{
    auto* chips = new QWidget;
    chips->setObjectName("abTagChips");
    // `m_chips` is replaced before the old widget is deleted, so `tagChips()` doesn't keep
    // pointers to deleted chips.
    m_chips = buildAbTagChips(m_instance, m_model, *chips);
    // The old chips go with the widget the scroll area gives back.
    delete m_tagScroll->takeWidget();
    m_tagScroll->setWidget(chips);
}

void AddressBook::rebuildPermission()
{
    delete m_permission;
    m_permission = new QWidget;
    m_permission->setObjectName("abPermission");
    auto* row = new QHBoxLayout(m_permission);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(4);
    row->addStretch(1);
    const BaseAb& book = m_model.current();
    const AbProfile* profile = book.sharedProfile();
    const QColor colour = MyTheme::current(m_instance).scheme.onSurfaceVariant;
    // A book without a shared profile passes rule 0 and an empty owner.
    for (const auto& icon : abPermissionIcons(m_model.legacyMode.get(), book.isPersonal(), profile ? profile->rule : 0,
                                              profile ? profile->owner : std::string())) {
        auto* glyph = IconGlyph::label(permissionGlyph(icon.icon), 16, colour);
        glyph->setObjectName(QString::fromStdString("abPermission:" + icon.icon));
        // The owner's name comes from the server: escaped, never rendered as markup.
        glyph->setToolTip(QString::fromStdString(translate(m_instance, icon.label) + icon.suffix).toHtmlEscaped());
        // With -1 Qt derives the display time from the length of the text.
        glyph->setToolTipDuration(-1);
        row->addWidget(glyph);
    }
    // Appended anew each time, so the row ends up below the tag list again.
    m_sideColumn->addWidget(m_permission);
}

QWidget* AddressBook::buildTagHeader()
{
    auto* header = new QWidget;
    header->setObjectName("abTagHeader");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 4, 4);
    m_tagTitle = new QLabel(tagsTitle(m_instance));
    row->addWidget(m_tagTitle, 1);
    m_more = new QToolButton;
    m_more->setObjectName("abTagMenu");
    m_more->setAutoRaise(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFixedSize(24, 24);
    const auto& theme = MyTheme::current(m_instance);
    m_more->setText(IconGlyph::text(icons::kMoreVert));
    const auto glyphs = IconGlyph::font(16);
    // Without a glyph font the third placeholder becomes empty and the button keeps its normal
    // font.
    const QString family = glyphs ? QString(" font-family: \"%1\"; font-size: 16px;").arg(glyphs->family()) : QString();
    // The card's more-button with its fills swapped: a filled circle at rest.
    m_more->setStyleSheet(QString("QToolButton { border: none; border-radius: 12px; color: %1; background: %2;%3 }"
                                  " QToolButton:hover { background: transparent; }")
                              .arg(theme.scheme.onSurface.name(), theme.scheme.surfaceContainerHigh.name(), family));
    // `clicked` carries no position, so the press is watched to learn where the menu should open.
    m_more->installEventFilter(this);
    connect(m_more, &QToolButton::clicked, this, [this] { showTagMenu(); });
    row->addWidget(m_more);
    return header;
}

bool AddressBook::eventFilter(QObject* watched, QEvent* event)
{
    // The press comes before `clicked`, so the anchor is fresh when `showTagMenu()` reads it. A
    // click from the keyboard has no press and reuses the last anchor. The event is passed on, so
    // the button still reacts to it.
    if (watched == m_more && event->type() == QEvent::MouseButtonPress) {
        m_menuAnchor = QRect(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), QSize(0, 0));
    }
    return QWidget::eventFilter(watched, event);
}

void AddressBook::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The title is set by hand because the header is built once, in the constructor, and no
        // rebuild touches it.
        m_tagTitle->setText(tagsTitle(m_instance));
        scheduleRebuild();
    }
    AccountPanel::changeEvent(event);
}

void AddressBook::showTagMenu()
{
    showAbMenu(m_instance, *this, abTagHeaderEntries(m_instance), m_menuAnchor);
}

} // namespace ui
