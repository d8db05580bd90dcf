#pragma once

namespace bridge {

// One symbol's two slots: its address and the callable bound to it with its C signature.
// Both stay empty until the first use that finds the symbol, and are then kept.
template <class Fn>
struct SymbolSlot
{
    explicit constexpr SymbolSlot(const char* symbolName)
        : name(symbolName)
    {}

    const char* name;
    void* address = nullptr;
    Fn callable = nullptr;
};

} // namespace bridge
