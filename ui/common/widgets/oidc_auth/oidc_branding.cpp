/*
 * Maps a provider's name to its button text and icon key, comparing in lower case, so "GitHub" and
 * "github" give the same branding.
 */
#include "oidc_branding.h"

#include <text_helpers.h>

namespace ui {

OidcProviderBranding oidcProviderBranding(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == "azure") {
        return {QStringLiteral("Microsoft"), QStringLiteral("microsoft")};
    }
    if (lower == "github") {
        return {QStringLiteral("GitHub"), lower};
    }
    if (lower == "gitlab") {
        return {QStringLiteral("GitLab"), lower};
    }
    return {toCapitalized(name), lower};
}

} // namespace ui
