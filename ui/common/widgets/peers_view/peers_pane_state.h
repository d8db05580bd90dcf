#pragma once

// The search text and sort key of the connection pane, one of each per window, shared by every
// peer view: a search typed on one tab filters them all.

#include <rx.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QString>

#include <string>

namespace ui {

// Starts empty.
Rx<QString>& peerSearchText(UiInstance& instance);
// The search field's text, made at first use from peerSearchText and feeding it on every edit.
QLineEdit& peerSearchTextController(UiInstance& instance);
// "peer-sorting" as stored, read at first use; empty when unset.
Rx<std::string>& peerSort(UiInstance& instance);

} // namespace ui
