#pragma once

// TarnwickWire: the lookup function given at construction and the two slots of each of the 294
// symbols. A symbol is looked up by its exact name at first use and kept; a failed lookup leaves
// both slots empty, so the next use looks again.

#include "bridge_error.h"
#include "wire_slots.h"

#include <result.h>

#include <functional>
#include <string>

namespace bridge {

using qel_common::Result;

using SymbolLookup = std::function<void*(const char* name)>;

// The running process's own symbol table (dlsym with RTLD_DEFAULT).
SymbolLookup processLookup();

class TarnwickWire
{
public:
    explicit TarnwickWire(SymbolLookup lookup)
        : m_lookup(std::move(lookup))
    {}

    WireSlots& slots() { return m_slots; }

    template <class Fn>
    Result<Fn, BridgeError> bind(SymbolSlot<Fn>& slot)
    {
        if (slot.callable != nullptr) {
            return slot.callable;
        }
        void* address = m_lookup(slot.name);
        if (address == nullptr) {
            return bridgeFailure(std::string(slot.name) + ": symbol not found in the process");
        }
        slot.address = address;
        slot.callable = reinterpret_cast<Fn>(address);
        return slot.callable;
    }

private:
    SymbolLookup m_lookup;
    WireSlots m_slots;
};

} // namespace bridge
