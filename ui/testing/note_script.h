#pragma once

// The end-of-connection note in a window's tests: every session owes it (so its dialog asks
// before a session tab closes), and the open note dialog is cancelled the way a person would.

#include "scripted_core.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace ui::testing {

inline void oweEndOfConnectionNote(ScriptedCore& core)
{
    core.setOption("local", "allow-ask-for-note", "Y");
    core.answer("sessionGetAuditServerSync", "https://audit.example");
    core.answer("sessionGetAuditGuid", "guid-7");
    core.answer("willSessionCloseCloseSession", true);
    core.clearScript("sessionGetLastAuditNote");
}

// The note dialog's field, while one shows in `window`.
inline QWidget* endOfConnectionNoteField(QWidget& window)
{
    auto* field = window.findChild<QWidget*>("noteField");
    return field && field->isVisible() ? field : nullptr;
}

// Escape in the shown note; false when none shows. The caller runs what is due afterwards.
inline bool cancelEndOfConnectionNote(QWidget& window)
{
    QWidget* field = endOfConnectionNoteField(window);
    if (!field) {
        return false;
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field, Qt::Key_Escape);
    return true;
}

} // namespace ui::testing
