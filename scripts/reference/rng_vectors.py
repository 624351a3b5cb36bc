#!/usr/bin/env python3
"""Regenerates tests/data/rng_vectors.json: reference streams of the ChaCha12
generator seeded by the PCG32 expansion, and of the MINSTD generator.

Written from the published definitions only: ChaCha (Bernstein 2008; block
function as in RFC 7539 section 2.3, checked here against its test vector
2.3.2 with 20 rounds) and PCG32 XSH-RR (O'Neill 2014, checked against the
pcg32 demo stream for initstate 42, initseq 54).

Run: python3 scripts/reference/rng_vectors.py
"""
import json
import pathlib

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & M32


def quarter(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & M32; s[d] = rotl(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & M32; s[b] = rotl(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & M32; s[d] = rotl(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & M32; s[b] = rotl(s[b] ^ s[c], 7)


def block(state, rounds):
    x = list(state)
    for _ in range(rounds // 2):
        quarter(x, 0, 4, 8, 12); quarter(x, 1, 5, 9, 13)
        quarter(x, 2, 6, 10, 14); quarter(x, 3, 7, 11, 15)
        quarter(x, 0, 5, 10, 15); quarter(x, 1, 6, 11, 12)
        quarter(x, 2, 7, 8, 13); quarter(x, 3, 4, 9, 14)
    return [(x[i] + state[i]) & M32 for i in range(16)]


CONSTANTS = [0x61707865, 0x3320646E, 0x79622D32, 0x6B206574]


def rfc7539_self_check():
    key = [int.from_bytes(bytes(range(4 * i, 4 * i + 4)), "little") for i in range(8)]
    nonce = bytes.fromhex("000000090000004a00000000")
    state = CONSTANTS + key + [1] + [int.from_bytes(nonce[4 * i:4 * i + 4], "little") for i in range(3)]
    out = block(state, 20)
    assert out[:4] == [0xE4E7F110, 0x15593BD1, 0x1FDD0F50, 0xC47120A3], [hex(v) for v in out[:4]]


def pcg32_output(state):
    xorshifted = (((state >> 18) ^ state) >> 27) & M32
    rot = state >> 59
    return ((xorshifted >> rot) | (xorshifted << ((-rot) & 31))) & M32


def pcg32_demo_self_check():
    mul = 6364136223846793005
    inc = ((54 << 1) | 1) & M64
    state = 0
    state = (state * mul + inc) & M64
    state = (state + 42) & M64
    state = (state * mul + inc) & M64
    got = []
    for _ in range(6):
        old = state
        state = (state * mul + inc) & M64
        got.append(pcg32_output(old))
    assert got == [0xA15C02B7, 0x7B47F409, 0xBA1D3330, 0x83D2F293, 0xBFA4784B, 0xCBED606E], [hex(g) for g in got]


def pcg32_expand(seed):
    mul = 6364136223846793005
    inc = 11634580027462260723
    state = seed & M64
    words = []
    for _ in range(8):
        state = (state * mul + inc) & M64
        words.append(pcg32_output(state))
    return words


def chacha12_words(seed, n):
    state = CONSTANTS + pcg32_expand(seed) + [0, 0, 0, 0]
    out = []
    counter = 0
    while len(out) < n:
        state[12] = counter & M32
        state[13] = counter >> 32
        out.extend(block(state, 12))
        counter += 1
    return out[:n]


def minstd(seed, n):
    s = seed & M32
    if s % 2147483647 == 0:
        s = 1
    out = []
    for _ in range(n):
        s = (s * 48271) % 2147483647
        out.append(s)
    return out


def main():
    rfc7539_self_check()
    pcg32_demo_self_check()
    seeds = [0, 1, 42, 2**64 - 1, 0x9E3779B97F4A7C15]
    data = {
        "chacha12": [{"seed": str(s), "key": pcg32_expand(s), "words": chacha12_words(s, 40)} for s in seeds],
        "minstd": [{"seed": str(s), "states": minstd(s, 5)} for s in [1, 42, 42 + 2**32, 0, 2147483647, 4294967294]],
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "rng_vectors.json"
    path.write_text(json.dumps(data, indent=1) + "\n")


if __name__ == "__main__":
    main()
