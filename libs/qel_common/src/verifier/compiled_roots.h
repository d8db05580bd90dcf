#pragma once

// The public web-PKI trust anchors compiled into the program: the Mozilla CA list as Debian's
// ca-certificates ships it at build time, one DER certificate each.

#include <cstddef>
#include <span>

namespace qel_common::verifier {

struct CompiledRoot
{
    const unsigned char* der;
    std::size_t size;
};

std::span<const CompiledRoot> compiled_roots();

} // namespace qel_common::verifier
