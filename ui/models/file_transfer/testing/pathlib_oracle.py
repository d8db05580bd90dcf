"""Answers split, join, parent and relative_to of pure POSIX and Windows paths for each case."""
import json
import pathlib
import sys

out = []
for case in json.load(sys.stdin):
    flavour = pathlib.PureWindowsPath if case["windows"] else pathlib.PurePosixPath
    a = flavour(case["a"])
    b = flavour(case["b"])
    try:
        relative = str(a.relative_to(b))
    except ValueError:
        relative = None
    out.append({"split": list(a.parts), "join": str(a.joinpath(b)), "dirname": str(a.parent), "relative": relative})
json.dump(out, sys.stdout)
