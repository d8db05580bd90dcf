#!/usr/bin/env python3
"""A raw byte logger for a pty: switches the terminal's modes, then writes every read as hex.

usage: raw_logger.py LOG MODES_HEX
MODES_HEX is written to the terminal first (the mouse modes to set, as hex), then "ready".
Each read of the pty becomes one line of hex in LOG.
"""
import os
import sys
import tty

log_path, modes = sys.argv[1], bytes.fromhex(sys.argv[2])
tty.setraw(0)
os.write(1, modes + b"ready\r\n")
with open(log_path, "a", encoding="ascii") as log:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        log.write(data.hex() + "\n")
        log.flush()
