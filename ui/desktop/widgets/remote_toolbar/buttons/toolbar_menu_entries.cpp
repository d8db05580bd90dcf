/*
 * Builds a menu from a list of entries: fillToolbarMenu empties the menu, creates a generation
 * object, and has each entry append its own action through addTo. Actions are children of that
 * generation, so a refill drops the previous set by deleting one object later. The shared
 * ToolbarMenuBuild also carries the current radio group from entry to entry. Pointer filters write
 * the cursor position into the session's input model, and handlers that close the menu run
 * menuDismissCallback before the caller's function. The FFI is held by reference throughout, so it
 * must outlive the menus.
 */
#include "toolbar_menu_entries.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWidgetAction>

namespace ui {

namespace {

constexpr const char* kGenerationName = "toolbarMenuGeneration";

// The pointer in the logical coordinates of the window the menu belongs to, where the session's
// input keeps its last position.
QPointF pointerInWindow(const QWidget& menuPart)
{
    // Climbs parentWidget() to the root because QWidget::window() would stop at the QMenu, which
    // is a window itself.
    const QWidget* top = &menuPart;
    while (top->parentWidget()) {
        top = top->parentWidget();
    }
    return top->mapFromGlobal(QPointF(QCursor::pos()));
}

// Stores the pointer on moves over the menu, which QMenu::hovered reports only when the active
// entry changes, and over widget entries, which it does not report at all.
class PointerTracker final : public QObject
{
public:
    PointerTracker(FFI& ffi, QObject* parent)
        : QObject(parent)
        , m_ffi(ffi)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched->isWidgetType() &&
            (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::HoverMove)) {
            m_ffi.inputModel.lastPointerPosition = pointerInWindow(*static_cast<QWidget*>(watched));
        }
        // The base filter returns false, so the event still reaches the widget; the tracker only
        // watches.
        return QObject::eventFilter(watched, event);
    }

private:
    FFI& m_ffi;
};

// Each entry other than a radio calls this first, so radios A, B, a divider, then C, D form two
// groups, and choosing C leaves A or B checked.
void endRadioRun(ToolbarMenuBuild& build)
{
    build.radioGroup = nullptr;
}

// A radio entry that keeps the menu open: its row takes the click, so QMenu never sees one.
class RadioRowWidget final : public QWidget
{
public:
    RadioRowWidget(const QString& label, QAction& action, std::function<void()> choose)
        : m_radio(new QRadioButton(label))
    {
        setObjectName("toolbarRadioRow");
        setMinimumSize(64, 32);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(m_radio);
        // Exclusivity belongs to the QActionGroup: checking one action unchecks the previous one,
        // and its toggled signal clears that row's button. The button only mirrors its action.
        m_radio->setAutoExclusive(false);
        m_radio->setChecked(action.isChecked());
        m_radio->setEnabled(bool(choose));
        setEnabled(bool(choose));
        QObject::connect(&action, &QAction::toggled, m_radio, &QRadioButton::setChecked);
        QObject::connect(m_radio, &QRadioButton::clicked, this, [this, &action, choose = std::move(choose)] {
            action.setChecked(true);
            // Clicking the selected button has just unchecked it, while its action was already
            // checked and so emits no toggled signal. This line puts the mark back.
            m_radio->setChecked(true);
            choose();
        });
    }

private:
    QRadioButton* m_radio;
};

} // namespace

void fillToolbarMenu(QMenu& menu, FFI& ffi, const ToolbarMenuChildren& children)
{
    // The earlier fill's actions and submenus may still be in the middle of their own signal:
    // they go once control is back in the event loop.
    menu.clear();
    if (auto* old = menu.findChild<QObject*>(kGenerationName, Qt::FindDirectChildrenOnly)) {
        // The old object lives until the event loop runs. Without its name, a second fill before
        // then finds the newer generation instead of this one.
        old->setObjectName({});
        old->deleteLater();
    }
    auto* generation = new QObject(&menu);
    generation->setObjectName(kGenerationName);
    ToolbarMenuBuild build{menu, ffi, *generation};
    for (const auto& child : children) {
        child->addTo(build);
    }
    buildPointerTrackWidget(menu, ffi);
}

void buildPointerTrackWidget(QMenu& menu, FFI& ffi)
{
    // Tracker and connection belong to the menu rather than to a generation, so they survive
    // refills. The property keeps a menu filled three times at one tracker.
    if (menu.property("tracksPointer").toBool()) {
        return;
    }
    menu.setProperty("tracksPointer", true);
    QObject::connect(&menu, &QMenu::hovered, &menu,
                     [&ffi, &menu] { ffi.inputModel.lastPointerPosition = pointerInWindow(menu); });
    menu.installEventFilter(new PointerTracker(ffi, &menu));
}

namespace {

// A widget entry gets the pointer's moves itself, without the menu seeing them.
void trackPointerOver(QWidget& widget, FFI& ffi)
{
    auto* tracker = new PointerTracker(ffi, &widget);
    // Only parts that exist now are covered; children added to the widget later would go
    // untracked. WA_Hover brings HoverMove events while no button is held.
    for (QWidget* part : widget.findChildren<QWidget*>()) {
        part->setAttribute(Qt::WA_Hover);
        part->installEventFilter(tracker);
    }
    widget.setAttribute(Qt::WA_Hover);
    widget.installEventFilter(tracker);
}

} // namespace

void menuDismissCallback(FFI& ffi)
{
    ffi.inputModel.refreshMousePos();
}

void SubmenuButton::addTo(ToolbarMenuBuild& build) const
{
    endRadioRun(build);
    auto* submenu = new QMenu(m_label, &build.menu);
    submenu->setObjectName("toolbarSubmenu");
    // Goes with the fill that made it.
    QObject::connect(&build.generation, &QObject::destroyed, submenu, &QObject::deleteLater);
    build.menu.addMenu(submenu);
    // Recurses with a fresh build, giving the submenu its own generation, radio group and tracker.
    fillToolbarMenu(*submenu, build.ffi, m_children);
}

void CkbMenuButton::addTo(ToolbarMenuBuild& build) const
{
    endRadioRun(build);
    auto* action = new QAction(m_label, &build.generation);
    action->setCheckable(true);
    action->setChecked(m_value.value_or(false));
    action->setEnabled(bool(m_onChanged));
    if (m_onChanged) {
        // The handler is copied into the closure, so a click works even after the entry object is
        // gone. triggered fires on activation, not on the setChecked above.
        QObject::connect(action, &QAction::triggered, action, [&ffi = build.ffi, onChanged = m_onChanged](bool on) {
            menuDismissCallback(ffi);
            onChanged(on);
        });
    }
    build.menu.addAction(action);
}

void addRadioEntry(ToolbarMenuBuild& build, const QString& label, bool selected, std::function<void()> choose,
                   bool closeOnActivate)
{
    // The first radio of a run creates the group and the following ones join it.
    if (!build.radioGroup) {
        build.radioGroup = new QActionGroup(&build.generation);
        build.radioGroup->setExclusive(true);
    }
    if (closeOnActivate) {
        auto* action = new QAction(label, &build.generation);
        action->setCheckable(true);
        action->setChecked(selected);
        action->setEnabled(bool(choose));
        build.radioGroup->addAction(action);
        if (choose) {
            // triggered also fires for the entry already selected, so choose can run without a
            // change of value. The emptiness tests come first because the move empties choose.
            QObject::connect(action, &QAction::triggered, action, [&ffi = build.ffi, choose = std::move(choose)] {
                menuDismissCallback(ffi);
                choose();
            });
        }
        build.menu.addAction(action);
        return;
    }
    auto* action = new QWidgetAction(&build.generation);
    action->setText(label);
    action->setCheckable(true);
    action->setChecked(selected);
    action->setEnabled(bool(choose));
    build.radioGroup->addAction(action);
    auto* row = new RadioRowWidget(label, *action, std::move(choose));
    trackPointerOver(*row, build.ffi);
    action->setDefaultWidget(row);
    build.menu.addAction(action);
}

void ToolbarMenuItemButton::addTo(ToolbarMenuBuild& build) const
{
    endRadioRun(build);
    auto* action = new QAction(m_trailingIcon, m_label, &build.generation);
    action->setEnabled(bool(m_onPressed));
    if (m_onPressed) {
        QObject::connect(action, &QAction::triggered, action, [&ffi = build.ffi, onPressed = m_onPressed] {
            menuDismissCallback(ffi);
            onPressed();
        });
    }
    build.menu.addAction(action);
}

void ToolbarMenuDivider::addTo(ToolbarMenuBuild& build) const
{
    endRadioRun(build);
    // The separator belongs to the menu itself, so menu.clear() deletes it at once instead of
    // leaving it to the generation.
    build.menu.addSeparator();
}

void ToolbarMenuWidgetRow::addTo(ToolbarMenuBuild& build) const
{
    endRadioRun(build);
    auto* action = new QWidgetAction(&build.generation);
    // Called once per fill, since the QWidgetAction owns the widget and takes it along when the
    // generation goes. The result is dereferenced, so the factory must not return null.
    QWidget* widget = m_makeWidget();
    trackPointerOver(*widget, build.ffi);
    action->setDefaultWidget(widget);
    build.menu.addAction(action);
}

} // namespace ui
