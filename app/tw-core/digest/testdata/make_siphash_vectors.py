#!/usr/bin/env python3
"""Writes siphash13_vectors.txt beside this script: SipHash-1-3 answers that
the digest test holds the C++ function to.

The answers come from the small SipHash-c-d below, written from the
algorithm's description. Before writing, the script checks it twice:
  * with two compression and four finalisation rounds it must give the
    published SipHash-2-4 examples (key 00..0f; the empty message and the
    15-byte message 00..0e);
  * with one and three rounds and the zero key it must agree with this
    Python's own bytes hash (its hashing algorithm is SipHash-1-3, and
    PYTHONHASHSEED=0 gives it the zero key), which the script runs in a
    child process.

Lines: key (32 hex digits, the 16 key bytes), message (hex bytes, "-" when
empty), answer (the 64-bit result as 16 hex digits, most significant first).
"""
import os, subprocess, sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sip_round(v0, v1, v2, v3):
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return v0, v1, v2, v3


def siphash(c, d, key, msg):
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573
    # The message, then zeros up to one byte short of a multiple of eight,
    # then the length's low byte.
    padded = msg + bytes((7 - len(msg) % 8) % 8) + bytes([len(msg) & 0xFF])
    for at in range(0, len(padded), 8):
        m = int.from_bytes(padded[at:at + 8], "little")
        v3 ^= m
        for _ in range(c):
            v0, v1, v2, v3 = sip_round(v0, v1, v2, v3)
        v0 ^= m
    v2 ^= 0xFF
    for _ in range(d):
        v0, v1, v2, v3 = sip_round(v0, v1, v2, v3)
    return v0 ^ v1 ^ v2 ^ v3


def check_against_published():
    key = bytes(range(16))
    assert siphash(2, 4, key, b"") == 0x726FDB47DD0E0E31, "SipHash-2-4 of the empty message"
    assert siphash(2, 4, key, bytes(range(15))) == 0xA129CA6149BE45E5, "SipHash-2-4 of 00..0e"


def check_against_python_hash(messages):
    if sys.hash_info.algorithm != "siphash13":
        sys.exit(f"this Python hashes with {sys.hash_info.algorithm}; run it with a Python that uses siphash13")
    code = "import sys\nfor h in sys.stdin.read().split():\n    print(hash(bytes.fromhex(h)))\n"
    env = dict(os.environ, PYTHONHASHSEED="0")
    out = subprocess.run([sys.executable, "-c", code], input=" ".join(m.hex() for m in messages),
                         capture_output=True, text=True, env=env, check=True).stdout.split()
    for msg, got in zip(messages, out, strict=True):
        mine = siphash(1, 3, bytes(16), msg)
        # The bytes hash is the result read as signed, with -1 taken to -2.
        signed = mine - (1 << 64) if mine >= 1 << 63 else mine
        if signed == -1:
            signed = -2
        assert int(got) == signed, f"zero key, message {msg.hex()}: {got} != {signed}"


def main():
    check_against_published()
    counting = [bytes(range(n)) for n in range(64)]
    zero_key_messages = [b"a", b"abc", b"tarnwick", b"chunk-007.json", bytes(range(7)), bytes(range(8)),
                         bytes(range(9)), bytes(range(256)) * 3]
    check_against_python_hash(zero_key_messages + counting[1:])
    lines = []
    for msg in counting:
        lines.append((bytes(range(16)), msg))
    for msg in zero_key_messages:
        lines.append((bytes(16), msg))
    lines.append((bytes([0xFF] * 16), bytes([0xFF] * 17)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "siphash13_vectors.txt")
    with open(path, "w") as f:
        for key, msg in lines:
            f.write(f"{key.hex()} {msg.hex() or '-'} {siphash(1, 3, key, msg):016x}\n")


if __name__ == "__main__":
    main()
