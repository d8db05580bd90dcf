#!/usr/bin/python3
"""An independent caller of the core's C interface: python3's ctypes, reading values by their byte
offsets alone. Loads the stand-in core given on the command line."""

import ctypes
import sys
import threading

TAG_BOOL, TAG_INT32, TAG_INT64, TAG_TEXT, TAG_LIST = 1, 2, 3, 5, 6


def read(address, offset, ctype):
    return ctype.from_address(address + offset).value


def decode(address):
    """A WireValue at `address` as a python value, by the offsets of the layout."""
    tag = read(address, 0, ctypes.c_int32)
    if tag == 0:
        return None
    if tag == TAG_BOOL:
        return read(address, 8, ctypes.c_uint8) != 0
    if tag == TAG_INT32:
        return read(address, 8, ctypes.c_int32)
    if tag == TAG_INT64:
        return read(address, 8, ctypes.c_int64)
    if tag == TAG_TEXT:
        return ctypes.string_at(read(address, 8, ctypes.c_void_p)).decode("utf-8")
    if tag == TAG_LIST:
        count = read(address, 8, ctypes.c_int64)
        items = read(address, 16, ctypes.c_void_p)
        return [decode(read(items, 8 * i, ctypes.c_void_p)) for i in range(count)]
    raise ValueError(f"tag {tag} is not expected here")


def new_bytes(core, data):
    record = core.new_uint_8_list_0(len(data))
    storage = read(record, 0, ctypes.c_void_p)
    assert read(record, 8, ctypes.c_int32) == len(data), "the count follows the storage pointer"
    ctypes.memmove(storage, data, len(data))
    return record


def main():
    core = ctypes.CDLL(sys.argv[1])
    core.new_uint_8_list_0.restype = ctypes.c_void_p
    core.new_uint_8_list_0.argtypes = [ctypes.c_int32]
    core.free_WireSyncReturn.argtypes = [ctypes.c_void_p]
    core.wire_session_get_rgba_size.restype = ctypes.c_void_p
    core.wire_session_get_rgba_size.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    core.wire_cm_get_config.argtypes = [ctypes.c_int64, ctypes.c_void_p]

    # Sync: a session id and a usize in, [payload, ok] out.
    answer = core.wire_session_get_rgba_size(new_bytes(core, bytes(range(16))), 0)
    value = decode(answer)
    core.free_WireSyncReturn(answer)
    if value != [0, True]:
        print(f"sync answer {value!r}, expected [0, True]")
        return 1

    # Async: the reply comes to our post function from a core thread.
    replies = []
    arrived = threading.Event()
    post_type = ctypes.CFUNCTYPE(ctypes.c_bool, ctypes.c_int64, ctypes.c_void_p)

    def post(port, message):
        replies.append((port, decode(message)))
        arrived.set()
        return True

    post_fn = post_type(post)
    core.store_post_message_fn.argtypes = [post_type]
    core.store_post_message_fn(post_fn)
    core.wire_cm_get_config(77, new_bytes(core, b"hide_cm"))
    if not arrived.wait(60):
        print("no reply arrived")
        return 1
    if replies != [(77, [0, ""])]:
        print(f"reply {replies!r}, expected [(77, [0, ''])]")
        return 1
    print("ctypes peer: sync answer and async reply decoded by offsets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
