"""Python protobuf as an independent oracle for the rendezvous envelope codec.

  gen SEED COUNT     prints COUNT seeded random envelopes, one per line: hex, a tab, and "exact"
                     or "by-value" (an inner oneof is set, which libprotobuf orders by number)
  check SEED COUNT   reads COUNT hex lines on stdin and prints "ok" when each parses to the
                     envelope `gen` made with the same seed, else the first line that differs
  roundtrip HEX      parses and re-serializes one envelope: its hex, or "error"

Needs envelope_oracle_pb2 (protoc output) on PYTHONPATH.
"""
import random
import sys

from google.protobuf import descriptor
from google.protobuf.message import DecodeError

import envelope_oracle_pb2 as oracle

FD = descriptor.FieldDescriptor


def random_text(rng):
    alphabet = "ab:/.?=- " + "\u00e9\u4e2d\U0001f600"
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 12)))


def random_bytes(rng):
    return bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))


def random_int32(rng):
    return rng.choice([0, 1, -1, 127, 128, 2**31 - 1, -(2**31), rng.randrange(-(2**31), 2**31)])


def random_int64(rng):
    return rng.choice([0, -1, 2**63 - 1, -(2**63), rng.randrange(-(2**63), 2**63)])


def random_scalar(rng, field):
    if field.type == FD.TYPE_STRING:
        return random_text(rng)
    if field.type == FD.TYPE_BYTES:
        return random_bytes(rng)
    if field.type == FD.TYPE_INT32:
        return random_int32(rng)
    if field.type == FD.TYPE_INT64:
        return random_int64(rng)
    if field.type == FD.TYPE_BOOL:
        return rng.random() < 0.5
    raise ValueError(field.type)


def fill(rng, message):
    inner_oneof = False
    for oneof in message.DESCRIPTOR.oneofs:
        if rng.random() < 0.7:
            field = rng.choice(oneof.fields)
            setattr(message, field.name, random_scalar(rng, field))
            inner_oneof = True
    for field in message.DESCRIPTOR.fields:
        if field.containing_oneof is not None or rng.random() < 0.3:
            continue
        if field.label == FD.LABEL_REPEATED:
            for _ in range(rng.randrange(0, 4)):
                if field.type == FD.TYPE_MESSAGE:
                    inner_oneof |= fill(rng, getattr(message, field.name).add())
                else:
                    getattr(message, field.name).append(random_scalar(rng, field))
        elif field.type == FD.TYPE_MESSAGE:
            nested = getattr(message, field.name)
            nested.SetInParent()
            inner_oneof |= fill(rng, nested)
        else:
            setattr(message, field.name, random_scalar(rng, field))
    return inner_oneof


def envelopes(seed, count):
    rng = random.Random(seed)
    arms = oracle.RendezvousEnvelope.DESCRIPTOR.oneofs_by_name["arm"].fields
    for i in range(count):
        envelope = oracle.RendezvousEnvelope()
        inner_oneof = False
        # Every tenth envelope has no arm.
        if i % 10 != 9:
            arm = arms[i % len(arms)]
            member = getattr(envelope, arm.name)
            member.SetInParent()
            inner_oneof = fill(rng, member)
        yield envelope, inner_oneof


def main():
    mode = sys.argv[1]
    if mode == "gen":
        for envelope, inner_oneof in envelopes(int(sys.argv[2]), int(sys.argv[3])):
            print(envelope.SerializeToString().hex() + "\t" + ("by-value" if inner_oneof else "exact"))
    elif mode == "check":
        lines = sys.stdin.read().split("\n")
        for i, (want, _) in enumerate(envelopes(int(sys.argv[2]), int(sys.argv[3]))):
            got = oracle.RendezvousEnvelope()
            try:
                got.ParseFromString(bytes.fromhex(lines[i].strip()))
            except (DecodeError, IndexError, ValueError) as e:
                print("line %d does not parse: %s" % (i, e))
                return
            if got != want:
                print("line %d differs: %s" % (i, got))
                return
        print("ok")
    elif mode == "roundtrip":
        envelope = oracle.RendezvousEnvelope()
        try:
            envelope.ParseFromString(bytes.fromhex(sys.argv[2]))
        except DecodeError:
            print("error")
            return
        print(envelope.SerializeToString().hex())
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
