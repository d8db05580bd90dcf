/*
 * Rebuilds a tab pill's row so that the connection badge and the unread badge sit around the
 * label. The constructor takes the icon and label out of the pill's layout, puts them with the two
 * badges into a row of its own, and inserts itself where they stood. From then on `refresh` alone
 * decides what shows, driven by change signals of the peer's shared connection type and
 * fingerprint. Those states are looked up once, under the pill's key, and kept alive by shared
 * pointers.
 */
#include "connection_tab_label.h"

#include "connection_badge.h"

#include <connection_type.h>
#include <shared_states.h>
#include <unread_badge.h>

#include <QBoxLayout>

namespace ui {

namespace {

constexpr int kIconSpacing = 6;
constexpr int kBadgeSpacing = 5;
constexpr int kUnreadSpacing = 4;

// Takes `widget` out of `layout`, with the spacer right after it when asked.
void take(QBoxLayout& layout, QWidget* widget, bool withSpacer)
{
    const int at = layout.indexOf(widget);
    if (at < 0) {
        return;
    }
    // `takeAt` hands over the layout item, which is deleted here; the widget itself stays alive
    // for its new row.
    delete layout.takeAt(at);
    // With the widget's item gone, whatever followed it now stands at the same index.
    if (withSpacer && at < layout.count() && layout.itemAt(at)->spacerItem()) {
        delete layout.takeAt(at);
    }
}

} // namespace

TabDecorator connectionTabDecorator(UiInstance& instance, ConnectionTabOptions options)
{
    // The label is a child of the pill, which deletes it, so the bare `new` needs no owner here.
    return
        [&instance, options = std::move(options)](TabPill& pill) { new ConnectionTabLabel(instance, pill, options); };
}

ConnectionTabLabel::ConnectionTabLabel(UiInstance& instance, TabPill& pill, const ConnectionTabOptions& options)
    : QWidget(&pill)
    , m_instance(instance)
    , m_key(pill.key())
    , m_type(ConnectionTypeState::find(instance.registry(), m_key))
    , m_fingerprint(FingerprintState::find(instance.registry(), m_key))
    , m_unreadCount(UnreadChatCountState::find(instance.registry(), m_key))
{
    setObjectName("connectionTabLabel");
    auto* pillRow = static_cast<QBoxLayout*>(pill.layout());
    auto* icon = pill.findChild<QLabel*>("tabIcon", Qt::FindDirectChildrenOnly);
    QLabel* label = pill.labelView();
    // The icon is looked at last, so its place wins over the label's. In a row of icon, spacer,
    // label, spacer and close button `at` is 0, and after both are taken the label goes in before
    // the remaining spacer. With neither in the row it goes to the end.
    int at = pillRow->count();
    for (QWidget* part : {static_cast<QWidget*>(label), static_cast<QWidget*>(icon)}) {
        if (part && pillRow->indexOf(part) >= 0) {
            at = pillRow->indexOf(part);
        }
    }
    // The icon's spacing moves with it; the label's, before the close button, stays.
    take(*pillRow, icon, true);
    take(*pillRow, label, false);

    // The row is made in its place: moved in later, it would be styled a second time.
    auto* own = new QHBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    if (options.menuItems) {
        // Both callbacks hold copies of the options' functions and the key, not references to
        // `options`, which need not outlive the constructor. With `canOpenMenu` unset the
        // condition is false each time.
        m_menu = new SessionTabMenu([canOpen = options.canOpenMenu, key = m_key] { return canOpen && canOpen(key); },
                                    [items = options.menuItems, key = m_key] { return items(key); }, this);
        content = m_menu->labelRow();
        own->addWidget(m_menu);
    } else {
        content = new QWidget(this);
        own->addWidget(content);
    }
    content->setObjectName("connectionTabRow");
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (icon) {
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addSpacing(kIconSpacing);
    }
    m_badgeBox = new QWidget(content);
    auto* badgeRow = new QHBoxLayout(m_badgeBox);
    // The spacing is a margin inside the box, so hiding the box takes the gap away with the badge.
    badgeRow->setContentsMargins(0, 0, kBadgeSpacing, 0);
    m_badge = new QLabel(m_badgeBox);
    m_badge->setObjectName("connectionBadge");
    m_badge->setFixedSize(kConnectionBadgeSize, kConnectionBadgeSize);
    badgeRow->addWidget(m_badge);
    row->addWidget(m_badgeBox, 0, Qt::AlignVCenter);
    if (label) {
        row->addWidget(label, 0, Qt::AlignVCenter);
    }
    m_unreadBox = new QWidget(content);
    auto* unreadRow = new QHBoxLayout(m_unreadBox);
    unreadRow->setContentsMargins(kUnreadSpacing, 0, 0, 0);
    m_unread = unreadMessageCountBuilder(m_unreadCount.get());
    m_unread->setObjectName("tabUnreadBadge");
    unreadRow->addWidget(m_unread);
    row->addWidget(m_unreadBox, 0, Qt::AlignVCenter);

    pillRow->insertWidget(at, this, 0, Qt::AlignVCenter);

    // The unread badge reads the counter until the badge goes, after this widget's members.
    connect(m_unread, &QObject::destroyed, [count = m_unreadCount] {});
    if (m_type) {
        for (auto* value : {&m_type->secure, &m_type->direct, &m_type->streamType}) {
            // Any of the three values can change the badge's picture or its tooltip, so each one
            // triggers a refresh.
            connect(value, &RxBase::changed, this, [this] { refresh(); });
        }
    }
    if (m_fingerprint) {
        connect(m_fingerprint.get(), &RxBase::changed, this, [this] { refresh(); });
    }
    // The signals report later changes only; the values already there are applied here.
    refresh();
}

void ConnectionTabLabel::refresh()
{
    const bool valid = m_type && m_type->isValid();
    m_badgeBox->setVisible(valid);
    m_unreadBox->setVisible(valid);
    if (!valid) {
        return;
    }
    // Drawn at the widget's current pixel ratio, on each refresh.
    m_badge->setPixmap(svgPixmap(connectionBadgeAsset(*m_type), kConnectionBadgeSize, devicePixelRatioF()));
    const QString fingerprint = m_fingerprint ? QString::fromStdString(m_fingerprint->get()) : QString();
    m_badge->setToolTip(plainTextTooltip(connectionBadgeTooltip(m_instance, *m_type, fingerprint)));
}

} // namespace ui
