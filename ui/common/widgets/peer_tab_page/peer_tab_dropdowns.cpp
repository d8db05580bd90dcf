/*
 * Builds the two icon buttons whose popup menus change the layout and the sort order of the peer
 * cards. Both work alike: a tap-down records the point, the click calls openMenu(), menuItems()
 * builds fresh rows around the current value, and a row's callback leads to choose(), which sets
 * the shared value and then stores it. m_rows holds the rows of the last menu built as QPointers,
 * which turn null when a row is destroyed, so choose() also works with no menu open.
 */
#include "peer_tab_dropdowns.h"

#include "peer_tab_options.h"

#include <peer_card.h>
#include <peers_pane_state.h>
#include <theme.h>
#include <translate_options.h>

#include <QLabel>

#include <algorithm>

namespace ui {

namespace {

std::unique_ptr<QWidget> menuHeader(UiInstance& instance, const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSize(14);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    auto item = std::make_unique<PopupMenuItem>(instance, label);
    item->setEnabled(false);
    return item;
}

std::unique_ptr<QWidget> radioItem(UiInstance& instance, RadioRow* row)
{
    PopupMenuItem::Options options;
    options.height = PeerViewDropdown::kRowHeight;
    return std::make_unique<PopupMenuItem>(instance, row, std::move(options));
}

constexpr PeerUiType kTypes[] = {PeerUiType::grid, PeerUiType::tile, PeerUiType::list};

// The label is the tooltip's translation key and, untranslated, part of the row's object name, as
// in "peerViewRow:Big tiles". The return after the switch covers a number outside the enum.
const char* typeLabel(PeerUiType type)
{
    switch (type) {
    case PeerUiType::grid:
        return "Big tiles";
    case PeerUiType::tile:
        return "Small tiles";
    case PeerUiType::list:
        return "List";
    }
    return "List";
}

} // namespace

QString peerUiTypeIconPath(PeerUiType type)
{
    switch (type) {
    case PeerUiType::grid:
        return QStringLiteral(":/assets/grid.svg");
    case PeerUiType::tile:
        return QStringLiteral(":/assets/tile.svg");
    case PeerUiType::list:
        return QStringLiteral(":/assets/list.svg");
    }
    return QStringLiteral(":/assets/list.svg");
}

PeerViewDropdown::PeerViewDropdown(UiInstance& instance, QWidget* parent)
    : HoverAction(
          peerUiTypeIconPath(peerCardUiType(instance).get()), MyTheme::current(instance).scheme.onSurfaceVariant, 18,
          translatedText(instance, "Change view"), [this] { openMenu(); }, parent)
    , m_instance(instance)
{
    setObjectName("peerViewDropdown");
    setOnTapDown([this](QPoint at) { m_pressed = at; });
    // The icon follows the shared value whoever sets it, so choose() need not touch it.
    connect(&peerCardUiType(instance), &RxBase::changed, this, [this] {
        setIcon(peerUiTypeIconPath(peerCardUiType(m_instance).get()),
                MyTheme::current(m_instance).scheme.onSurfaceVariant);
    });
}

PopupMenuItems PeerViewDropdown::menuItems()
{
    const bool fixed = isOptionFixed(m_instance, "peer-card-ui-type");
    const QString current = QString::number(int(peerCardUiType(m_instance).get()));
    const QColor color = MyTheme::current(m_instance).scheme.onSurfaceVariant;
    PopupMenuItems items;
    items.push_back(menuHeader(m_instance, translatedText(m_instance, "Change view")));
    // Rows of an earlier menu are dropped, so choose() acts on the newest one.
    m_rows.clear();
    for (PeerUiType type : kTypes) {
        auto* icon = new QLabel;
        icon->setPixmap(tintedSvg(peerUiTypeIconPath(type), color, 18, 2.0));
        icon->setToolTip(translatedText(m_instance, typeLabel(type)));
        auto* row = getRadio(icon, QString::number(int(type)), current, [this, type, fixed](const QString&) {
            // A second guard besides the disabled row: a fixed option is neither set nor stored
            // even if this callback runs.
            if (!fixed) {
                choose(type, nullptr);
            }
        });
        row->setObjectName(QString("peerViewRow:") + typeLabel(type));
        row->setEnabled(!fixed);
        m_rows.emplace_back(row);
        items.push_back(radioItem(m_instance, row));
    }
    return items;
}

void PeerViewDropdown::openMenu()
{
    auto items = menuItems();
    // The lambda captures nothing and takes the task as a parameter, which is moved into the
    // coroutine's frame; captures would die with the temporary lambda. The menu's result is
    // dropped because the rows' callbacks already act on the choice.
    m_instance.spawn(
        [](Task<std::optional<std::string>> menu) -> Task<void> {
            (void)co_await std::move(menu);
        }(showMenu(m_instance, *this, std::move(items), QRect(m_pressed, QSize(1, 1)), kElevation)),
        "peer view menu");
}

void PeerViewDropdown::choose(PeerUiType type, QWidget*)
{
    peerCardUiType(m_instance).set(type);
    // Written as the enum's number, which peerUiTypeFromOption() reads back; the round trip needs
    // grid to be 0 and tile 1.
    storeLocalUiOption(m_instance, "peer-card-ui-type", std::to_string(int(type)));
    // The rows share one menu, so the first one still alive is enough to close it.
    for (const auto& row : m_rows) {
        if (row) {
            closeEnclosingMenu(row);
            return;
        }
    }
}

PeerSortDropdown::PeerSortDropdown(UiInstance& instance, QWidget* parent)
    : HoverAction(
          QStringLiteral(":/assets/sort.svg"), MyTheme::current(instance).scheme.onSurfaceVariant, 18,
          translatedText(instance, "Sort by"), [this] { openMenu(); }, parent)
    , m_instance(instance)
{
    setObjectName("peerSortDropdown");
    setOnTapDown([this](QPoint at) { m_pressed = at; });
    auto& sort = peerSort(instance);
    const auto& values = PeerSortType::values;
    // An unknown key, say "abc", is replaced both in memory and in the store, so menuItems() has a
    // row that matches the current value.
    if (std::find(values.begin(), values.end(), sort.get()) == values.end()) {
        sort.set(std::string(values.front()));
        storeLocalUiOption(instance, "peer-sorting", std::string(values.front()));
    }
}

PopupMenuItems PeerSortDropdown::menuItems()
{
    const QString current = QString::fromStdString(peerSort(m_instance).get());
    PopupMenuItems items;
    items.push_back(menuHeader(m_instance, translatedText(m_instance, "Sort by")));
    m_rows.clear();
    for (std::string_view value : PeerSortType::values) {
        // The untranslated key is the radio's value, the stored text and the end of the object
        // name; the title alone is translated.
        const std::string key(value);
        auto* title = new QLabel(translatedText(m_instance, key));
        title->setTextFormat(Qt::PlainText);
        auto* row = getRadio(title, QString::fromStdString(key), current, [this, key](const QString&) { choose(key); });
        row->setObjectName(QString::fromStdString("peerSortRow:" + key));
        m_rows.emplace_back(row);
        items.push_back(radioItem(m_instance, row));
    }
    return items;
}

void PeerSortDropdown::openMenu()
{
    auto items = menuItems();
    m_instance.spawn(
        [](Task<std::optional<std::string>> menu) -> Task<void> {
            (void)co_await std::move(menu);
        }(showMenu(m_instance, *this, std::move(items), QRect(m_pressed, QSize(1, 1)), PeerViewDropdown::kElevation)),
        "peer sort menu");
}

void PeerSortDropdown::choose(const std::string& key)
{
    peerSort(m_instance).set(key);
    storeLocalUiOption(m_instance, "peer-sorting", key);
    // The menu stays open: its radios follow the choice.
    for (const auto& row : m_rows) {
        if (row) {
            // Compares object names, so the prefix must stay the same as in menuItems(). Choosing
            // "Remote ID" checks "peerSortRow:Remote ID" and unchecks the other rows.
            row->radio().setChecked(row->objectName() == QString::fromStdString("peerSortRow:" + key));
        }
    }
}

} // namespace ui
