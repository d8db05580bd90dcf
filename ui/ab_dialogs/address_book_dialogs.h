#pragma once

// The dialogs that change the address books of the signed-in user: the tags of peers, adding
// peers to a book, a peer's note and the password a peer is shared with. Every change goes
// through the window-wide session root's address-book model; Escape cancels each of them.

#include <peer.h>

#include <task.h>
#include <ui_instance.h>

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace ui {

inline constexpr int kNoteMaxLength = 300;

// `edit` in password mode beside its eye button, which shows or hides the characters.
QWidget* abPasswordInput(UiInstance& instance, QLineEdit* edit);
// The amber notice "share_warning_tip" of a shared book (object name "shareWarning").
QWidget* abShareWarning(UiInstance& instance);
// A peer's note field: at most 300 characters (a surrogate pair never split), one to three lines
// high; `changed` hears the length after each edit.
QPlainTextEdit* abNoteField(const QString& text, std::function<void(int)> changed = {});

// "Edit Tag": the current book's tags as chips, `submit` awaited with the chosen names.
void editAbTagDialog(UiInstance& instance, std::vector<std::string> tags,
                     std::function<Task<void>(std::vector<std::string>)> submit);
// Adds at once to a lone personal book, else asks which writable book; the one shown on the
// address-book tab is not offered.
Task<void> addPeersToAbDialog(UiInstance& instance, std::vector<Peer> peers);
// "Edit note" of the peer in the current book; the note is stored as typed.
void editAbPeerNoteDialog(UiInstance& instance, std::string id);
// Sets or removes the password the peer is shared with in the book.
void setSharedAbPasswordDialog(UiInstance& instance, std::string abName, Peer peer);

} // namespace ui
