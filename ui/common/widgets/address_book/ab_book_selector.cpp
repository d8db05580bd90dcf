/*
 * Shows the current book on a button and lets the user pick another from a filtered popup list.
 * The constructor takes the names from the model into m_items and then into rows of m_source;
 * m_filter narrows those rows as the user types and m_list shows what is left. Each row carries
 * the stored name in Qt::UserRole, and the translated name is only for display. A click hides the
 * popup and passes the stored name to choose(), which spawns the change of book and the saving of
 * the option. Label, tooltip and rows are all taken at construction.
 */
#include "ab_book_selector.h"

#include "address_book_rules.h"

#include <fire_core.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <translate_options.h>

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

void AbBookFilter::setSearch(const QString& text)
{
    // Lowered once here, so filterAcceptsRow only has to lower the row's side: "Team" is kept as
    // "team" and finds "My Team".
    m_search = text.toLower();
    invalidateFilter();
}

bool AbBookFilter::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    // `row` counts rows of the source model, so the name has to be read there and not through this
    // proxy.
    const QString name = sourceModel()->index(row, 0, parent).data(Qt::UserRole).toString();
    if (name.isEmpty()) {
        return m_search.isEmpty();
    }
    // An empty search is contained in every string, so clearing the field brings all named rows
    // back.
    return name.toLower().contains(m_search);
}

// The popup is a child of the button and is created before the field and the list, which need it
// as their parent.
AbBookSelector::AbBookSelector(UiInstance& instance, AbModel& model, QWidget* parent)
    : QToolButton(parent)
    , m_instance(instance)
    , m_model(model)
    , m_popup(new QFrame(this, Qt::Popup))
    , m_search(new QLineEdit(m_popup))
    , m_list(new QListView(m_popup))
{
    setObjectName("abBookSelector");
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString current = QString::fromStdString(AbModel::translatedName(instance, model.currentName.get()));
    setText(current);
    // Book names come from the server: escaped, a tooltip never renders them as markup.
    setToolTip(current.toHtmlEscaped());
    setEnabled(!isOptionFixed(instance, "current-ab-name"));

    m_items = abBookSelectorItems(model.addressBookNames());
    for (const std::string& name : m_items) {
        auto* item = new QStandardItem;
        item->setData(QString::fromStdString(name), Qt::UserRole);
        // The separator gets no flags, so it can't be selected; the click handler below also
        // ignores its empty name.
        if (name.empty()) {
            item->setFlags(Qt::NoItemFlags);
            item->setAccessibleDescription("separator");
            item->setSizeHint(QSize(0, kSeparatorHeight));
        } else {
            const QString shown = QString::fromStdString(AbModel::translatedName(instance, name));
            item->setText(shown);
            item->setToolTip(shown.toHtmlEscaped());
            item->setSizeHint(QSize(0, kItemHeight));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_source.appendRow(item);
    }
    m_filter.setSourceModel(&m_source);

    auto* column = new QVBoxLayout(m_popup);
    column->setContentsMargins(4, 4, 4, 4);
    m_search->setObjectName("abBookSearch");
    m_search->setPlaceholderText(QString::fromStdString(translate(instance, "Search")));
    column->addWidget(m_search);
    m_list->setObjectName("abBookList");
    m_list->setModel(&m_filter);
    m_list->setTextElideMode(Qt::ElideRight);
    // Rows are 36 or 4 high, so the view must ask each one for its size instead of reusing the
    // first.
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_filter.setSearch(text); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The index belongs to the proxy, which forwards the role to the source row, so no mapping
        // is needed.
        const std::string name = index.data(Qt::UserRole).toString().toStdString();
        if (!name.empty()) {
            m_popup->hide();
            choose(name);
        }
    });
    connect(this, &QToolButton::clicked, this, &AbBookSelector::openPopup);
}

AbBookSelector::~AbBookSelector()
{
    // The list is a child widget, deleted by the base destructor after m_filter and m_source are
    // already gone, so it lets go of the model first.
    m_list->setModel(nullptr);
}

void AbBookSelector::openPopup()
{
    if (!isEnabled()) {
        return;
    }
    // Clearing a leftover search emits textChanged, which resets the filter, so the popup opens
    // with the whole list.
    m_search->clear();
    // The separator counts as a full row: three items give 3 * 36 = 108 pixels plus the field and
    // 16. From eight items on the list part stays at 288.
    const int rows = std::min(int(m_items.size()), 8);
    m_popup->resize(std::max(width(), 200), rows * kItemHeight + m_search->sizeHint().height() + 16);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void AbBookSelector::choose(const std::string& name)
{
    if (!isEnabled()) {
        return;
    }
    m_instance.spawn(m_model.setCurrentName(name), "address book: current book");
    // A second task, independent of the first: neither waits for the other. The name is captured
    // by value because the task can run after this call has returned.
    m_instance.spawn(fireCore(m_instance, "setLocalUiOption",
                              [name](auto& core) { return core.setLocalUiOption("current-ab-name", name); }),
                     "setLocalUiOption");
}

QSize AbBookSelector::sizeHint() const
{
    return {QToolButton::sizeHint().width(), kHeight};
}

void AbBookSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto& theme = MyTheme::current(m_instance);
    const int arrow = 24;
    // Keeps the text clear of the arrow: a button 200 wide leaves 200 - 4 - 28 = 168 pixels, and a
    // longer name is elided to that.
    const QRect textRect = rect().adjusted(4, 0, -arrow - 4, -1);
    painter.setPen(isEnabled() ? theme.scheme.onSurface : theme.scheme.onSurfaceVariant);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    if (auto glyphs = IconGlyph::font(arrow)) {
        painter.setFont(*glyphs);
        painter.drawText(QRect(width() - arrow - 4, 0, arrow, height()), Qt::AlignCenter,
                         IconGlyph::text(icons::kArrowDropDown));
    }
    QColor underline = theme.color.divider;
    underline.setAlphaF(0.1f);
    painter.fillRect(QRectF(0, height() - 0.7, width(), 0.7), underline);
}

} // namespace ui
