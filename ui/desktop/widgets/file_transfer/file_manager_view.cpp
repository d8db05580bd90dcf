/*
 * Assembles one pane of the file manager: a title, a navigation row, a row of actions and the file
 * list. Buttons call the controller directly or start a coroutine in the pane's task set, and the
 * widgets are brought up to date by change signals from the directory, the options, the selection
 * and locationMode. That mode decides whether the location bar shows path crumbs or a text field
 * for a path or a search; handlers set it and refreshLocation turns it into widgets. The
 * constructor runs the build functions before the refresh functions, which use the widget pointers
 * stored by the former.
 */
#include "file_manager_view.h"

#include "file_transfer_dialog_views.h"
#include "pane_icons.h"

#include <busy_indicator.h>
#include <hover_icon_button.h>
#include <icon_set.h>
#include <menu_entries.h>
#include <popup_menu.h>
#include <scheduled_animation.h>
#include <shared_assets.h>
#include <tab_strip.h>
#include <theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::pane";
constexpr std::int64_t kCrumbScrollWaitMs = 200;
constexpr std::int64_t kCrumbScrollMs = 200;

QString tx(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

const WindowTheme& theme(UiInstance& instance)
{
    return MyTheme::current(instance);
}

// Fast at first, then slowly easing into the end.
QEasingCurve fastLinearToSlowEaseIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Both control points lie at full height, so most of the way is covered early. Halfway along
    // the curve's parameter, x is about 0.21 and y is 0.875: a fifth of the time has moved the
    // value by seven eighths.
    curve.addCubicBezierSegment(QPointF(0.18, 1.0), QPointF(0.04, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// A row of the computer icon and "This PC".
QWidget* buildWindowsThisPC(UiInstance& instance, QWidget* parent = nullptr)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel;
    icon->setPixmap(glyphPixmap(icons::kComputer, theme(instance).scheme.onSurfaceVariant, 16));
    row->addWidget(icon);
    row->addWidget(new QLabel(tx(instance, "This PC")));
    // Mouse events pass through to the menu item that holds this row, which has to receive the
    // tap.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

// A coroutine although it has nothing to wait for, because the menu switch is given its getter in
// this form.
Task<bool> showsHidden(FileController& controller)
{
    co_return controller.options.get().showHidden;
}

Task<void> setShowHidden(FileController& controller, bool value)
{
    // The controller is asked to toggle, so the comparison turns that into a set: a value already
    // in force changes nothing.
    if (controller.options.get().showHidden != value) {
        controller.toggleShowHidden();
    }
    co_return;
}

} // namespace

FileManagerView::FileManagerView(UiInstance& instance, FileController& controller, OverlayDialogManager& dialogs,
                                 Links links, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(controller)
    , m_dialogs(dialogs)
    , m_links(std::move(links))
{
    setObjectName(controller.isLocal ? "localPane" : "remotePane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addWidget(buildSideHeader());
    column->addWidget(buildNavigationRow());
    column->addWidget(buildActionRow());
    // m_links is passed without a move because the "More" and crumb menus use m_links.list later.
    m_list = new FileListView(instance, controller, searchText, m_links.list);
    column->addWidget(m_list, 1);

    // The crumbs are replaced before the scroll to their end is scheduled, so the scroll works on
    // the new strip.
    connect(&controller.directory, &RxBase::changed, this, [this] {
        rebuildCrumbs();
        refreshLocation();
        scrollCrumbsToEnd();
    });
    // isWindows decides how the path is split into crumbs, so a change of options rebuilds them
    // even when the folder stays the same.
    connect(&controller.options, &RxBase::changed, this, [this] { rebuildCrumbs(); });
    connect(&locationMode, &RxBase::changed, this, [this] { refreshLocation(); });
    connect(&controller.selectedItems().items, &RxBase::changed, this, [this] { refreshSelectionButtons(); });
    // Signals report later changes only, so the starting state is drawn once by hand.
    rebuildCrumbs();
    refreshLocation();
    refreshSelectionButtons();
}

FileManagerView::~FileManagerView()
{
    // Coroutines started here hold a raw pointer to the pane or references to its controller;
    // their set is closed before the members go.
    m_tasks.close();
}

// Shows a spinner in the platform box until the platform's name arrives, then puts the picture in
// its place.
QWidget* FileManagerView::buildSideHeader()
{
    m_sideHeader = new QWidget;
    m_sideHeader->setObjectName("sideHeader");
    auto* row = new QHBoxLayout(m_sideHeader);
    row->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget;
    box->setObjectName("platformBox");
    box->setFixedSize(32, 32);
    box->setStyleSheet(QStringLiteral("QWidget#platformBox { background: %1; border-radius: 6px; }")
                           .arg(theme(m_instance).scheme.primary.name()));
    auto* stack = new QVBoxLayout(box);
    // The margins leave 32 - 2 * 4 = 24 px, the size asked for the platform picture below.
    stack->setContentsMargins(4, 4, 4, 4);
    auto* spinner = new BusyIndicator(m_instance.scheduler());
    spinner->setObjectName("platformSpinner");
    stack->addWidget(spinner, 0, Qt::AlignCenter);
    row->addWidget(box);
    auto* side = new QLabel(tx(m_instance, m_controller.isLocal ? "Local Computer" : "Remote Computer"));
    side->setFont(theme(m_instance).text.titleMedium);
    row->addWidget(side);
    row->addStretch(1);
    // The link is optional; without it no task starts and the spinner stays.
    if (m_links.platform) {
        // The widgets are passed as parameters, which the coroutine keeps in its frame; captures
        // would be gone with the temporary lambda after the first wait.
        m_tasks.spawn(
            [](FileManagerView* self, QWidget* box, QVBoxLayout* stack, QWidget* spinner) -> Task<void> {
                const std::string platform = co_await self->m_links.platform();
                // An empty name means there is no picture to choose, so the spinner is left in
                // place.
                if (platform.empty()) {
                    co_return;
                }
                spinner->hide();
                // Hidden at once and deleted later from the event loop, so the picture has the box
                // to itself straight away.
                spinner->deleteLater();
                auto* image = getPlatformImage(QString::fromStdString(platform), 24, box);
                image->setObjectName("platformImage");
                stack->addWidget(image, 0, Qt::AlignCenter);
            }(this, box, stack, spinner),
            "ftPlatform");
    }
    return m_sideHeader;
}

namespace {

HoverIconButton* toolButton(UiInstance& instance, char32_t icon, const char* tooltip, std::function<void()> onPressed,
                            const char* name)
{
    const auto& t = theme(instance);
    HoverIconButton::Options options;
    options.onPressed = std::move(onPressed);
    options.color = t.scheme.surfaceContainerLowest;
    options.hoverColor = t.scheme.surfaceContainerHigh;
    options.icon = glyphIcon(icon, t.scheme.onSurfaceVariant, 18);
    options.iconSize = {18, 18};
    // A null tooltip gives a button without one; other text is a translation key.
    options.tooltip = tooltip ? tx(instance, tooltip) : QString();
    options.padding = {5, 5, 5, 5};
    auto* button = new HoverIconButton(instance, std::move(options));
    button->setObjectName(name);
    return button;
}

} // namespace

QWidget* FileManagerView::buildNavigationRow()
{
    auto* rowBox = new QWidget;
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // This names an object owned by the controller, so the button callbacks can keep the reference
    // after this function returns.
    auto& selection = m_controller.selectedItems();
    row->addWidget(toolButton(
        m_instance, icons::kArrowBack, "Back",
        [this, &selection] {
            // Cleared before moving because the selected entries belong to the folder being left.
            selection.clear();
            m_controller.goBack();
        },
        "back"));
    row->addWidget(toolButton(
        m_instance, icons::kArrowUpward, "Parent directory",
        [this, &selection] {
            selection.clear();
            // As with "Back", the selection has been emptied by the time the folder changes.
            m_controller.goToParentDirectory();
        },
        "parent"));

    m_locationBar = new QWidget;
    m_locationBar->setObjectName("locationBar");
    m_locationBar->setStyleSheet(QStringLiteral("QWidget#locationBar { background: %1; border-radius: 8px; }")
                                     .arg(theme(m_instance).scheme.surfaceContainerLowest.name()));
    m_locationBar->setFixedHeight(30);
    // A plain QWidget has no clicked signal; the filter turns a mouse release on the bar into
    // tapLocationBar.
    m_locationBar->installEventFilter(this);
    // refreshLocation picks pages by number, so the order of adding matters: the crumb row is page
    // 0 and the text field page 1.
    m_locationStack = new QStackedLayout(m_locationBar);

    m_crumbRow = new QWidget;
    auto* crumbLine = new QHBoxLayout(m_crumbRow);
    crumbLine->setContentsMargins(6, 0, 0, 0);
    crumbLine->setSpacing(0);
    m_crumbScroll = new QScrollArea;
    m_crumbScroll->setObjectName("crumbScroller");
    m_crumbScroll->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but keeps its range and value, which the wheel handler and the scroll
    // animation use to move the crumbs.
    m_crumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip grows to the viewport's width when its crumbs are shorter; its trailing stretch
    // takes up the rest.
    m_crumbScroll->setWidgetResizable(true);
    m_crumbScroll->setStyleSheet("background: transparent;");
    // The viewport lies over the location bar, so wheel turns and clicks on it are caught
    // separately.
    m_crumbScroll->viewport()->installEventFilter(this);
    crumbLine->addWidget(m_crumbScroll, 1);
    auto* drop = new ActionIcon(
        m_instance, icons::kArrowDropDown, [this] { pressCrumbDropDown(); }, 18, 24);
    drop->setObjectName("crumbDropDown");
    m_dropDown = drop;
    crumbLine->addWidget(drop);
    m_locationStack->addWidget(m_crumbRow);

    auto* fieldRow = new QWidget;
    auto* fieldLine = new QHBoxLayout(fieldRow);
    fieldLine->setContentsMargins(6, 0, 6, 0);
    auto* fieldIcon = new QLabel;
    m_fieldIcon = fieldIcon;
    fieldLine->addWidget(fieldIcon);
    m_field = new QLineEdit;
    m_field->setObjectName("locationField");
    m_field->setFrame(false);
    m_field->setStyleSheet("background: transparent;");
    m_field->installEventFilter(this);
    // textEdited reports typing only, not setText, so refreshLocation can fill the field without
    // starting a search or clearing the selection. In path mode typing has no effect until Return.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (locationMode.get() == LocationStatus::fileSearchBar) {
            onSearchText(text.toStdString());
        }
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { open(m_field->text().toStdString()); });
    fieldLine->addWidget(m_field, 1);
    m_locationStack->addWidget(fieldRow);
    row->addWidget(m_locationBar, 1);

    auto* search = new QToolButton;
    search->setObjectName("searchButton");
    search->setAutoRaise(true);
    connect(search, &QToolButton::clicked, this, [this] { pressSearchButton(); });
    m_searchButton = search;
    row->addWidget(search);
    row->addWidget(toolButton(
        m_instance, icons::kRefresh, "Refresh File",
        [this] {
            // The controller goes in as a parameter, so the coroutine does not depend on the
            // closure once it is suspended.
            m_tasks.spawn([](FileController& c) -> Task<void> { co_await c.refresh(); }(m_controller), "ftRefresh");
        },
        "refresh"));
    return rowBox;
}

QWidget* FileManagerView::buildActionRow()
{
    m_actionRow = new QWidget;
    m_actionRow->setObjectName("actionRow");
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto& selection = m_controller.selectedItems();
    // Two of these are fetched by index below, 2 for "Delete" and 3 for "More"; a tool inserted
    // before them shifts both.
    std::vector<QWidget*> tools = {
        toolButton(
            m_instance, icons::kHome, "Home", [this] { m_controller.goToHomeDirectory(); }, "home"),
        toolButton(
            m_instance, icons::kCreateNewFolder, "Create Folder", [this] { showCreateFolder(); }, "createFolder"),
        toolButton(
            m_instance, icons::kDelete, "Delete",
            [this, &selection] {
                m_tasks.spawn(
                    [](FileController& c, SelectedItems& s) -> Task<void> {
                        // The removal works from this same selection, so it is cleared after the
                        // wait and not before.
                        co_await c.removeAction(s);
                        s.clear();
                    }(m_controller, selection),
                    "ftDelete");
            },
            "delete"),
        toolButton(
            m_instance, icons::kMoreHoriz, "More", [this] { pressMore(m_morePressedAt); }, "more"),
    };
    m_delete = static_cast<QAbstractButton*>(tools[2]);
    // The menu opens where the press was, remembered before the button acts on it.
    tools[3]->installEventFilter(this);
    m_more = tools[3];

    m_transfer = new QPushButton;
    m_transfer->setObjectName("transfer");
    m_transfer->setText(m_controller.isLocal ? tx(m_instance, "Send") : tx(m_instance, "Receive"));
    m_transfer->setIcon(glyphIcon(m_controller.isLocal ? icons::kArrowForward : icons::kArrowBack, Qt::white, 16));
    // The layout direction decides the icon's side: the local pane shows "Send" with its arrow
    // behind the text, the remote pane shows its arrow before "Receive".
    m_transfer->setLayoutDirection(m_controller.isLocal ? Qt::RightToLeft : Qt::LeftToRight);
    m_transfer->setMinimumHeight(30);
    connect(m_transfer, &QPushButton::clicked, this, [this, &selection] {
        m_tasks.spawn(
            [](FileController& c, SelectedItems& s, DirectoryData other) -> Task<void> {
                // The call comes before the clear and the wait after it, so the selection empties
                // without staying marked for the length of the transfer. The other side's data is
                // asked for at the click and handed over by value.
                auto sending = c.sendFiles(s, std::move(other));
                s.clear();
                co_await std::move(sending);
            }(m_controller, selection, m_links.otherSide()),
            "ftSend");
    });

    // The two transfer buttons face each other across the tab.
    if (m_controller.isLocal) {
        for (QWidget* tool : tools) {
            row->addWidget(tool);
        }
        row->addStretch(1);
        row->addWidget(m_transfer);
    } else {
        row->addWidget(m_transfer);
        row->addStretch(1);
        for (QWidget* tool : tools) {
            row->addWidget(tool);
        }
    }
    return m_actionRow;
}

// Runs on each selection change. Enabled and faded are separate answers from transferButtonLook:
// the first controls clicks, the second only the colours.
void FileManagerView::refreshSelectionButtons()
{
    const auto& selection = m_controller.selectedItems();
    const auto look = transferButtonLook(selection);
    m_transfer->setEnabled(look.enabled);
    m_transfer->setProperty("faded", look.faded);
    const auto& t = theme(m_instance);
    QColor background = t.scheme.primary;
    QColor foreground = Qt::white;
    if (look.faded) {
        // Half alpha makes the colour's name start with #80. The style sheet below needs HexArgb
        // for that, since a plain name() drops the alpha.
        background.setAlphaF(0.5);
        foreground = t.brightness == Brightness::dark ? QColor(0x80, 0x80, 0x80) : QColor(0xE0, 0xE0, 0xE0);
    }
    m_transfer->setStyleSheet(QStringLiteral("QPushButton#transfer { background: %1; color: %2; border: none; "
                                             "border-radius: 8px; padding: 0 12px; }")
                                  .arg(background.name(QColor::HexArgb), foreground.name()));
    // A style sheet's text colour does not reach an icon, so the arrow is drawn again in the same
    // foreground.
    m_transfer->setIcon(glyphIcon(m_controller.isLocal ? icons::kArrowForward : icons::kArrowBack, foreground, 16));
    m_delete->setEnabled(deleteEnabled(selection));
}

// Gives the buttons in path order, because each is created as a direct child of the strip in that
// order; the chevrons are labels and are passed over. Before the first strip exists the result is
// empty.
std::vector<QAbstractButton*> FileManagerView::crumbs() const
{
    std::vector<QAbstractButton*> out;
    if (m_crumbStrip) {
        for (auto* button : m_crumbStrip->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            out.push_back(button);
        }
    }
    return out;
}

// Builds a whole new strip from the current path instead of editing the old one. Three items give
// three buttons with two chevrons between them.
void FileManagerView::rebuildCrumbs()
{
    const auto& options = m_controller.options.get();
    const auto items = breadCrumbItems(m_controller.directory.get()->path, options.isWindows);
    auto* strip = new QWidget;
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto* arrow = new QLabel;
            arrow->setPixmap(glyphPixmap(icons::kChevronRight, theme(m_instance).scheme.onSurfaceVariant, 16));
            line->addWidget(arrow);
        }
        auto* crumb = new QToolButton(strip);
        crumb->setAutoRaise(true);
        crumb->setCursor(Qt::PointingHandCursor);
        if (items[i].thisPC) {
            crumb->setIcon(glyphIcon(icons::kComputer, theme(m_instance).scheme.onSurfaceVariant, 16));
            crumb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            crumb->setText(tx(m_instance, "This PC"));
        } else {
            // Peer text: a tool button shows its text plainly.
            crumb->setText(QString::fromStdString(items[i].label));
        }
        // The path is copied into the callback, as `items` ends with this function while the
        // button lives on.
        connect(crumb, &QToolButton::clicked, this, [this, path = items[i].path] { open(path); });
        line->addWidget(crumb);
    }
    // Keeps short paths at the left edge when the strip is wider than its crumbs.
    line->addStretch(1);
    m_crumbStrip = strip;
    // QScrollArea deletes its previous widget here, so button pointers obtained earlier from
    // crumbs() are no longer valid.
    m_crumbScroll->setWidget(strip);
    // An empty path shows nothing, not even the drop-down.
    m_dropDown->setVisible(!items.empty());
}

// Draws the location bar and the search button for the current mode. It also runs on a folder
// change, so in path mode the field then takes the new folder's path in place of what was typed.
void FileManagerView::refreshLocation()
{
    const auto mode = locationMode.get();
    m_locationStack->setCurrentIndex(mode == LocationStatus::bread ? 0 : 1);
    const auto& t = theme(m_instance);
    if (mode != LocationStatus::bread) {
        const bool search = mode == LocationStatus::fileSearchBar;
        static_cast<QLabel*>(m_fieldIcon)
            ->setPixmap(glyphPixmap(search ? icons::kSearch : icons::kFolder, t.scheme.onSurfaceVariant, 16));
        m_field->setText(QString::fromStdString(search ? searchText.get() : m_controller.directory.get()->path));
        // Moves the cursor behind the text without selecting it, so typing continues the path or
        // search.
        m_field->end(false);
    }
    auto* button = static_cast<QToolButton*>(m_searchButton);
    // One button has three roles: it opens the search, is a disabled cross while a path is edited,
    // and clears the search while one is open.
    switch (mode) {
    case LocationStatus::bread:
        button->setIcon(glyphIcon(icons::kSearch, t.scheme.onSurfaceVariant, 18));
        button->setToolTip(tx(m_instance, "Search"));
        button->setEnabled(true);
        break;
    case LocationStatus::pathLocation:
        button->setIcon(glyphIcon(icons::kClose, t.scheme.outline, 18));
        button->setToolTip(QString());
        button->setEnabled(false);
        break;
    case LocationStatus::fileSearchBar:
        button->setIcon(glyphIcon(icons::kClose, t.scheme.onSurfaceVariant, 18));
        button->setToolTip(tx(m_instance, "Clear"));
        button->setEnabled(true);
        break;
    }
}

void FileManagerView::onSearchText(const std::string& text)
{
    // A new filter can hide selected entries, so the selection is emptied before the text is set;
    // setting it makes the file list reload.
    m_controller.selectedItems().clear();
    searchText.set(text);
}

// Switches from the crumbs to the path field, and from either field mode back to the crumbs.
void FileManagerView::tapLocationBar()
{
    locationMode.set(locationMode.get() == LocationStatus::bread ? LocationStatus::pathLocation
                                                                 : LocationStatus::bread);
    // The field takes the focus in the next turn, once it is shown.
    m_tasks.spawn(
        [](FileManagerView* self) -> Task<void> {
            co_await self->m_instance.delay(0);
            // The mode may have changed before this turn came, and the focus should not go to a
            // field that is no longer shown.
            if (self->locationMode.get() == LocationStatus::pathLocation) {
                self->m_field->setFocus();
            }
        }(this),
        "ftLocationFocus");
}

void FileManagerView::pressSearchButton()
{
    switch (locationMode.get()) {
    case LocationStatus::bread:
        // Setting the mode shows the field through refreshLocation; the focus follows one turn
        // later, as for the path field.
        locationMode.set(LocationStatus::fileSearchBar);
        m_tasks.spawn(
            [](FileManagerView* self) -> Task<void> {
                co_await self->m_instance.delay(0);
                self->m_field->setFocus();
            }(this),
            "ftSearchFocus");
        break;
    case LocationStatus::pathLocation:
        break;
    case LocationStatus::fileSearchBar:
        // The text is emptied before the crumbs return, so the full folder is listed again once
        // the field has gone.
        onSearchText("");
        locationMode.set(LocationStatus::bread);
        break;
    }
}

// The common way into a folder for the crumbs, the drop-down entries and the location field. The
// path is moved into the coroutine's frame, so the caller's string may go at once.
void FileManagerView::open(std::string path)
{
    m_tasks.spawn([](FileController& c, std::string p) -> Task<void> { co_await c.openDirectory(std::move(p)); }(
                                                           m_controller, std::move(path)),
                  "ftOpen");
}

// Waits briefly so that the new strip can be laid out, then glides to its right end, where the
// current folder's crumb is.
void FileManagerView::scrollCrumbsToEnd()
{
    m_crumbScrollWait = m_instance.scheduler().singleShot(kCrumbScrollWaitMs, [this] {
        if (!m_crumbScroll) {
            return;
        }
        auto* bar = m_crumbScroll->horizontalScrollBar();
        // The start is fixed once while the maximum is read at each step, so the end point follows
        // a late layout change. From 40 with a maximum of 240, a value of 0.875 gives 40 + 175 =
        // 215.
        const int from = bar->value();
        m_crumbAnimation =
            std::make_unique<ScheduledAnimation>(m_instance.scheduler(), kCrumbScrollMs, fastLinearToSlowEaseIn());
        m_crumbAnimation->onValue([bar, from](double t) { bar->setValue(from + int((bar->maximum() - from) * t)); });
        m_crumbAnimation->forward();
    });
}

void FileManagerView::showCreateFolder()
{
    const auto& options = m_controller.options.get();
    // The dialog gets the path shown at this moment, and the path it hands back goes to createDir.
    m_tasks.spawn(showCreateFolderDialog(m_instance, m_dialogs, m_controller.directory.get()->path, options.isWindows,
                                         [this](const std::string& path) { m_controller.createDir(path); }),
                  "ftCreateFolder");
}

void FileManagerView::pressMore(QPoint globalPos)
{
    auto& selection = m_controller.selectedItems();
    const auto accentStyle = QStringLiteral("color: %1;").arg(theme(m_instance).scheme.primary.name());
    PopupMenuItems items;
    // Captures the locals by reference, which holds because it is called only while this function
    // runs; each action itself is copied into its menu item.
    const auto entry = [&](const QString& text, std::function<void()> action, const char* name) {
        auto* label = new QLabel(text);
        label->setStyleSheet(accentStyle);
        auto item = std::make_unique<PopupMenuItem>(m_instance, label, PopupMenuItem::Options{.onTap = action});
        item->setObjectName(name);
        items.push_back(std::move(item));
    };
    // The two lambdas are not coroutines themselves: they return the task of a free function, so
    // no closure has to outlive the call. The controller is captured by reference and read when
    // the switch asks.
    auto showHidden = MenuEntrySwitch::create(
        m_instance, [&c = m_controller] { return showsHidden(c); },
        [&c = m_controller](bool value) { return setShowHidden(c, value); }, translate(m_instance, "Show Hidden Files"),
        MenuEntryOptions{.dismissOnClicked = true});
    for (auto& item : showHidden->build(m_instance, MenuConfig{})) {
        item->setObjectName("showHidden");
        items.push_back(std::move(item));
    }
    items.push_back(std::make_unique<PopupMenuDivider>(m_instance, 3));
    // Takes the folder's entries at the moment of the tap, and the whole folder at that, including
    // entries the search text hides.
    entry(
        tx(m_instance, "Select All"),
        [this, &selection] { selection.selectAll(m_controller.directory.get()->entries); }, "selectAll");
    entry(
        tx(m_instance, "Unselect All"), [&selection] { selection.clear(); }, "unselectAll");
    m_tasks.spawn(m_links.list.showMenu(std::move(items), globalPos), "ftMore");
}

// Builds the menu under the crumbs: the root first, then on Windows a divider and the drives.
// These are fetched before the menu opens, so it appears with its full list.
void FileManagerView::pressCrumbDropDown()
{
    m_tasks.spawn(
        [](FileManagerView* self) -> Task<void> {
            UiInstance& instance = self->m_instance;
            FileController& controller = self->m_controller;
            const bool isWindows = controller.options.get().isWindows;
            // Worked out before the wait: the lower left corner of the crumb row, in screen
            // coordinates.
            const QPoint at = self->m_crumbRow->mapToGlobal(QPoint(0, self->m_crumbRow->height()));
            PopupMenuItems items;
            const auto accentStyle = QStringLiteral("color: %1;").arg(theme(instance).scheme.primary.name());
            // Used again after the wait. Its references stay good because the locals they name are
            // kept in the coroutine's frame.
            const auto add = [&](QWidget* child, std::string path) {
                child->setStyleSheet(accentStyle);
                items.push_back(std::make_unique<PopupMenuItem>(
                    instance, child, PopupMenuItem::Options{.onTap = [self, path] { self->open(path); }}));
            };
            add(isWindows ? buildWindowsThisPC(instance) : new QLabel("/"), "/");
            items.push_back(std::make_unique<PopupMenuDivider>(instance, 3));
            if (isWindows) {
                std::string tag;
                // The loading notice is for the remote side only; a local fetch leaves the tag
                // empty, so there is nothing to dismiss below.
                if (!controller.isLocal) {
                    tag = self->m_dialogs.showLoading("Waiting");
                }
                auto drives = co_await self->m_controller.fileFetcher().fetchDirectory(
                    "/", controller.isLocal, controller.options.get().showHidden);
                // A failed fetch is logged and the menu still opens, with the root as its only
                // entry.
                if (drives) {
                    for (const auto& drive : (*drives)->entries) {
                        auto* label = new QLabel(QString::fromStdString(drive->name));
                        // QLabel would otherwise guess the format and could render a drive name as
                        // rich text.
                        label->setTextFormat(Qt::PlainText);
                        // The separator turns a drive name into a path to open, so a drive named
                        // C: opens C:\.
                        add(label, drive->name + "\\");
                    }
                    items.push_back(std::make_unique<PopupMenuDivider>(instance, 3));
                } else {
                    log::debug(kLog, "buildBread fetchDirectory err=" + drives.error().message);
                }
                // Runs after success and failure alike, and before the menu, so the notice never
                // stays up beside it.
                if (!tag.empty()) {
                    self->m_dialogs.dismissByTag(tag);
                }
            }
            co_await self->m_links.list.showMenu(std::move(items), at);
        }(this),
        "ftCrumbMenu");
}

bool FileManagerView::eventFilter(QObject* watched, QEvent* event)
{
    // Only remembers the position and does not consume the press, which the button still needs for
    // its click.
    if (watched == m_more && event->type() == QEvent::MouseButtonPress) {
        m_morePressedAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    }
    if (watched == m_locationBar && event->type() == QEvent::MouseButtonRelease) {
        tapLocationBar();
        return true;
    }
    if (m_crumbScroll && watched == m_crumbScroll->viewport()) {
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            auto* bar = m_crumbScroll->horizontalScrollBar();
            // A usual wheel notch reports 120, which moves the crumbs by 30 px; the scroll bar
            // itself keeps the value within its range.
            bar->setValue(bar->value() + wheel->angleDelta().y() / 4);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            tapLocationBar();
            // Consumed here, because the same release could otherwise travel up to the location
            // bar and toggle the mode a second time.
            return true;
        }
    }
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        log::debug(kLog, "focus changed on local");
        // Leaving the path field brings the crumbs back, while a search stays open so that the
        // filtered list can be used. The event is not consumed, so the field still handles its
        // loss of focus.
        if (locationMode.get() != LocationStatus::fileSearchBar) {
            locationMode.set(LocationStatus::bread);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::ft
