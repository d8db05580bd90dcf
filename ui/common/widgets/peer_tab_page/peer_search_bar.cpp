/*
 * Switches between a search icon and a box that borrows the window's shared search field. The
 * constructor builds both with the box hidden and no field in it; expand() moves the field into
 * the box and filters its events, and releaseField() undoes that. While the field is held, its
 * focus events update the hint and queue a selection of the whole text. close() also empties the
 * search, whereas destroying the bar leaves the text alone.
 */
#include "peer_search_bar.h"

#include "peer_tab_options.h"

#include <peers_pane_state.h>
#include <theme.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace ui {

PeerSearchBar::PeerSearchBar(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("peerSearchBar");
    const auto& scheme = MyTheme::current(instance).scheme;
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_searchButton = new HoverAction(
        QStringLiteral(":/assets/search.svg"), scheme.onSurfaceVariant, 18, translatedText(instance, "Search"),
        [this] { expand(); }, this);
    m_row->addWidget(m_searchButton);
    m_box = new QWidget(this);
    m_box->setObjectName("peerSearchBox");
    // The 4 px left margin, two 2 px gaps and the 24 px close button leave 108 of the 140 px for
    // the icon and the field.
    m_box->setFixedWidth(kExpandedWidth);
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QString("#peerSearchBox { background: %1; border-radius: 8px; }").arg(scheme.surfaceContainerHigh.name()));
    auto* boxRow = new QHBoxLayout(m_box);
    boxRow->setContentsMargins(4, 0, 0, 0);
    boxRow->setSpacing(2);
    auto* icon = new QLabel(m_box);
    icon->setPixmap(tintedSvg(QStringLiteral(":/assets/search.svg"), scheme.onSurfaceVariant, 16, 2.0));
    boxRow->addWidget(icon);
    m_close = new HoverAction(
        QStringLiteral(":/assets/close.svg"), scheme.onSurfaceVariant, 16, translatedText(instance, "Close"),
        [this] { close(); }, m_box);
    m_close->setFixedSize(24, 24);
    boxRow->addWidget(m_close);
    m_box->hide();
    m_row->addWidget(m_box);
}

PeerSearchBar::~PeerSearchBar()
{
    // The queued selection captures this, so it must not outlive the bar. The field has to leave
    // m_box before QWidget's destructor deletes the children, or it would be deleted with them.
    m_selectAll.cancel();
    releaseField();
}

void PeerSearchBar::expand()
{
    if (m_expanded) {
        return;
    }
    m_expanded = true;
    m_focused = false;
    QLineEdit& field = peerSearchTextController(m_instance);
    m_field = &field;
    field.setParent(m_box);
    field.setObjectName("peerSearchField");
    field.setFrame(false);
    field.setStyleSheet("background: transparent;");
    field.installEventFilter(this);
    // Index 1 lies between the icon and the close button; stretch 1 gives the field the width they
    // leave.
    static_cast<QHBoxLayout*>(m_box->layout())->insertWidget(1, &field, 1);
    refreshHint();
    m_searchButton->hide();
    m_box->show();
    field.show();
    field.setFocus(Qt::OtherFocusReason);
}

void PeerSearchBar::close()
{
    if (m_field) {
        m_field->clear();
    }
    // Set directly as well, so the search is emptied even when the bar holds no field.
    peerSearchText(m_instance).set(QString());
    releaseField();
    m_expanded = false;
    m_focused = false;
    m_box->hide();
    m_searchButton->show();
}

void PeerSearchBar::releaseField()
{
    // The field belongs to the window, not to the bar: it keeps the text for every tab.
    if (m_field) {
        // Removed first, so the focus loss caused by hiding does not reach eventFilter(); close()
        // resets m_focused itself.
        m_field->removeEventFilter(this);
        m_field->hide();
        m_field->setParent(nullptr);
    }
    m_field = nullptr;
}

void PeerSearchBar::refreshHint()
{
    if (m_field) {
        m_field->setPlaceholderText(m_focused ? QString() : translatedText(m_instance, "Search ID"));
    }
}

bool PeerSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        refreshHint();
        // After the field's own handling, which drops the selection when the focus leaves.
        m_selectAll = m_instance.scheduler().singleShot(0, [this] {
            if (m_field) {
                m_field->selectAll();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void PeerSearchBar::changeEvent(QEvent* event)
{
    // Translated texts are fetched once when set, so they have to be set again here.
    if (event->type() == QEvent::LanguageChange) {
        m_searchButton->setToolTip(translatedText(m_instance, "Search"));
        m_close->setToolTip(translatedText(m_instance, "Close"));
        refreshHint();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
