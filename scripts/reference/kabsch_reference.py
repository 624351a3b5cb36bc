"""Reference superpositions for the Kabsch tests, computed with SciPy.

Writes tests/data/kabsch_reference.json: random point sets (rotated, shifted
and perturbed copies, plus mirror images) with the optimal proper rotation from
scipy.spatial.transform.Rotation.align_vectors, the aligned coordinates and the
RMSD. Rerun: .reference-env/bin/python scripts/reference/kabsch_reference.py
"""
import json
import pathlib

import numpy as np
from scipy.spatial.transform import Rotation


def reference_case(name, mobile, reference):
    cp, cq = mobile.mean(axis=0), reference.mean(axis=0)
    rot, _ = Rotation.align_vectors(reference - cq, mobile - cp)
    aligned = rot.apply(mobile - cp) + cq
    rmsd = float(np.sqrt(((aligned - reference) ** 2).sum() / len(mobile)))
    return {
        "name": name,
        "coords": mobile.ravel().tolist(),
        "reference": reference.ravel().tolist(),
        "aligned": aligned.ravel().tolist(),
        "rmsd": rmsd,
    }


def main():
    rng = np.random.default_rng(20261214)
    cases = []
    for n, noise in [(3, 0.0), (5, 0.1), (12, 0.3), (30, 0.05), (64, 1.0)]:
        ref = rng.normal(scale=2.0, size=(n, 3))
        rot = Rotation.random(random_state=rng)
        mobile = rot.apply(ref) + rng.normal(scale=5.0, size=3) + rng.normal(scale=noise, size=(n, 3))
        cases.append(reference_case(f"random_{n}_noise_{noise}", mobile, ref))
    for n in (4, 10):
        ref = rng.normal(scale=1.5, size=(n, 3))
        mirror = ref * np.array([1.0, 1.0, -1.0])
        mobile = Rotation.random(random_state=rng).apply(mirror) + np.array([1.0, -2.0, 0.5])
        cases.append(reference_case(f"mirror_{n}", mobile, ref))
    out = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "kabsch_reference.json"
    out.write_text(json.dumps({"generator": "scipy " + __import__("scipy").__version__, "cases": cases}, indent=1))


if __name__ == "__main__":
    main()
