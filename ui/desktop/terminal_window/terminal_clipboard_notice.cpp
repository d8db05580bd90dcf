/*
 * Shows the card for a blocked clipboard write and passes its two buttons on to the callbacks. It
 * decides nothing itself: the coordinator holds the request and the busy flag, and each change
 * there, like a change of language, sends the card through `rebuild`.
 */
#include "terminal_clipboard_notice.h"

#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <theme_style.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ui {
namespace {

constexpr int kMaxWidth = 640;
constexpr int kIconSize = 20;

} // namespace

// Whether permission is asked is read once, and is false without a current request. That holds for
// the card's life, because the coordinator keeps the flag when it swaps the request. The
// coordinator must outlive the card, and both callbacks must be set, since a click calls them
// unchecked.
TerminalClipboardNotice::TerminalClipboardNotice(UiInstance& instance, Coordinator& coordinator,
                                                 std::function<void()> onNegative, std::function<void()> onPositive,
                                                 QWidget* parent)
    : QFrame(parent)
    , m_instance(instance)
    , m_coordinator(coordinator)
    , m_asksPermission(coordinator.current() && coordinator.current()->asksPermission)
{
    setObjectName("terminalClipboardNotice");
    setMaximumWidth(kMaxWidth);
    const WindowTheme& theme = MyTheme::current(instance);
    const ColorScheme& s = theme.scheme;
    // The selector names this one object: QLabel is a QFrame too, so a bare type selector would
    // give the labels a border and background.
    setStyleSheet(
        "QFrame#terminalClipboardNotice { background: " + cssColor(orElse(s.surfaceContainerHigh, s.surface)) +
        "; border-radius: 8px; border: 1px solid " + cssColor(s.outlineVariant) + "; }");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(IconGlyph::label(icons::kContentCopy, kIconSize, s.onSurface, this));
    m_message = new QLabel(this);
    m_message->setObjectName("terminalClipboardNoticeMessage");
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(theme.text.bodyMedium);
    row->addWidget(m_message, 1);
    m_negative = new QPushButton(this);
    m_negative->setObjectName("terminalClipboardNoticeNegative");
    m_negative->setProperty("buttonKind", "text");
    row->addWidget(m_negative);
    m_positive = new QPushButton(this);
    m_positive->setObjectName("terminalClipboardNoticePositive");
    m_positive->setProperty("buttonKind", "filled");
    row->addWidget(m_positive);
    connect(m_negative, &QPushButton::clicked, this, [onNegative = std::move(onNegative)] { onNegative(); });
    connect(m_positive, &QPushButton::clicked, this, [onPositive = std::move(onPositive)] { onPositive(); });
    // Connected with the card as receiver, so the connection ends when the card is deleted.
    connect(&m_coordinator.changes, &RxBase::changed, this, &TerminalClipboardNotice::rebuild);
    // Comes last, as it writes to the label and buttons made above.
    rebuild();
}

void TerminalClipboardNotice::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
}

void TerminalClipboardNotice::rebuild()
{
    auto text = [this](const char* key) { return QString::fromStdString(translate(m_instance, key)); };
    m_message->setText(text("terminal-clipboard-write-tip"));
    m_negative->setText(text(m_asksPermission ? "Decline" : "Dismiss"));
    m_positive->setText(text(m_asksPermission ? "Enable" : "Copy to clipboard"));
    // False while an action or the close is under way, which keeps a second click from starting
    // another.
    const bool enabled = m_coordinator.buttonsEnabled();
    m_negative->setEnabled(enabled);
    m_positive->setEnabled(enabled);
}

} // namespace ui
