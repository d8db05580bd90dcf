#pragma once

// The core's list of local input sources, a JSON list of [key, label]: outside input, decoded
// here alone so that a fuzz target can reach it.

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct InputSource
{
    std::string key;
    std::string label;
};

struct InputSourceList
{
    // Only elements that are two texts.
    std::vector<InputSource> sources;
    // Why the text did not decode; then there are no sources.
    std::optional<std::string> error;
};

InputSourceList decodeInputSources(const std::string& text);

} // namespace ui
