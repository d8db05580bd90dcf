/*
 * Finds core functions by name in the running process through dlsym.
 */
#include "tarnwick_wire.h"

#include <dlfcn.h>

namespace bridge {

SymbolLookup processLookup()
{
    return [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
}

} // namespace bridge
