#!/usr/bin/python3
"""Guards core_functions.tsv: its size and kinds, unique symbols and methods, method names derived
from their symbols (but for the irregular ones below), known types and well-formed always-values."""

import json
import re
import sys

ARGUMENT_TYPES = {"session_id", "text", "optional_text", "bool", "i32", "u32", "usize", "i32_list", "text_list"}
RESULT_TYPES = {"nothing", "text", "optional_text", "bool", "optional_bool", "i32", "i64", "usize", "optional_i32",
                "f64", "text_list", "optional_i32_list"}
STREAM_ITEMS = {"text", "EventToUI"}
# A letter after a digit is capitalised in these four.
IRREGULAR_METHODS = {
    "wire_main_generate2fa": "mainGenerate2Fa",
    "wire_main_verify2fa": "mainVerify2Fa",
    "wire_main_has_valid_2fa_sync": "mainHasValid2FaSync",
    "wire_session_send2fa": "sessionSend2Fa",
}
WANT_KINDS = {"sync": 85, "async": 201, "stream": 3}


def lower_camel(symbol):
    parts = symbol[len("wire_"):].split("_")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def main():
    problems = []
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
    if lines[0] != "symbol\tmethod\tkind\targuments\tresult":
        problems.append("wrong header: " + lines[0])
    rows = [line.split("\t") for line in lines[1:] if line]
    symbols, methods, kinds = set(), set(), {}
    for n, row in enumerate(rows, start=2):
        if len(row) != 5:
            problems.append(f"line {n}: {len(row)} columns")
            continue
        symbol, method, kind, arguments, result = row
        if symbol in symbols:
            problems.append(f"line {n}: symbol {symbol} twice")
        if method in methods:
            problems.append(f"line {n}: method {method} twice")
        symbols.add(symbol)
        methods.add(method)
        kinds[kind] = kinds.get(kind, 0) + 1
        want_method = IRREGULAR_METHODS.get(symbol, lower_camel(symbol))
        if not symbol.startswith("wire_") or method != want_method:
            problems.append(f"line {n}: {symbol} should be the method {want_method}, not {method}")
        if kind not in WANT_KINDS:
            problems.append(f"line {n}: unknown kind {kind}")
        if result not in (STREAM_ITEMS if kind == "stream" else RESULT_TYPES):
            problems.append(f"line {n}: result {result} for a {kind} function")
        names = set()
        for argument in arguments.split(";") if arguments else []:
            match = re.fullmatch(r"([a-z][A-Za-z0-9]*):([a-z0-9_]+)(?:=(.*))?", argument)
            if not match or match.group(2) not in ARGUMENT_TYPES:
                problems.append(f"line {n}: bad argument {argument}")
                continue
            name, typ, always = match.groups()
            if name in names:
                problems.append(f"line {n}: argument {name} twice")
            names.add(name)
            if always is not None:
                value = json.loads(always)
                if not (typ == "bool" and isinstance(value, bool)) and not (typ == "text" and isinstance(value, str)):
                    problems.append(f"line {n}: always-value {always} of the {typ} argument {name}")
    if len(rows) != 289:
        problems.append(f"{len(rows)} rows, not 289")
    for kind, want in WANT_KINDS.items():
        if kinds.get(kind, 0) != want:
            problems.append(f"{kinds.get(kind, 0)} {kind} functions, not {want}")
    for problem in problems:
        print(problem)
    print(f"{len(rows)} functions: {kinds.get('sync', 0)} sync, {kinds.get('async', 0)} async, "
          f"{kinds.get('stream', 0)} stream")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
