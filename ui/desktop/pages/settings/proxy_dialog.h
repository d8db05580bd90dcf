#pragma once

// The "Socks5/Http(s) Proxy" dialog: the proxy address, user name and password that the core
// keeps as one record. OK checks the address with the core (the part after its scheme) and
// stores the three texts; a rejected address shows the core's message under its field. The user
// name and the password never reach a log line.

#include <task.h>
#include <ui_instance.h>

namespace ui {

inline constexpr int kProxyDialogMinWidth = 500;

// Reads the stored record, then shows the dialog in the window's dialog manager; returns once
// it is shown.
Task<void> changeSocks5Proxy(UiInstance& instance);

} // namespace ui
