/*
 * Turns translation keys and account failures into display text, and passes a server's token on to
 * the user model.
 */
#include "sign_in_helpers.h"

#include <ffi.h>
#include <redact.h>
#include <translate_options.h>

namespace ui {

QString signInText(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

QString accountFailureText(UiInstance& instance, const AccountFailure& failure, const std::string& otherPrefix)
{
    // A refusal's error serves as the translation key and ignores the prefix; the other
    // alternative is a plain string, redacted before it is shown.
    if (const auto* refused = std::get_if<RequestException>(&failure)) {
        return QString::fromStdString(translate(instance, refused->error));
    }
    return QString::fromStdString(otherPrefix + redactText(std::get<std::string>(failure)));
}

std::string errorPrefix(UiInstance& instance)
{
    return translate(instance, "Error") + ": ";
}

Task<bool> setLoggedInBy(UiInstance& instance, const LoginResponse& answer)
{
    FFI* root = globalFFI(instance);
    // The token is dereferenced below, so its presence is checked here.
    if (!root || answer.type != "access_token" || !answer.accessToken) {
        co_return false;
    }
    co_await root->userModel.setLoggedIn(*answer.accessToken, answer.user);
    co_return true;
}

} // namespace ui
