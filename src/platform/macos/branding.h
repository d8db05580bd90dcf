#pragma once

// The product words of the templates and scripts replaced by the running names.

#include "embedded_resource.h"

#include <optional>
#include <string>
#include <string_view>

namespace libtarnwick::platform::macos {

// In order: the placeholder bundle identifier (ORG + ".varno") by the main bundle's identifier
// when there is one, every "tarnwick" by the application name in lower case, every "Tarnwick"
// by the application name.
std::string brand_template(std::string_view text);

// An embedded file with its text branded; the only way the scripts are handed out.
std::optional<EmbeddedFile> branded_resource(std::string_view name);

// ORG + "." + the application name: the launchd labels and property-list names start with it.
std::string launchd_label_base();

} // namespace libtarnwick::platform::macos
