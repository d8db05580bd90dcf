#!/usr/bin/env python3
"""Records what real programs write to an 80 x 24 xterm-256color pty, for the differential test.

Run again to re-record: ./record_streams.py (writes streams/NAME.bin)."""

import os
import pty
import select
import struct
import sys
import termios
import fcntl
import time

HERE = os.path.dirname(os.path.abspath(__file__))

BASH = ["bash", "--norc", "--noprofile", "-i"]

RECORDINGS = {
    "bash_sequences": (BASH, [
        "PS1='$ '\r",
        "printf '\\e]52;c;%s\\a\\e]52;;YQ==\\e\\\\\\e]8;;https://example.org\\ahere\\e]8;;\\a\\n' aGVsbG8=\r",
        "printf '\\e]7;file://host/tmp\\a\\e]0;a title\\a'\r",
        "seq 600\r",
        "printf '\\e[3J'\r",
        "tput smcup; echo on the alternate screen; tput rmcup\r",
        "printf '\\e[?1000;1006h\\e[?1003h\\e[?1002l'\r",
        "printf '\\e[31mred \\e[38;5;200mpink \\e[1;4mbold\\e[0m \\xe4\\xb8\\xad\\xe6\\x96\\x87 wide\\n'\r",
        "ls --color=always -R /usr/share/common-licenses /usr/share/tabset\r",
        "printf '\\e[?2004l'; exit\r",
    ]),
    "vim_mouse": (["vim", "-u", "NONE", "-N", "-i", "NONE"], [
        ":set mouse=a ttymouse=sgr\r",
        "ihello from vim\x1b",
        "o\tsecond line\x1b",
        ":q!\r",
    ]),
    # Left running: the alternate screen, its modes and its text are compared.
    "vim_editing": (["vim", "-u", "NONE", "-N", "-i", "NONE"], [
        ":set mouse=a ttymouse=sgr\r",
        "ihello from vim\x1b",
        "o\tsecond line \u00e9\u4e2d\x1b",
    ]),
    "vttest_menus": (["vttest"], [
        "1\r", "\r", "\r", "\r", "\r", "\r", "\r",
        "0\r",
    ]),
}


def record(command, keys):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    out = bytearray()

    def drain(seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return True
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    return False
                if not chunk:
                    return False
                out.extend(chunk)

    drain(0.8)
    for key in keys:
        os.write(fd, key.encode())
        if not drain(0.5):
            break
    drain(0.5)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    return bytes(out)


def main():
    names = sys.argv[1:] or list(RECORDINGS)
    for name in names:
        command, keys = RECORDINGS[name]
        data = record(command, keys)
        with open(os.path.join(HERE, "streams", name + ".bin"), "wb") as f:
            f.write(data)
        print(name, len(data), "bytes")


if __name__ == "__main__":
    main()
