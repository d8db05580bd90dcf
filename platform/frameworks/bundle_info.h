#pragma once

#include <optional>
#include <string>

namespace platform::frameworks {

// Foundation's main bundle of the running process. On Linux nothing runs from a bundle, so
// there is no identifier unless a test sets the one a bundle would give.
class BundleInfo
{
public:
    // The main bundle's identifier as UTF-8 text (invalid bytes replaced); none without one.
    static std::optional<std::string> main_bundle_identifier();
    static void set_main_bundle_identifier(std::optional<std::string> identifier);
};

} // namespace platform::frameworks
