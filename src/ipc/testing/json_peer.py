"""The independent JSON peer of the IPC tests: Debian's Python reads what we write and writes
what we must read. Input and output are JSON on stdin and stdout."""

import json
import random
import re
import struct
import sys
from fractions import Fraction


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key")
    return dict(pairs)


TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?|.', re.S)


def f32_bits(value):
    try:
        return struct.unpack('<I', struct.pack('<f', value))[0]
    except OverflowError:
        return None


def same_text(ours, theirs):
    """Byte equality, except that numbers with a fraction or exponent compare as f32 values."""
    a = TOKEN.findall(ours)
    b = TOKEN.findall(theirs)
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x == y:
            continue
        floats = [t for t in (x, y) if re.fullmatch(r'-?\d+(\.\d+)?([eE][-+]?\d+)?', t)]
        if len(floats) != 2 or f32_bits(float(x)) != f32_bits(float(y)):
            return False
    return True


def reversed_records(value):
    if isinstance(value, list):
        return [reversed_records(v) for v in value]
    if not isinstance(value, dict):
        return value
    items = [(k, reversed_records(v)) for k, v in value.items()]
    tagged = 't' in value and all(k in ('t', 'c') for k in value)
    return dict(items if tagged else list(reversed(items)))


def same_bytes(texts):
    failures = []
    for text in texts:
        again = json.dumps(json.loads(text, object_pairs_hook=no_duplicates), separators=(',', ':'),
                           ensure_ascii=False)
        if not same_text(text, again):
            failures.append(text + ' became ' + again)
    return failures


def rewrite(texts):
    out = []
    for text in texts:
        value = json.loads(text, object_pairs_hook=no_duplicates)
        out.append([json.dumps(value, ensure_ascii=True), json.dumps(value, indent=2),
                    json.dumps(reversed_records(value), separators=(',', ':'), ensure_ascii=False)])
    return out


def shuffled(value, rng, content_first):
    """Members of every object in a seeded random order; with `content_first`, "c" before "t"."""
    if isinstance(value, list) and value and isinstance(value[0], tuple):
        items = [(k, shuffled(v, rng, content_first)) for k, v in value]
        rng.shuffle(items)
        if content_first:
            keys = [k for k, _ in items]
            if 't' in keys and 'c' in keys and keys.index('t') < keys.index('c'):
                t, c = keys.index('t'), keys.index('c')
                items[t], items[c] = items[c], items[t]
        return items
    if isinstance(value, list):
        return [shuffled(v, rng, content_first) for v in value]
    return value


class Pairs(dict):
    """An object kept as its list of members, so that json.dumps writes them in that order."""

    def __init__(self, items):
        super().__init__(items)
        self._items = items

    def items(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def __bool__(self):
        return bool(self._items)


def as_dumpable(value):
    if isinstance(value, list) and value and isinstance(value[0], tuple):
        return Pairs([(k, as_dumpable(v)) for k, v in value])
    if isinstance(value, list) and not value:
        return value
    if isinstance(value, list):
        return [as_dumpable(v) for v in value]
    return value


def permuted(texts):
    """For every text: its members shuffled (fixed seed), and shuffled with "c" forced before
    "t", each dumped compact, with indent=1 and with ensure_ascii=True."""
    rng = random.Random(20261221)
    out = []
    for text in texts:
        value = json.loads(text, object_pairs_hook=lambda pairs: pairs or Pairs([]))
        variants = []
        for content_first in (False, True):
            tree = as_dumpable(shuffled(value, rng, content_first))
            variants += [json.dumps(tree, separators=(',', ':'), ensure_ascii=False), json.dumps(tree, indent=1),
                         json.dumps(tree, ensure_ascii=True)]
        out.append(variants)
    return out


def nearest_f32_bits(text):
    """The f32 that the decimal text rounds to (nearest, ties to even), computed exactly."""
    negative = text.startswith('-')
    q = abs(Fraction(text))
    sign = 0x80000000 if negative else 0
    if q == 0:
        return sign
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    e = max(e, -126)
    m = q / Fraction(2) ** (e - 23)
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    if whole == 1 << 24:
        whole >>= 1
        e += 1
    if e > 127:
        return sign | 0x7F800000
    if whole < (1 << 23):
        return sign | whole
    return sign | ((e + 127) << 23) | (whole - (1 << 23))


def significant_digits(text):
    mantissa = re.split('[eE]', text.lstrip('-'))[0].replace('.', '').lstrip('0').rstrip('0')
    return max(len(mantissa), 1)


def shortest_digits(bits):
    value = struct.unpack('<f', struct.pack('<I', bits))[0]
    for n in range(1, 10):
        if f32_bits(float('%.*e' % (n - 1, value))) == bits:
            return n
    return 10


def f32(pairs):
    failures = []
    for bits, text in pairs:
        if nearest_f32_bits(text) != bits:
            failures.append('%08x written %s reads back as %08x' % (bits, text, nearest_f32_bits(text)))
        elif significant_digits(text) > shortest_digits(bits):
            failures.append('%08x written %s; %d digits suffice' % (bits, text, shortest_digits(bits)))
    return failures


def frames(data_path, go_path):
    """Connects to the data socket, waits for one byte on the go socket, then reads the data
    socket to its end and splits it into frames: the length header, then the body."""
    import socket
    data = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    data.connect(data_path)
    go = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    go.connect(go_path)
    go.recv(1)
    received = bytearray()
    while True:
        chunk = data.recv(65536)
        if not chunk:
            break
        received += chunk
    out = []
    at = 0
    while at < len(received):
        size = (received[at] & 3) + 1
        header = int.from_bytes(received[at:at + size], 'little')
        length = header >> 2
        body = bytes(received[at + size:at + size + length])
        out.append({'header': received[at:at + size].hex(), 'length': length, 'whole': len(body) == length,
                    'body': body.decode('utf-8', 'replace')})
        at += size + length
    sys.stdout.write(json.dumps(out))


def send_frames(path):
    """Connects to the socket at `path` and writes raw frames: messages with the content before
    the kind, an invalid UTF-8 frame, a valid one, and then half a frame before it closes."""
    import socket

    def frame(body):
        length = len(body)
        size = 1 if length < 1 << 6 else 2 if length < 1 << 14 else 3 if length < 1 << 22 else 4
        return ((length << 2) | (size - 1)).to_bytes(size, 'little') + body

    def text(value):
        return json.dumps(value, separators=(',', ':')).encode('utf-8')

    out = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    out.connect(path)
    out.sendall(frame(text({'c': {'text': 'from python'}, 't': 'ChatMessage'})))
    out.sendall(frame(text({'c': [{'id': '123'}, {'nat_type': 1}], 't': 'SyncConfig'})))
    out.sendall(frame(b'{"t":"Theme","c":"\xff"}'))
    out.sendall(frame(text({'t': 'Test'})))
    out.sendall(frame(text({'c': 'cut short', 't': 'Theme'}))[:7])
    out.close()


def main():
    mode = sys.argv[1]
    if mode == 'frames':
        frames(sys.argv[2], sys.argv[3])
        return
    if mode == 'send-frames':
        send_frames(sys.argv[2])
        return
    request = json.loads(sys.stdin.buffer.read().decode('utf-8'))
    result = {'same-bytes': same_bytes, 'rewrite': rewrite, 'f32': f32, 'permuted': permuted}[mode](request)
    sys.stdout.write(json.dumps(result))


if __name__ == '__main__':
    main()
