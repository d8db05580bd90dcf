#pragma once

// What the sign-in dialogs share: their texts, the text a failed account request leaves (the
// server's refusal through the translation, any other failure after a prefix, its secrets
// masked), and signing in with a server's answer.

#include <user_records.h>

#include <task.h>
#include <ui_instance.h>

#include <QString>

#include <string>

namespace ui {

// The translation of `key` as a QString.
QString signInText(UiInstance& instance, const std::string& key);
QString accountFailureText(UiInstance& instance, const AccountFailure& failure, const std::string& otherPrefix);
// translate("Error") + ": ", the prefix of registration, verification and resend failures.
std::string errorPrefix(UiInstance& instance);
// Signs in with an answer of type "access_token" that carries a token; false for any other.
Task<bool> setLoggedInBy(UiInstance& instance, const LoginResponse& answer);

} // namespace ui
