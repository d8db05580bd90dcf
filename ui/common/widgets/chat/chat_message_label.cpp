/*
 * Lets the user select a message's text and copy it in its original form. The label displays the
 * shown form of a BreakableText, and selection positions count in that form. Both the copy key and
 * the menu entry go through copySelection(), which maps the selection back to the original and
 * leaves the clipboard alone when nothing is selected.
 */
#include "chat_message_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace ui {

ChatMessageLabel::ChatMessageLabel(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("chatMessageText"));
    // Peer text: shown as the characters it holds, never as markup or links.
    setTextFormat(Qt::PlainText);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrap(true);
    setContentsMargins(0, 0, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ChatMessageLabel::setMessage(const QString& text)
{
    // Text and mapping change together; otherwise selection positions would be looked up in
    // another message.
    m_text = BreakableText(text);
    setText(m_text.shown());
}

QString ChatMessageLabel::selectedPlainText() const
{
    const int start = selectionStart();
    if (start < 0) {
        return {};
    }
    // Three characters selected from position 5 ask for the original between 5 and 8, the end
    // being exclusive.
    return m_text.originalBetween(start, start + int(selectedText().size()));
}

void ChatMessageLabel::copySelection() const
{
    if (hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedPlainText());
    }
}

void ChatMessageLabel::keyPressEvent(QKeyEvent* event)
{
    // Caught before QLabel, whose own copy would take the text as shown.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ChatMessageLabel::contextMenuEvent(QContextMenuEvent* event)
{
    // The entries and texts of the label's own menu, with our copy.
    QMenu menu(this);
    // Using Qt's own translation context reuses the wording of its standard text menus.
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                   &ChatMessageLabel::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    menu.addSeparator();
    QAction* all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                                  [this] { setSelection(0, int(text().size())); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
}

} // namespace ui
