/*
 * Builds the widgets of the menu's entries and carries clicks on them back to the entry. For a
 * button or switch, build() wraps a row in a PopupMenuItem; the row shares ownership of the entry,
 * follows its observables and handles clicks while it is enabled. A button's click ends in
 * MenuEntryButton::click. A switch's click goes through tryPop and then a spawned setOption task,
 * whose result returns to the check box only through the state observable. Button and switch
 * entries must therefore be owned by a shared_ptr before they are built.
 */
#include "menu_entries.h"

#include <theme.h>
#include <theme_style.h>
#include <ui_log.h>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <exception>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::popup_menu";
// The grey of disabled entry labels.
const QColor kDisabledGrey = QColor::fromRgba(0xFF9E9E9E);
// The switch's check box is drawn at 0.8 of its usual 18 px.
constexpr int kSwitchBoxSide = 14;

MenuTextStyle entryStyle(QColor color)
{
    QFont font = TextTheme::product().bodyMedium;
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return {font, std::move(color)};
}

void applyStyle(QLabel& label, const MenuTextStyle& style)
{
    label.setFont(style.font);
    // The window's style sheet colours every widget's text, so the label's colour is a rule too.
    label.setStyleSheet("color: " + cssColor(style.color) + ";");
}

void logFailure(const std::exception& error)
{
    log::warn(kLogTarget, std::string("Menu switch failed: ") + error.what());
}

// The row of an entry, 20 px high, with the entry's padding, as wide as the config's box.
QHBoxLayout* rowLayout(QWidget& row, const MenuEntryOptions& options, const MenuConfig& config)
{
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(options.padding.value_or(QMargins()));
    layout->setSpacing(0);
    row.setFixedHeight(PopupMenuItem::kDefaultHeight);
    if (config.boxWidth) {
        row.setFixedWidth(*config.boxWidth);
    }
    return layout;
}

bool isMouseButtonEvent(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// A disabled QAbstractButton takes its clicks and drops them; an entry's disabled buttons let them
// fall through to what lies beneath (the row, then the item, which closes the menu).
template <class Button>
class ClickThroughWhenDisabled : public Button
{
public:
    using Button::Button;

protected:
    bool event(QEvent* event) override
    {
        // QWidget::event returns false for these events on a disabled widget, and Qt then offers
        // them to the parent. Press and release take the same way, so the widget beneath sees a
        // whole click.
        if (!this->isEnabled() && isMouseButtonEvent(*event)) {
            return QWidget::event(event);
        }
        return Button::event(event);
    }
};

// The inner text button of an entry: it takes the clicks while enabled.
class EntryRow : public ClickThroughWhenDisabled<QAbstractButton>
{
protected:
    // QAbstractButton leaves paintEvent pure virtual. The row draws nothing itself, as its child
    // widgets paint the entry.
    void paintEvent(QPaintEvent*) override {}
};

// Needs options.enabled to be set, which MenuEntryButton::build sees to before it makes the row.
class ButtonRow final : public EntryRow
{
public:
    ButtonRow(UiInstance& instance, std::shared_ptr<MenuEntryButton> entry, const MenuConfig& config)
        : m_instance(instance)
        , m_entry(std::move(entry))
    {
        setObjectName("menuEntryButton");
        m_layout = rowLayout(*this, m_entry->options, config);
        m_layout->addStretch(1);
        connect(m_entry->options.enabled.get(), &RxBase::changed, this, &ButtonRow::restyle);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The click may close the menu and with it this row: the entry stays for its action.
            auto entry = m_entry;
            entry->click(this);
        });
        restyle();
    }

private:
    // Rebuilds the child instead of recolouring it, because childBuilder takes the style only when
    // it builds. Runs once from the constructor and again whenever the enabled state changes.
    void restyle()
    {
        const bool enabled = m_entry->isEnabled();
        setEnabled(enabled);
        if (m_child) {
            m_layout->removeWidget(m_child);
            // deleteLater leaves the old child alive until the event loop runs, so it is hidden
            // now or it would show beside the new one.
            m_child->hide();
            m_child->deleteLater();
        }
        m_child = m_entry->childBuilder(enabled ? MenuEntryBase::enabledStyle(m_instance)
                                                : MenuEntryBase::disabledStyle(m_instance));
        // The label is part of the button: its clicks are the button's.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Index 0 keeps the child ahead of the stretch added in the constructor.
        m_layout->insertWidget(0, m_child, 0, Qt::AlignLeading | Qt::AlignVCenter);
        setAccessibleName(m_child->accessibleName());
    }

    UiInstance& m_instance;
    std::shared_ptr<MenuEntryButton> m_entry;
    QHBoxLayout* m_layout;
    QWidget* m_child = nullptr;
};

class SwitchRow final : public EntryRow
{
public:
    SwitchRow(UiInstance& instance, std::shared_ptr<MenuEntrySwitchBase> entry, const MenuConfig& config)
        : m_entry(std::move(entry))
        , m_label(new QLabel)
        , m_box(new ClickThroughWhenDisabled<QCheckBox>)
    {
        setObjectName("menuEntrySwitch");
        auto* layout = rowLayout(*this, m_entry->options, config);
        m_label->setObjectName("menuSwitchLabel");
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(QString::fromStdString(m_entry->text));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_box->setObjectName("menuSwitchBox");
        m_box->setStyleSheet(QString("QCheckBox::indicator { width: %1px; height: %1px; }").arg(kSwitchBoxSide));
        m_box->setAccessibleName(m_label->text());
        layout->addWidget(m_label, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        layout->addWidget(m_box, 0, Qt::AlignRight | Qt::AlignVCenter);
        setAccessibleName(m_label->text());

        // The row's click is chosen now and kept: an entry disabled at build lets its clicks reach
        // the item, which closes the menu.
        setEnabled(m_entry->isEnabled());
        // A row click brings no value of its own, so it asks for the opposite of the state: false
        // leads to setOption(true). The value is taken before tryPop, whose dismissCallback is the
        // owner's code and could change the state.
        connect(this, &QAbstractButton::clicked, this, [this, &instance] {
            auto entry = m_entry;
            const bool next = !entry->curOption().get();
            entry->tryPop(this);
            instance.spawn(entry->setOption(next), "menu switch");
        });
        // Qt has toggled the box before clicked arrives, so `checked` is the wanted state. With
        // the state at false, a click passes true, the box is put back to false, and it turns true
        // when the observable changes. setChecked does not emit clicked, so the reset does not
        // call this slot again.
        connect(m_box, &QCheckBox::clicked, this, [this, &instance](bool checked) {
            auto entry = m_entry;
            // The box shows the entry's state, not the click: the state follows once it is applied.
            m_box->setChecked(entry->curOption().get());
            entry->tryPop(this);
            instance.spawn(entry->setOption(checked), "menu switch");
        });

        applyStyle(*m_label, m_entry->textStyle->get());
        connect(m_entry->textStyle.get(), &RxBase::changed, this,
                [this] { applyStyle(*m_label, m_entry->textStyle->get()); });
        m_box->setChecked(m_entry->curOption().get());
        connect(&m_entry->curOption(), &RxBase::changed, this,
                [this] { m_box->setChecked(m_entry->curOption().get()); });
        // The box follows the observable while the row does not. If the entry is disabled after
        // the build, a click on the box falls through to the row, which still toggles the switch.
        // In a row disabled at build the box stays disabled, as Qt does not enable a child of a
        // disabled parent.
        m_box->setEnabled(m_entry->isEnabled());
        if (m_entry->options.enabled) {
            connect(m_entry->options.enabled.get(), &RxBase::changed, this,
                    [this] { m_box->setEnabled(m_entry->isEnabled()); });
        }
    }

private:
    std::shared_ptr<MenuEntrySwitchBase> m_entry;
    QLabel* m_label;
    QCheckBox* m_box;
};

PopupMenuItems single(std::unique_ptr<QWidget> item)
{
    PopupMenuItems items;
    items.push_back(std::move(item));
    return items;
}

// No padding here, as rowLayout already applies the entry's, and no onTap: a click that reaches
// the item, such as one a disabled row lets through, just closes the menu. The item becomes the
// row's owner.
PopupMenuItems entryItem(UiInstance& instance, QWidget* row)
{
    return single(std::make_unique<PopupMenuItem>(instance, row, PopupMenuItem::Options{.padding = QMargins()}));
}

} // namespace

MenuTextStyle MenuEntryBase::enabledStyle(UiInstance& instance)
{
    return entryStyle(MyTheme::current(instance).scheme.onSurface);
}

MenuTextStyle MenuEntryBase::disabledStyle(UiInstance&)
{
    return entryStyle(kDisabledGrey);
}

PopupMenuItems buildMenuItems(UiInstance& instance, const MenuEntries& entries, const MenuConfig& config)
{
    PopupMenuItems items;
    for (const auto& entry : entries) {
        for (auto& item : entry->build(instance, config)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

MenuEntryButton::MenuEntryButton(ChildBuilder childBuilder, std::function<void()> action, MenuEntryOptions options)
    : MenuEntryBase(std::move(options))
    , childBuilder(std::move(childBuilder))
    , action(std::move(action))
{}

PopupMenuItems MenuEntryButton::build(UiInstance& instance, const MenuConfig& config)
{
    // Made here so that the owner can disable the entry through it later.
    if (!options.enabled) {
        options.enabled = std::make_shared<Rx<bool>>(true);
    }
    // Throws std::bad_weak_ptr if no shared_ptr owns the entry.
    auto self = std::static_pointer_cast<MenuEntryButton>(shared_from_this());
    return entryItem(instance, new ButtonRow(instance, std::move(self), config));
}

// Closes first, so the callback and the action run with the menu gone. Without dismissOnClicked
// the menu is left alone, and when no visible menu was closed dismissCallback is skipped; the
// action runs in either case.
void MenuEntryButton::click(QWidget* from)
{
    if (options.dismissOnClicked && closeEnclosingMenu(from) && options.dismissCallback) {
        options.dismissCallback();
    }
    if (action) {
        action();
    }
}

MenuEntryButton::ChildBuilder menuText(const std::string& text)
{
    // The text is held by value because the builder is called again on each restyle, after
    // menuText has returned. The label has no parent yet; the caller takes it over.
    return [text = QString::fromStdString(text)](const MenuTextStyle& style) -> QWidget* {
        auto* label = new QLabel;
        label->setObjectName("menuEntryText");
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAccessibleName(text);
        applyStyle(*label, style);
        return label;
    };
}

MenuEntrySwitchBase::MenuEntrySwitchBase(std::string text, MenuEntryOptions options)
    : MenuEntryBase(std::move(options))
    , text(std::move(text))
{}

PopupMenuItems MenuEntrySwitchBase::build(UiInstance& instance, const MenuConfig& config)
{
    // Kept across builds, so a style the owner set is not replaced.
    if (!textStyle) {
        textStyle = std::make_shared<Rx<MenuTextStyle>>(enabledStyle(instance));
    }
    auto self = std::static_pointer_cast<MenuEntrySwitchBase>(shared_from_this());
    return entryItem(instance, new SwitchRow(instance, std::move(self), config));
}

void MenuEntrySwitchBase::tryPop(QWidget* from)
{
    if (options.dismissOnClicked && closeEnclosingMenu(from) && options.dismissCallback) {
        options.dismissCallback();
    }
}

namespace {

// Frames of their own, holding the entry weakly: the menu and its entries may go while the
// getter or setter runs. A failure of either is logged and the shown state kept.
Task<void> readInitial(std::weak_ptr<MenuEntrySwitch> entry, MenuEntrySwitch::Getter getter)
{
    try {
        const bool value = co_await getter();
        // Locked only after the await, as a strong pointer held across it would keep the entry
        // alive until the getter answered.
        if (auto live = entry.lock()) {
            live->curOption().set(value);
        }
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

Task<void> writeAndReadBack(std::weak_ptr<MenuEntrySwitch> entry, MenuEntrySwitch::Getter getter,
                            MenuEntrySwitch::Setter setter, bool value)
{
    try {
        // The getter's answer is shown, not the requested value: writing true to a store that
        // stays at false sets false here. If the setter throws, the getter is not called and the
        // state is not touched.
        co_await setter(value);
        const bool shown = co_await getter();
        if (auto live = entry.lock()) {
            live->curOption().set(shown);
        }
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

// Holds the owner's observable rather than the entry, so the value is still stored when the menu
// has gone but the owner's state lives on. There is no read-back: once the setter completes, the
// value it was given becomes the state.
Task<void> writeSync(std::weak_ptr<Rx<bool>> state, MenuEntrySwitchSync::Setter setter, bool value)
{
    try {
        co_await setter(value);
        if (auto live = state.lock()) {
            live->set(value);
        }
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

Task<void> nothing()
{
    co_return;
}

} // namespace

MenuEntrySwitch::MenuEntrySwitch(Getter getter, Setter setter, std::string text, MenuEntryOptions options)
    : MenuEntrySwitchBase(std::move(text), std::move(options))
    , m_getter(std::move(getter))
    , m_setter(std::move(setter))
{}

std::shared_ptr<MenuEntrySwitch> MenuEntrySwitch::create(UiInstance& instance, Getter getter, Setter setter,
                                                         std::string text, MenuEntryOptions options)
{
    auto entry = std::make_shared<MenuEntrySwitch>(getter, std::move(setter), std::move(text), std::move(options));
    // The read cannot start in the constructor, as the weak pointer it takes needs a shared_ptr
    // that already owns the entry. If the caller drops the entry before the answer comes, the
    // answer is dropped too.
    instance.spawn(readInitial(entry, std::move(getter)), "menu switch read");
    return entry;
}

Task<void> MenuEntrySwitch::setOption(std::optional<bool> option)
{
    if (!option) {
        return nothing();
    }
    // The task gets its own copies of the getter and setter, so they survive if the entry goes
    // while the write runs.
    return writeAndReadBack(std::static_pointer_cast<MenuEntrySwitch>(shared_from_this()), m_getter, m_setter, *option);
}

MenuEntrySwitchSync::MenuEntrySwitchSync(std::shared_ptr<Rx<bool>> curOption, Setter setter, std::string text,
                                         MenuEntryOptions options)
    : MenuEntrySwitchBase(std::move(text), std::move(options))
    , m_curOption(std::move(curOption))
    , m_setter(std::move(setter))
{}

Task<void> MenuEntrySwitchSync::setOption(std::optional<bool> option)
{
    if (!option) {
        return nothing();
    }
    return writeSync(m_curOption, m_setter, *option);
}

// Keeps no link to its entry, so a divider can be built without a shared_ptr.
PopupMenuItems MenuEntryDivider::build(UiInstance& instance, const MenuConfig& config)
{
    return single(std::make_unique<PopupMenuDivider>(instance, config.dividerHeight));
}

} // namespace ui
