#pragma once

// How a provider of the login options is named on its button, and which bundled icon it has.

#include <QString>

namespace ui {

struct OidcProviderBranding
{
    QString displayName;
    QString iconKey;
};

// "azure" is shown as Microsoft; GitHub and GitLab keep their capitals; others are capitalised.
OidcProviderBranding oidcProviderBranding(const QString& name);

} // namespace ui
