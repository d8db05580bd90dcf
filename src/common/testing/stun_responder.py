"""A STUN Binding responder for the public IPv6 probe's tests, on its own encoding.

    stun_responder.py HOST MODE

Binds UDP HOST port 0, prints the port, then a line per datagram received: "request" for a
Binding request, "other" for anything else. MODE: silent (never answers), ipv4 (answers with an
IPv4 XOR-MAPPED-ADDRESS, 192.0.2.7:4242), noise (first a malformed datagram, an answer to another
transaction, an error-class message type, then a MAPPED-ADDRESS answer of the sender's address).
"""
import socket
import struct
import sys

COOKIE = 0x2112A442


def attribute(kind, value):
    return struct.pack("!HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)


def message(kind, transaction, attributes):
    body = b"".join(attributes)
    return struct.pack("!HHI", kind, len(body), COOKIE) + transaction + body


def xor_mapped_ipv4(transaction, address, port):
    packed = bytes(a ^ b for a, b in zip(socket.inet_aton(address), struct.pack("!I", COOKIE)))
    return attribute(0x0020, struct.pack("!BBH", 0, 1, port ^ (COOKIE >> 16)) + packed)


def mapped(sender):
    host, port = sender[0], sender[1]
    if ":" in host:
        return attribute(0x0001, struct.pack("!BBH", 0, 2, port) + socket.inet_pton(socket.AF_INET6, host))
    return attribute(0x0001, struct.pack("!BBH", 0, 1, port) + socket.inet_aton(host))


def main():
    host, mode = sys.argv[1], sys.argv[2]
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_DGRAM)
    sock.bind((host, 0))
    print(sock.getsockname()[1], flush=True)
    while True:
        data, sender = sock.recvfrom(2048)
        is_request = len(data) == 20 and data[:2] == b"\x00\x01" and data[4:8] == struct.pack("!I", COOKIE)
        print("request" if is_request else "other", flush=True)
        if not is_request or mode == "silent":
            continue
        transaction = data[8:20]
        if mode == "ipv4":
            sock.sendto(message(0x0101, transaction, [xor_mapped_ipv4(transaction, "192.0.2.7", 4242)]), sender)
        elif mode == "noise":
            sock.sendto(b"\x01\x01\x00\x08garbage", sender)
            sock.sendto(message(0x0101, b"\x00" * 12, [mapped(sender)]), sender)
            sock.sendto(message(0x0115, transaction, [mapped(sender)]), sender)
            sock.sendto(message(0x0101, transaction, [attribute(0x0001, b"\x00\x02")]) , sender)
            sock.sendto(message(0x0101, transaction, [mapped(sender)]), sender)


if __name__ == "__main__":
    main()
