#pragma once

// The selectable view of one message: a plain-text label whose copy (the key and the context
// menu's entry) puts only plain text on the clipboard, never a rich-text form of it. It shows the
// text broken as the bubbles break it, and copies the characters as they were sent.

#include "breakable_text.h"

#include <QLabel>

namespace ui {

class ChatMessageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ChatMessageLabel(QWidget* parent = nullptr);
    void setMessage(const QString& text);
    const QString& message() const { return m_text.original(); }
    // The selection with its line breaks as newlines.
    QString selectedPlainText() const;
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BreakableText m_text{QString()};
};

} // namespace ui
