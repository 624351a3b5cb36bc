#!/usr/bin/env python3
"""Regenerates tests/data/random_recipes_reference.json: the random draws of the
molecular-dynamics start and of the torsion Monte Carlo walk, computed from
their written recipes on the reference ChaCha12 stream of rng_vectors.py.

- "md_start": Maxwell-Boltzmann start velocities (Å/fs) of a water-like
  triple of masses (O, H, H) at 300 K: per atom s = sqrt(kB T / (m c)), three
  Box-Muller samples (cosine branch, two 64-bit draws each,
  u = (x >> 11) 2^-53, z = sqrt(-2 ln(max(1 - u1, 1e-12))) cos(2 pi u2)).
- "torsion_walk": 64 Metropolis moves over two torsions whose score is a fixed
  function of the call count (0.25 * ((7 j) mod 5) for the j-th score call), so
  the accept/reject decisions depend only on the draws. Per move: torsion
  index by the widening multiply with rejection zone (m << clz(m)) - 1, target
  from (w >> 9) | 0x3F800000 as a float in [1, 2), minus 1, times 2 pi, minus
  pi, redrawn while >= pi; on a rise a draw u = (w >> 8) / 2^24 and rejection
  when exp(rise / -0.4) <= u. Recorded: the two dihedrals seen at every score
  call (initial state first) and the next 32-bit word after the walk. Single
  precision as in the walk.

Run: .reference-env/bin/python scripts/reference/random_recipes_reference.py
"""
import json
import math
import pathlib
import struct
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import rng_vectors  # noqa: E402

M64 = 0xFFFFFFFFFFFFFFFF
F = np.float32


class Stream:
    def __init__(self, seed):
        self.words = rng_vectors.chacha12_words(seed, 4096)
        self.pos = 0

    def u32(self):
        w = self.words[self.pos]
        self.pos += 1
        return w

    def u64(self):
        lo = self.u32()
        hi = self.u32()
        return lo | (hi << 32)


def gaussian(s):
    u1 = (s.u64() >> 11) * 2.0 ** -53
    u2 = (s.u64() >> 11) * 2.0 ** -53
    return math.sqrt(-2.0 * math.log(max(1.0 - u1, 1e-12))) * math.cos(2.0 * math.pi * u2)


def md_start(seed, masses, temperature):
    kb = 0.00198720425864083
    conversion = 2390.05736153349
    s = Stream(seed)
    v = []
    for m in masses:
        scale = math.sqrt(kb * temperature / (m * conversion))
        for _ in range(3):
            v.append(gaussian(s) * scale)
    return v


def uniform_index(s, m):
    zone = ((m << (64 - m.bit_length())) & M64) - 1
    while True:
        prod = s.u64() * m
        if prod & M64 <= zone:
            return prod >> 64


def uniform_angle(s):
    pi = F(3.1415927)
    low = -pi
    scale = pi - low
    while True:
        bits = (s.u32() >> 9) | 0x3F800000
        one_two = F(struct.unpack("<f", struct.pack("<I", bits))[0])
        value = (one_two - F(1.0)) * scale + low
        if value < pi:
            return value


def score_of_call(j):
    return F(0.25) * F((7 * j) % 5)


def torsion_walk(seed, dihedrals):
    s = Stream(seed)
    phi = [F(d) for d in dihedrals]
    calls = [[float(p) for p in phi]]
    current = score_of_call(0)
    for _ in range(64):
        t = uniform_index(s, len(phi))
        target = uniform_angle(s)
        old = phi[t]
        phi[t] = target
        calls.append([float(p) for p in phi])
        new = score_of_call(len(calls) - 1)
        rise = F(new - current)
        accept = True
        if rise > F(0.0):
            u = F((s.u32() >> 8) / 16777216.0)
            p = F(np.exp(F(rise / F(-0.4))))
            accept = not (p <= u)
        if accept:
            current = new
        else:
            phi[t] = old
    return {"calls": calls, "next_word": s.u32()}


def main():
    rng_vectors.rfc7539_self_check()
    rng_vectors.pcg32_demo_self_check()
    masses = [15.999, 1.008, 1.008]
    data = {
        "md_start": [
            {"seed": str(seed), "masses": masses, "temperature_k": 300.0, "velocities": md_start(seed, masses, 300.0)}
            for seed in [0, 42, 2**64 - 1]
        ],
        "torsion_walk": [
            {"seed": str(seed), "dihedrals": [-0.3, 2.0], **torsion_walk(seed, [-0.3, 2.0])} for seed in [1, 42, 977]
        ],
    }
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "random_recipes_reference.json"
    path.write_text(json.dumps(data, indent=1) + "\n")


if __name__ == "__main__":
    main()
