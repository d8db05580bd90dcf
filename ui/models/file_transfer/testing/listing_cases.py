"""Writes the mixed-type cases of the directory JSON with whether a strict reader accepts them."""
import json
import sys

json.load(sys.stdin)

GOOD_ENTRY = {"entry_type": 4, "modified_time": 1700000000, "name": "a.txt", "size": 12}
cases = []


def case(name, directory, accept):
    cases.append({"name": name, "text": json.dumps(directory), "accept": accept})


def listing(entry=None, **top):
    directory = {"id": 0, "path": "/tmp", "entries": [entry if entry is not None else dict(GOOD_ENTRY)]}
    for key, value in top.items():
        if value is MISSING:
            del directory[key]
        else:
            directory[key] = value
    return directory


MISSING = object()
VALUES = [("int", 12, True), ("float", 12.0, False), ("text", "12", False), ("null", None, False),
          ("missing", MISSING, False), ("bool", True, False)]
for key in ("entry_type", "modified_time", "size"):
    for label, value, accept in VALUES + [("2^63", 2**63, False), ("2^63-1", 2**63 - 1, True),
                                          ("-2^63", -2**63, True), ("2^64", 2**64, False)]:
        entry = dict(GOOD_ENTRY)
        if value is MISSING:
            del entry[key]
        else:
            entry[key] = value
        case(key + " " + label, listing(entry), accept)
for label, value, accept in VALUES + [("2^31", 2**31, False), ("2^31-1", 2**31 - 1, True), ("2^63", 2**63, False)]:
    case("id " + label, listing(id=value), accept)
for label, value, accept in [("text", "x", True), ("int", 12, False), ("null", None, False), ("missing", MISSING, False)]:
    entry = dict(GOOD_ENTRY)
    if value is MISSING:
        del entry["name"]
    else:
        entry["name"] = value
    case("name " + label, listing(entry), accept)
case("path missing", listing(path=MISSING), False)
case("path empty", listing(path=""), True)
case("entries missing", listing(entries=MISSING), False)
case("entries object", listing(entries={}), False)
case("entry not an object", listing(entries=[12]), False)
json.dump(cases, sys.stdout)
