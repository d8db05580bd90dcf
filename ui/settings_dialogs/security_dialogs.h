#pragma once

// The security section's dialogs: two-factor set-up (a QR code of the core's link, a code that
// verifies itself at six digits), the messaging-bot link and the unlock PIN. The secret, the
// token and the PIN stay in the dialog's inputs and the core calls; none reaches a log line.

#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <string>
#include <string_view>

namespace ui {

// Turns two-factor authentication off (clearing every trusted device) when it is on, else shows
// the set-up dialog; `callback` runs after either change.
Task<void> change2fa(UiInstance& instance, std::function<void()> callback);
// Unlinks the bot when one is linked, else shows the set-up dialog.
Task<void> changeBot(UiInstance& instance, std::function<void()> callback);
// Asks for the PIN; the right one runs `callback` and closes. Attempts are not limited: the PIN
// only locks settings the core already handed to this process.
void checkUnlockPinDialog(UiInstance& instance, std::string expectedPin, std::function<void()> callback);

// The text after "secret=" up to the next "&" or the end; empty without one.
std::string twoFactorSecret(std::string_view link);
// Equal texts, in a time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace ui
