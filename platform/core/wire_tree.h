#pragma once

// WireValue trees in the core's own memory (malloc), as a C core would make them.

#include "core_abi.h"
#include "core_value.h"

#include <functional>

namespace standin_core {

// `adoptExternal` receives each external typed array's elements and gives the release context.
using ExternalAdopter = std::function<void*(void* elements, std::int64_t count)>;

WireValue* buildTree(const CoreValue& value, const ExternalAdopter& adoptExternal);
// Frees the tree; the elements of external typed arrays stay until their release.
void freeTree(WireValue* value);

void releaseExternal(std::int64_t count, void* context);

} // namespace standin_core
