/*
 * Lays out the settings page and keeps two observable values in step with its widgets: the
 * controller's page index, which picks the visible body, and the selected tab, which picks the
 * highlighted row. A tap writes both through tapTab, and their change signals then update the
 * stack and the rows. Rows and bodies are created from the same key list in the same order, so a
 * position means the same section in both. The state has to outlive the child widgets, which the
 * destructor takes care of.
 */
#include "desktop_setting_page.h"

#include "settings_sections.h"

#include <home_panels.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <mac_title_area.h>
#include <mac_title_row.h>
#include <remote_block.h>
#include <theme.h>
#include <translate_options.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {
namespace {

char32_t iconOf(SettingsTabKey key)
{
    switch (key) {
    case SettingsTabKey::general:
        return icons::kSettings;
    case SettingsTabKey::safety:
        return icons::kLock;
    case SettingsTabKey::network:
        return icons::kSettingsNetwork;
    case SettingsTabKey::display:
        return icons::kSettingsDisplay;
    case SettingsTabKey::account:
        return icons::kPerson;
    case SettingsTabKey::printer:
        return icons::kSettingsPrinter;
    case SettingsTabKey::about:
        return icons::kInfo;
    }
    // Reached only by a value that matches no enumerator. The switch has no default, so a compiler
    // can warn when a new key lacks a case.
    return icons::kSettings;
}

// One row of the tab list: icon and label, highlighted while selected.
class TabRow : public QWidget
{
public:
    TabRow(UiInstance& instance, SettingsTabKey key, std::function<void()> onTap)
        : m_instance(instance)
        , m_key(key)
        , m_onTap(std::move(onTap))
        , m_icon(new QLabel)
        , m_label(new ElidedLabel(QString::fromStdString(translate(instance, settingsTabLabel(key)))))
    {
        setObjectName(QString::fromStdString("settingsTab:" + settingsTabKeyName(key)));
        setFixedHeight(DesktopSettingPage::kTabRowHeight);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 0, 12, 0);
        row->setSpacing(12);
        m_icon->setText(IconGlyph::text(iconOf(key)));
        m_icon->setFixedSize(22, 22);
        row->addWidget(m_icon);
        row->addWidget(m_label, 1);
        // Gives the icon and label their font and colours at once; the page's first syncTabs then
        // marks the selected row.
        setSelected(false);
    }

    SettingsTabKey key() const { return m_key; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        // The property makes the state readable through a plain QWidget, since this class is local
        // to the file.
        setProperty("selected", selected);
        const auto& scheme = MyTheme::current(m_instance).scheme;
        const QColor colour = selected ? scheme.primary : scheme.onSurfaceVariant;
        IconGlyph::applyFont(*m_icon, 22, colour, 300, selected ? 1 : 0);
        // HexArgb keeps the colour's alpha, which the plain name would drop.
        m_label->setStyleSheet(
            QString("color: %1;%2").arg(colour.name(QColor::HexArgb), selected ? " font-weight: 600;" : ""));
        // The highlight is drawn in paintEvent from m_selected, so a repaint has to be requested
        // when it changes.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_selected) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = MyTheme::current(m_instance).scheme.primary;
        fill.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The inset leaves a gap to the neighbouring rows: in a 200 by 48 row the highlight is 184
        // by 40, drawn behind the icon and label.
        painter.drawRoundedRect(rect().adjusted(8, 4, -8, -4), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on release, and only inside the row, lets the user cancel a tap by dragging off
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    UiInstance& m_instance;
    SettingsTabKey m_key;
    std::function<void()> m_onTap;
    QLabel* m_icon;
    ElidedLabel* m_label;
    bool m_selected = false;
};

// The callback is copied into the connection and called unchecked, so it must not be empty; header
// builds the button only when m_onBack is set.
QWidget* backButton(UiInstance& instance, const std::function<void()>& onBack)
{
    auto* back = new QToolButton;
    back->setObjectName("settingsBack");
    back->setAutoRaise(true);
    back->setText(IconGlyph::text(icons::kArrowBack));
    IconGlyph::applyFont(*back, 20, MyTheme::current(instance).scheme.onSurface);
    back->setToolTip(QString::fromStdString(translate(instance, "Back")));
    QObject::connect(back, &QToolButton::clicked, back, [onBack] { onBack(); });
    return back;
}

QLabel* pageTitle(UiInstance& instance)
{
    auto* title = new QLabel(QString::fromStdString(translate(instance, "Settings")));
    title->setObjectName("settingsTitle");
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

} // namespace

DesktopSettingPage::DesktopSettingPage(UiInstance& instance, SettingsTabKey initialPage, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_onBack(std::move(onBack))
    , m_state(std::make_unique<SettingsPageState>(instance, initialPage))
{
    setObjectName("settingsPage");
    // Read once, so exactly one header is built: in the title row across the whole page, or at the
    // top of the left column.
    const bool unified = macTitleArea(instance).unified.get();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (unified) {
        outer->addWidget(new MacTitleRow(instance, header(true)));
    }

    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    auto* left = new QWidget;
    left->setObjectName("settingsColumn");
    left->setFixedWidth(kColumnWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    if (!unified) {
        leftLayout->addWidget(header(false));
    }
    leftLayout->addWidget(tabList());
    leftLayout->addStretch(1);
    columns->addWidget(left);

    m_bodies = new QStackedWidget;
    m_bodies->setObjectName("settingsBodies");
    // All bodies are built up front, in key order, so that a stack index equals the controller's
    // page number. With keys general, safety and about, page 2 is the about body.
    for (SettingsTabKey key : m_state->keys()) {
        m_bodies->addWidget(settingsSectionFor(instance, key));
    }
    m_bodies->setCurrentIndex(m_state->controller->page());
    columns->addWidget(m_bodies, 1);

    // With a use hook the block asks varnoNeedsRemoteBlock, which answers false here: the flag
    // clears whenever the pointer enters, and the page is never blocked.
    outer->addWidget(new RemoteBlock(instance, m_state->block, content, true, [] {}), 1);

    auto* controller = m_state->controller.get();
    connect(controller, &RxBase::changed, this, [this, controller] {
        const int page = controller->page();
        // An index outside the stack leaves the current body in place; with five bodies only 0 to
        // 4 are accepted.
        if (page >= 0 && page < m_bodies->count()) {
            m_bodies->setCurrentIndex(page);
        }
    });
    connect(m_state->selectedTab.get(), &RxBase::changed, this, [this] { syncTabs(); });
    // The signal reports later changes only, so without this call no row would be highlighted at
    // first.
    syncTabs();
}

// Members are destroyed before the QWidget base deletes its children, so by default m_state would
// go first. Only direct children are listed, because each deletes its own descendants; a recursive
// list would delete those twice.
DesktopSettingPage::~DesktopSettingPage()
{
    // The bodies and the block refer to the state: they go before it.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void DesktopSettingPage::tapTab(SettingsTabKey key)
{
    // The selected key skips the jump and is just written again. For another key, the lookup comes
    // before either write, so a key without an index returns with body and highlight still
    // matching.
    if (key != m_state->selectedTab->get()) {
        auto index = m_state->indexOf(key);
        if (!index) {
            return;
        }
        m_state->controller->jumpToPage(*index);
    }
    m_state->selectedTab->set(key);
}

QWidget* DesktopSettingPage::header(bool titleRow)
{
    auto* row = new QWidget;
    row->setObjectName("settingsHeader");
    auto* layout = new QHBoxLayout(row);
    // Without a back button the title is indented by 28; with one the margin shrinks to 8, as the
    // button itself takes up room on the left.
    layout->setContentsMargins(m_onBack ? 8 : 28, 0, 8, 0);
    layout->setSpacing(4);
    // Only the header in the left column gets the fixed height; in the title row it is left open.
    if (!titleRow) {
        row->setFixedHeight(kHeaderHeight);
    }
    if (m_onBack) {
        layout->addWidget(backButton(m_instance, m_onBack));
    }
    layout->addWidget(pageTitle(m_instance));
    layout->addStretch(1);
    return row;
}

QWidget* DesktopSettingPage::tabList()
{
    auto* list = new QWidget;
    list->setObjectName("settingsTabs");
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (SettingsTabKey key : m_state->keys()) {
        // Capturing this is sound because the row is a descendant of the page and is deleted with
        // it.
        auto* row = new TabRow(m_instance, key, [this, key] { tapTab(key); });
        // These pointers do not own the rows. The list is appended to and never cleared, so
        // tabList must run only once per page.
        m_tabRows.push_back(row);
        layout->addWidget(row);
    }
    return list;
}

void DesktopSettingPage::syncTabs()
{
    const SettingsTabKey selected = m_state->selectedTab->get();
    for (QWidget* widget : m_tabRows) {
        // The cast holds because tabList stores nothing but TabRow objects here; the member uses
        // QWidget because the header cannot name this type.
        auto* row = static_cast<TabRow*>(widget);
        // Each row is set, not just the two that change, so the old highlight is cleared without
        // remembering which row had it. A selected key without a row leaves none highlighted.
        row->setSelected(row->key() == selected);
    }
}

} // namespace ui
