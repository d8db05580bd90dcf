"""Writes the compiled-in trust anchors: one DER array per PEM certificate file given."""

import base64
import sys


def der_blocks(path):
    blocks, inside, lines = [], False, []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line == "-----BEGIN CERTIFICATE-----":
                inside, lines = True, []
            elif line == "-----END CERTIFICATE-----":
                blocks.append(base64.b64decode("".join(lines)))
                inside = False
            elif inside:
                lines.append(line)
    return blocks


def main():
    out_path, sources = sys.argv[1], sorted(sys.argv[2:])
    ders = [der for path in sources for der in der_blocks(path)]
    with open(out_path, "w", encoding="ascii") as out:
        out.write("// Generated at build time from the system's copy of the Mozilla CA list.\n")
        out.write('#include "verifier/compiled_roots.h"\n\nnamespace qel_common::verifier {\nnamespace {\n')
        for i, der in enumerate(ders):
            out.write("const unsigned char kRoot%d[] = {%s};\n" % (i, ",".join(str(b) for b in der)))
        out.write("const CompiledRoot kRoots[] = {\n")
        for i, der in enumerate(ders):
            out.write("    {kRoot%d, %d},\n" % (i, len(der)))
        out.write("};\n} // namespace\n\n")
        out.write("std::span<const CompiledRoot> compiled_roots()\n{\n    return kRoots;\n}\n\n")
        out.write("} // namespace qel_common::verifier\n")


main()
