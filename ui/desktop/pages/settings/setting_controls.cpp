/*
 * Builds the controls that settings sections are composed of, and runs the step that unlocks a
 * locked section. A check box reads its option when it is built; a click or tap then starts a
 * coroutine that writes the option, reads it back and only afterwards changes what is shown. The
 * lock card's button leads either to the PIN dialog or to the administrator check, and both are
 * handed the same callback. The factory functions return widgets without a parent, so the layout
 * or card that receives them takes ownership.
 */
#include "setting_controls.h"

#include <option_rules.h>
#include <platform_ffi.h>
#include <radio_row.h>
#include <security_dialogs.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>
#include <window_helpers.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// The label greyed when `enabled` is false.
void colourLabel(QLabel& label, bool enabled)
{
    if (auto grey = disabledTextColor(label, enabled)) {
        label.setStyleSheet(QString("color: %1;").arg(grey->name(QColor::HexArgb)));
    } else {
        label.setStyleSheet({});
    }
}

// The callback is taken by value because the coroutine frame has to own it: the caller may have
// returned long before the answer arrives. The instance is only referenced and must outlive the
// task. A denial runs nothing, so the section stays as it was.
Task<void> checkAdministrator(UiInstance& instance, std::function<void()> onUnlocked)
{
    const bool granted = co_await callMainCheckSuperUserPermission(instance);
    if (granted && onUnlocked) {
        onUnlocked();
    }
}

} // namespace

OptionCheckBox::OptionCheckBox(UiInstance& instance, const std::string& label, std::string key, Options options,
                               QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_key(std::move(key))
    , m_isServer(options.isServer)
    , m_update(std::move(options.update))
    , m_box(new QCheckBox)
    , m_label(new QLabel(translated(instance, label)))
{
    setObjectName(QString::fromStdString("optionCheckBox:" + m_key));
    m_box->setObjectName("box");
    m_label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_box);
    row->addWidget(m_label, 1);
    const bool stored = read();
    const bool fixed = isOptionFixed(instance, m_key);
    // A fake value also disables the box. With a fake false over a stored true, the box shows off,
    // the label is grey and no tap is accepted.
    const bool enabled = options.enabled && !options.fakeValue;
    m_box->setChecked(options.fakeValue.value_or(stored));
    m_active = enabled && !fixed;
    m_box->setEnabled(m_active);
    // A fixed option keeps its normal label: only a disabled box greys it.
    colourLabel(*m_label, enabled);
    // Qt emits clicked for user input but not for setChecked(), so setting the box here or in
    // change() starts no further write. The box has already flipped when this runs: clicking a box
    // that is on gives on = false, the box goes back to checked, and change(false) is spawned.
    connect(m_box, &QCheckBox::clicked, this, [this](bool on) {
        // The box shows what the core holds, after the write.
        m_box->setChecked(!on);
        m_instance.spawn(change(on), "settings: option check box");
    });
}

// Tells a change() still waiting for its write that the widget is gone. The flag is shared, so it
// outlives this object for as long as a coroutine holds it.
OptionCheckBox::~OptionCheckBox()
{
    *m_alive = false;
}

bool OptionCheckBox::read()
{
    // Has to choose the same store as change() does, or the read-back would not see what was just
    // written.
    return m_isServer ? mainGetBoolOptionSync(m_instance, m_key) : mainGetLocalBoolOptionSync(m_instance, m_key);
}

void OptionCheckBox::toggle()
{
    // The row and its label stay enabled for an inert option, so disabling the box alone would not
    // stop a tap; it is refused here.
    if (m_active) {
        m_instance.spawn(change(!value()), "settings: option check box");
    }
}

void OptionCheckBox::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the row and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        toggle();
    }
    QWidget::mouseReleaseEvent(event);
}

Task<void> OptionCheckBox::change(bool on)
{
    // Copied into the coroutine frame because the widget may be destroyed while the write is
    // pending. After the co_await no member may be touched until this flag has been checked.
    auto alive = m_alive;
    UiInstance& instance = m_instance;
    const std::string key = m_key;
    if (m_isServer) {
        co_await mainSetBoolOption(instance, key, on);
    } else {
        co_await mainSetLocalBoolOption(instance, key, on);
    }
    if (!*alive) {
        co_return;
    }
    const bool now = read();
    // A write that failed or was overruled shows up here. If off was asked for and the core still
    // answers on, the box stays on and the callback receives true, not the requested value.
    if (now != on) {
        log::warn(kLogTarget, "option " + key + " kept its value after a change");
    }
    m_box->setChecked(now);
    // Runs after the box is set, so a callback that asks value() gets the same answer as its
    // argument.
    if (m_update) {
        m_update(now);
    }
}

QWidget* settingsRadio(UiInstance& instance, const QString& value, const QString& groupValue, const std::string& label,
                       std::function<void(const QString&)> onChanged)
{
    auto* title = new QLabel(translated(instance, label));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    // Has to be read before the callback is moved into the row, since a moved-from std::function
    // may be empty.
    const bool enabled = bool(onChanged);
    auto* row = new RadioRow(title, value, groupValue, std::move(onChanged));
    row->setObjectName("settingsRadio:" + value);
    row->radio().setEnabled(enabled);
    colourLabel(*title, enabled);
    return row;
}

SettingsCard::SettingsCard(UiInstance& instance, const std::string& title, std::vector<QWidget*> children,
                           QWidget* parent)
    : QFrame(parent)
    , m_instance(instance)
{
    setObjectName(QString::fromStdString("settingsCard:" + title));
    setMaximumWidth(kMaxWidth);
    // The vertical Maximum policy makes the size hint the upper limit, so a card does not stretch
    // to fill a tall column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(4);
    auto* heading = new QLabel(translated(instance, title));
    heading->setObjectName("cardTitle");
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    // Set before the loop, because add() goes through it.
    m_body = column;
    for (QWidget* child : children) {
        add(child);
    }
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MyTheme::current(m_instance).scheme.surfaceContainerLowest);
    painter.drawRoundedRect(rect(), kRadius, kRadius);
}

void SettingsCard::add(QWidget* child)
{
    // Null is skipped, so an optional control can be passed in the list without a check by the
    // caller.
    if (child) {
        m_body->addWidget(child);
    }
}

QPushButton* settingsButton(UiInstance& instance, const std::string& label, std::function<void()> onPressed,
                            std::optional<std::string> tip)
{
    auto* button = new QPushButton(translated(instance, label));
    button->setObjectName(QString::fromStdString("settingsButton:" + label));
    QColor disabled = MyTheme::current(instance).scheme.onSurface;
    // Disabled text is the normal surface text at 38 % opacity. HexArgb keeps that alpha in the
    // style sheet; the default colour name would drop it.
    disabled.setAlphaF(0.38);
    button->setStyleSheet(
        "QPushButton { " + varnoTonalButtonStyle(instance).declarations() +
        " padding: 6px 16px; border: none; } QPushButton:disabled { color: " + disabled.name(QColor::HexArgb) + "; }");
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (tip) {
        button->setToolTip(translated(instance, *tip));
    }
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
        // An empty callback is allowed and makes the button do nothing; calling it would throw
        // std::bad_function_call.
        if (onPressed) {
            onPressed();
        }
    });
    return button;
}

SectionLock::SectionLock(UiInstance& instance)
    : locked(callCore(instance, [](auto& core) { return core.mainIsInstalled(); }).value_or(false))
{}

void unlockSettings(UiInstance& instance, std::function<void()> onUnlocked)
{
    // The PIN goes to the dialog only, which compares it; it is never logged.
    std::string pin = callCore(instance, [](auto& core) { return core.mainGetUnlockPin(); }).value_or(std::string());
    // An empty PIN, which also stands for no answer from the core, goes on to the administrator
    // check.
    if (!pin.empty() && !isUnlockPinDisabled(instance)) {
        checkUnlockPinDialog(instance, std::move(pin), std::move(onUnlocked));
        return;
    }
    instance.spawn(checkAdministrator(instance, std::move(onUnlocked)), "settings: administrator check");
}

QVBoxLayout* scrollingSection(QWidget& section)
{
    // The section must not have a layout yet, since Qt does not install a second one on the same
    // widget.
    auto* outer = new QVBoxLayout(&section);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("sectionScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 20, 20, 20);
    // Qt wants the content's layout in place before this call; a widget whose layout comes later
    // may stay invisible. Cards can still be added to the column afterwards, because the scroll
    // area resizes its content.
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    return column;
}

QWidget* settingsLockCard(UiInstance& instance, bool locked, std::function<void()> onUnlocked)
{
    if (!locked) {
        return nullptr;
    }
    auto* tip = new QLabel(translated(instance, "varno-settings-locked-tip"));
    tip->setTextFormat(Qt::PlainText);
    tip->setWordWrap(true);
    auto* card = new SettingsCard(
        instance, "varno-settings-locked",
        {tip, settingsButton(instance, "varno-unlock", [&instance, onUnlocked = std::move(onUnlocked)] {
             // Passes a copy and keeps its own, so the button works again after a denied check.
             unlockSettings(instance, onUnlocked);
         })});
    return card;
}

} // namespace ui
