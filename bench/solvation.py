#!/usr/bin/env python3
"""Surface areas and implicit solvation on one thread: `sasa` on drug-like
molecules of 20–70 atoms and on a cluster of about 500 atoms, beside RDKit's
FreeSASA (Shrake–Rupley, 960 points, the same radii) when it is importable;
`gb_solvation` on the same inputs with the share of its time spent outside the
surface areas (Born radii and the pair sum). Goals: `sasa` at least as fast as
the peer, `gb_solvation` within 1.5× of `sasa`."""
import os
import pathlib

os.environ["TESSANOR_NUM_THREADS"] = "1"

import tessanor  # noqa: E402
from _timing import best_of as best  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
RADII = {1: 1.2, 5: 1.92, 7: 1.55, 8: 1.52, 9: 1.47, 14: 2.1, 15: 1.8, 16: 1.8, 17: 1.75, 34: 1.9, 35: 1.85, 53: 1.98}

try:
    from rdkit import Chem
    from rdkit.Chem import AllChem, rdFreeSASA
    from rdkit.Geometry import Point3D
except ImportError:
    Chem = None


def drug_like(count=6):
    smiles = [line.split()[0] for line in (ROOT / "tests/data/druglike_200.smi").read_text().splitlines()]
    picked = []
    for smi in smiles:
        r = tessanor.embed(smi)
        if r.is_ok() and 20 <= r.num_atoms <= 70:
            picked.append((smi, list(r.elements), list(r.coords)))
        if len(picked) == count:
            break
    return picked


def cluster(molecules, copies=18):
    """Copies of the molecules on a 3 × 3 × 2 grid 7 Å apart: a crowded ~500-atom system."""
    elements, coords = [], []
    for k in range(copies):
        _, el, xyz = molecules[k % len(molecules)]
        shift = (7.0 * (k % 3), 7.0 * ((k // 3) % 3), 7.0 * (k // 9))
        elements += el
        coords += [v + shift[i % 3] for i, v in enumerate(xyz)]
    return elements, coords


def rdkit_peer(elements, coords):
    if Chem is None:
        return None
    mol = Chem.RWMol()
    for z in elements:
        mol.AddAtom(Chem.Atom(z))
    conf = Chem.Conformer(len(elements))
    for i in range(len(elements)):
        conf.SetAtomPosition(i, Point3D(*coords[3 * i : 3 * i + 3]))
    mol.AddConformer(conf)
    m = mol.GetMol()
    m.UpdatePropertyCache(strict=False)
    radii = [RADII.get(z, 1.7) for z in elements]
    opts = rdFreeSASA.SASAOpts(rdFreeSASA.SASAAlgorithm.ShrakeRupley, rdFreeSASA.SASAClassifier.Protor, 1.4)
    opts.shrakeRupleyNumPoints = 960
    return lambda: rdFreeSASA.CalcSASA(m, radii, confIdx=-1, opts=opts)


def main():
    molecules = drug_like()
    inputs = [(smi[:28], el, xyz) for smi, el, xyz in molecules]
    el, xyz = cluster(molecules)
    inputs.append((f"cluster of {len(molecules)} kinds", el, xyz))
    for label, el, xyz in inputs:
        charges = [0.1 * ((i % 5) - 2) for i in range(len(el))]
        t_sasa = best(lambda: tessanor.sasa(el, xyz), repeat=5)
        t_np = best(lambda: tessanor.nonpolar_solvation(el, xyz), repeat=5)
        t_gb = best(lambda: tessanor.gb_solvation(el, xyz, charges), repeat=5)
        line = f"{label:30s} {len(el):4d} atoms  sasa {t_sasa * 1e3:8.3f} ms"
        peer = rdkit_peer(el, xyz)
        if peer is not None:
            theirs = best(peer, repeat=5)
            line += f"  rdFreeSASA {theirs * 1e3:8.3f} ms  ratio {theirs / t_sasa:5.2f}x"
        outside = max(t_gb - t_np, 0.0) / t_gb
        line += f"  gb_solvation {t_gb * 1e3:8.3f} ms ({t_gb / t_sasa:4.2f}x sasa, {outside:4.0%} outside areas)"
        print(line, flush=True)


if __name__ == "__main__":
    main()
