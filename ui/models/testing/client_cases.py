"""Client record cases for the record's test, and the check of its JSON output.

cases: prints a JSON list of {"name", "json", "ok"}: the full record, then for every key the
record without it, with null, and with a value of another type; a few range and extra-key cases.
check: reads compact JSON texts, one a line, and prints those that Python does not write back
the same (key order included); exits 1 when there is one.
"""
import json
import sys

FULL = {
    "id": 7, "authorized": True, "is_file_transfer": False, "is_view_camera": False, "is_terminal": True,
    "port_forward": "", "name": "Anna", "avatar": "data:image/png;base64,AA==", "peer_id": "123456789",
    "keyboard": True, "clipboard": False, "audio": True, "file": True, "restart": False, "recording": True,
    "block_input": False, "privacy_mode": True, "disconnected": False, "from_switch": True,
    "in_voice_call": False, "incoming_voice_call": True,
}
OPTIONAL = {"is_terminal", "avatar", "privacy_mode"}


def other_type(value):
    if isinstance(value, bool):
        return 1
    if isinstance(value, int):
        return str(value)
    return 5


def cases():
    table = [{"name": "full", "json": json.dumps(FULL), "ok": True}]
    for key, value in FULL.items():
        missing = {k: v for k, v in FULL.items() if k != key}
        table.append({"name": key + " missing", "json": json.dumps(missing), "ok": key in OPTIONAL})
        table.append({"name": key + " null", "json": json.dumps(dict(FULL, **{key: None})), "ok": key in OPTIONAL})
        table.append({"name": key + " wrong type", "json": json.dumps(dict(FULL, **{key: other_type(value)})),
                      "ok": False})
    for name, value, ok in [("id i32 max", 2**31 - 1, True), ("id i32 min", -2**31, True),
                            ("id above i32", 2**31, False), ("id below i32", -2**31 - 1, False),
                            ("id real", 7.0, False)]:
        table.append({"name": name, "json": json.dumps(dict(FULL, id=value)), "ok": ok})
    table.append({"name": "unknown key", "json": json.dumps(dict(FULL, extra=[1])), "ok": True})
    table.append({"name": "not an object", "json": json.dumps([FULL]), "ok": False})
    print(json.dumps(table))


def check():
    bad = 0
    for line in sys.stdin.read().splitlines():
        if json.dumps(json.loads(line), separators=(",", ":")) != line:
            print("differs: " + line)
            bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    cases() if sys.argv[1] == "cases" else check()
