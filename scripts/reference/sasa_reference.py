#!/usr/bin/env python3
"""Reference surface areas for the SASA and non-polar solvation tests.

For the first 60 molecules of tests/data/druglike_200.smi (explicit hydrogens,
RDKit ETKDG coordinates with a fixed seed) it records:
  - `lee_richards`: per-atom SASA from RDKit's FreeSASA, Lee–Richards with 200
    slices, probe 1.4 Å and the library's surface radii passed explicitly
    (FreeSASA adds the probe itself);
  - `shrake_rupley_numpy`: per-atom SASA from an independent NumPy
    Shrake–Rupley loop over the 960-point golden-angle spiral, strict burial
    test, area 4πR²·exposed/960 (the formulas the library documents).

Writes tests/data/sasa_reference.json. Needs rdkit and numpy:
    .reference-env/bin/python scripts/reference/sasa_reference.py
    (1.9 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem, rdFreeSASA

ROOT = pathlib.Path(__file__).resolve().parents[2]
N_MOLECULES = 60
PROBE = 1.4

RADII = {1: 1.2, 5: 1.92, 7: 1.55, 8: 1.52, 9: 1.47, 14: 2.1, 15: 1.8, 16: 1.8, 17: 1.75, 34: 1.9, 35: 1.85, 53: 1.98}


def radius(z):
    return RADII.get(z, 1.7)


def spiral(n=960):
    i = np.arange(n, dtype=float)
    y = 1.0 - 2.0 * i / (n - 1)
    r = np.sqrt(np.maximum(1.0 - y * y, 0.0))
    theta = i * 3.8832220774509327
    return np.stack([r * np.cos(theta), y, r * np.sin(theta)], axis=1)


def shrake_rupley(elements, pos, probe):
    pts = spiral()
    radii = np.array([radius(z) + probe for z in elements])
    out = []
    for i in range(len(elements)):
        p = pos[i][None, :] + radii[i] * pts
        buried = np.zeros(len(pts), dtype=bool)
        for j in range(len(elements)):
            if j == i:
                continue
            dx = p[:, 0] - pos[j, 0]
            dy = p[:, 1] - pos[j, 1]
            dz = p[:, 2] - pos[j, 2]
            buried |= dx * dx + dy * dy + dz * dz < radii[j] * radii[j]
        exposed = int((~buried).sum())
        out.append(float(radii[i] * (radii[i] * 12.566370614359172) / 960.0 * exposed))
    return out


def lee_richards(mol, elements, probe):
    opts = rdFreeSASA.SASAOpts(rdFreeSASA.SASAAlgorithm.LeeRichards, rdFreeSASA.SASAClassifier.Protor, probe)
    opts.leeRichardsNumSlices = 200
    rdFreeSASA.CalcSASA(mol, [radius(z) for z in elements], confIdx=-1, opts=opts)
    return [float(a.GetDoubleProp("SASA")) for a in mol.GetAtoms()]


def main():
    lines = (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()
    smiles = [line.split()[0] for line in lines if line.strip()]
    molecules = []
    for smi in smiles[:N_MOLECULES]:
        mol = Chem.AddHs(Chem.MolFromSmiles(smi))
        params = AllChem.ETKDGv3()
        params.randomSeed = 0xF00D
        if AllChem.EmbedMolecule(mol, params) != 0:
            continue
        elements = [a.GetAtomicNum() for a in mol.GetAtoms()]
        pos = mol.GetConformer().GetPositions()
        molecules.append(
            {
                "smiles": smi,
                "elements": elements,
                "coords": [float(v) for v in pos.reshape(-1)],
                "lee_richards": lee_richards(mol, elements, PROBE),
                "shrake_rupley_numpy": shrake_rupley(elements, pos, PROBE),
            }
        )
    out = {"probe_radius": PROBE, "lee_richards_slices": 200, "molecules": molecules}
    (ROOT / "tests/data/sasa_reference.json").write_text(json.dumps(out, indent=1) + "\n")
    print(f"{len(molecules)} molecules")


if __name__ == "__main__":
    main()
