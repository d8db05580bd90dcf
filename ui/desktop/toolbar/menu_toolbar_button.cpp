/*
 * Turns a tap into a popup menu and turns what happens in that menu into the callbacks of the
 * spec. A tap leads to menu(), which connects its signal handlers once, together with creating the
 * QMenu: about-to-show fills the entries, a choice reports its value, and a hide posts the check
 * for a cancel. These handlers share m_chosen, so it has to be cleared at every opening.
 */
#include "menu_toolbar_button.h"

#include <popup_menu.h>
#include <theme_data.h>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace ui {

namespace {

// The action is the menu's child and takes ownership of `row`, so clear() in fill() frees both.
// Being disabled, the row cannot be triggered and so cannot count as a choice.
QWidgetAction* fixedRow(QMenu* menu, QWidget* row, int height)
{
    row->setFixedHeight(height);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    action->setEnabled(false);
    return action;
}

// A 1 px line across the middle of its row.
class DividerRow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // In a row 16 high the line lies at y = 8.
        painter.fillRect(QRect(0, height() / 2, width(), 1), palette().color(QPalette::Mid));
    }
    // QMenu leaves out entries of an empty size.
    QSize sizeHint() const override { return {MenuToolbarButton::kDividerHeight, MenuToolbarButton::kDividerHeight}; }
};

} // namespace

MenuToolbarButton::MenuToolbarButton(MenuToolbarButtonSpec spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
{
    // A copy, so m_spec keeps its own; an onTap given by the caller is replaced by tap().
    auto button = m_spec.button;
    button.onTap = [this] { tap(); };
    m_button = new ToolbarButton(std::move(button), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setFixedSize(m_button->sizeHint());
}

// Made at the first opening: most bars never open theirs, and the bar is built again with every
// change of the session it shows.
QMenu& MenuToolbarButton::menu()
{
    if (m_menu) {
        return *m_menu;
    }
    m_menu = new QMenu(this);
    m_menu->setObjectName("sessionBarMenu");
    m_menu->setFont(popupMenuFont());
    m_menu->setStyleSheet(QString("QMenu::item { min-height: %1px; padding: 0 16px 0 8px; }").arg(kChoiceHeight));
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        fill();
        // Left true from the previous opening, this would suppress the cancel of the present one.
        m_chosen = false;
        if (m_spec.onMenuOpened) {
            m_spec.onMenuOpened();
        }
    });
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
        m_chosen = true;
        if (m_spec.onMenuSelected) {
            m_spec.onMenuSelected(action->data().toString().toStdString());
        }
    });
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // By now a choice has set m_chosen, and a menu opened again in the meantime is
                // visible; neither is a cancel. With `this` as context, the posted call is dropped
                // if the button is deleted first.
                if (!m_chosen && !m_menu->isVisible() && m_spec.onMenuCanceled) {
                    m_spec.onMenuCanceled();
                }
            },
            Qt::QueuedConnection);
    });
    return *m_menu;
}

void MenuToolbarButton::tap()
{
    // Returns before menu() is reached, so a tap creates no QMenu here.
    if (m_spec.onMore) {
        m_spec.onMore();
        return;
    }
    menu().popup(m_button->mapToGlobal(QPoint(0, 0)));
}

// Runs from aboutToShow, connected in menu(), so m_menu is already set. Without menuItems the menu
// stays empty.
void MenuToolbarButton::fill()
{
    m_menu->clear();
    const auto entries = m_spec.menuItems ? m_spec.menuItems() : std::vector<SessionMenuEntry>{};
    for (const auto& entry : entries) {
        const QString label = QString::fromStdString(entry.label);
        switch (entry.kind) {
        case SessionMenuEntry::Kind::header: {
            auto* text = new QLabel(label);
            // Markup in a label is shown literally; by default QLabel would detect and render it.
            text->setTextFormat(Qt::PlainText);
            text->setFont(TextTheme::product().labelMedium);
            text->setContentsMargins(16, 0, 16, 0);
            // HexArgb keeps the alpha: half-transparent black becomes "#80000000".
            text->setStyleSheet(QString("color: %1;").arg(m_spec.headerColor.name(QColor::HexArgb)));
            m_menu->addAction(fixedRow(m_menu, text, kHeaderHeight));
            break;
        }
        case SessionMenuEntry::Kind::divider:
            m_menu->addAction(fixedRow(m_menu, new DividerRow, kDividerHeight));
            break;
        case SessionMenuEntry::Kind::choice: {
            QAction* action = m_menu->addAction(label);
            action->setCheckable(true);
            // A click flips the mark by itself; the next fill() sets it from the entry again.
            action->setChecked(entry.checked);
            action->setData(QString::fromStdString(entry.value));
            break;
        }
        case SessionMenuEntry::Kind::action: {
            QAction* action = m_menu->addAction(label);
            if (!entry.icon.isEmpty()) {
                action->setIcon(QIcon(entry.icon));
            }
            action->setData(QString::fromStdString(entry.value));
            break;
        }
        }
    }
}

} // namespace ui
