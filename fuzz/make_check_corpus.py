#!/usr/bin/env python3
"""Writes the seed corpora of the check fuzzers: fuzz/corpus/check (seed,
size and damage records) and fuzz/corpus/check_bytes (whole files).

    fuzz/make_check_corpus.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 0x3494DDFF
OTHER_SEED = 0x0B0B2222

ZEROS, ONES, SHIFTED, FOREIGN, FLIP, RANDOM, INSERT, DELETE = range(8)
OWN = 0x80  # foreign at the same offset; an insertion of the pad's bytes


def pad(seed, count):
    """The pad's bytes, one generator step each, as mkpad makes them."""
    state, out = seed, bytearray()
    for _ in range(count):
        x = state
        if x & 0x80000000:
            x = (x + 0x7FFFFFFF) & 0xFFFFFFFF
        t = (16807 * (x % 127773) - 2836 * (x // 127773)) & 0xFFFFFFFF
        state = t
        out.append(t % 255)
    return bytes(out)


def structured(seed, size, *records):
    """A check_fuzzer input: sizes up to 4096 in the small class."""
    assert size <= 4096
    data = struct.pack("<IBH", seed, 0, size)
    for kind, offset, length, parameter in records:
        data += struct.pack("<BI", kind, offset) + length.to_bytes(3, "little")
        data += struct.pack("<I", parameter)
    return data


def large(seed, size, *records):
    """A check_fuzzer input in the large class (up to 1 MiB)."""
    data = struct.pack("<IBH", seed, 0xF0 | (size & 15), size >> 4)
    return data + structured(0, 0, *records)[7:]


def write(folder, name, data):
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as out:
        out.write(data)


def main():
    check = {
        "intact": structured(SEED, 2000),
        "deletion": structured(SEED, 3000, (DELETE, 300, 1, 0)),
        "insertion": structured(SEED, 3000, (INSERT, 1000, 7, 99)),
        "wrap": structured(SEED, 4096, (SHIFTED, 1024, 3072, 0)),
        "zero_file": structured(SEED, 1000, (ZEROS, 0, 1000, 0)),
        "random": structured(SEED, 1000, (RANDOM, 0, 1000, 7)),
        "ones_and_zeros": structured(SEED, 4000, (ONES, 500, 100, 0),
                                     (ZEROS, 2000, 3, 0)),
        "foreign_joined": structured(SEED, 4000,
                                     (FOREIGN, 2500, 1500, OTHER_SEED)),
        "foreign_same_offset": structured(SEED, 4000,
                                          (FOREIGN | OWN, 100, 64,
                                           OTHER_SEED)),
        "flips": structured(SEED, 4000, (FLIP, 1000, 300, 0x2B)),
        "short_pad": structured(SEED, 9),
        "repeated_block": structured(SEED, 3000,
                                     (INSERT | OWN, 2000, 700, 500)),
        "mixed": structured(SEED, 4096, (ZEROS, 100, 10, 0),
                            (SHIFTED, 400, 200, 3000), (FLIP, 900, 40, 0x49),
                            (FOREIGN, 1200, 90, OTHER_SEED),
                            (RANDOM, 1500, 30, 5), (INSERT, 2000, 3, 8),
                            (DELETE, 2500, 64, 0), (ONES, 3500, 2, 0)),
        "large_deletion": large(SEED, 300000, (DELETE, 150000, 5, 0)),
    }
    for name, data in check.items():
        write("check", name, data)

    rng = random.Random(1)
    whole = pad(SEED, 3000)
    check_bytes = {
        "intact": pad(SEED, 2000),
        "deletion": whole[:300] + whole[301:],
        "wrap": whole[:1024] * 2 + whole[:952],
        "zero_file": bytes(1000),
        "random": bytes(rng.randrange(256) for _ in range(1000)),
        # The first run names one pad, the rest is another's.
        "two_seeds": pad(0xAAAA1111, 100) + pad(OTHER_SEED, 1024)[100:],
        "short_pad": pad(SEED, 9),
    }
    for name, data in check_bytes.items():
        write("check_bytes", name, data)


if __name__ == "__main__":
    main()
