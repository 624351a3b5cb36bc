#!/usr/bin/env python3
"""EHT from Python: single points on alkane chains of about 10, 50, 100 and
200 atoms, on the drug-like molecules of the RDKit comparison
(tests/data/eht_rdkit_reference.json, 20-43 atoms), and the orbital mesh of a
29-atom alkane at spacing 0.2 Å. RDKit's extended-Hückel code (YAeHMOP, its
own parameters and Slater-type overlaps) is timed on the same geometries as a
rough peer when it is importable."""

import json
import pathlib

import tessanor
from _timing import alkane, best_of as best


def rdkit_peer(elements, positions):
    try:
        from rdkit import Chem
        from rdkit.Chem import rdEHTTools
        from rdkit.Geometry import Point3D
    except ImportError:
        return None
    mol = Chem.RWMol()
    for z in elements:
        mol.AddAtom(Chem.Atom(z))
    conf = Chem.Conformer(len(elements))
    for i, p in enumerate(positions):
        conf.SetAtomPosition(i, Point3D(*p))
    mol.AddConformer(conf)
    m = mol.GetMol()
    m.UpdatePropertyCache(strict=False)
    return lambda: rdEHTTools.RunMol(m)


DRUG_LIKE = ["paracetamol", "aspirin", "caffeine", "ibuprofen", "nicotine", "sulfamethoxazole", "chlorpromazine",
             "diclofenac"]


def drug_like():
    path = pathlib.Path(__file__).resolve().parent.parent / "tests/data/eht_rdkit_reference.json"
    mols = {m["name"]: m for m in json.loads(path.read_text())["main"]}
    for name in DRUG_LIKE:
        c = mols[name]["coords"]
        yield mols[name]["elements"], [tuple(c[i:i + 3]) for i in range(0, len(c), 3)], name


def main():
    for n in (3, 16, 33, 66):
        el, pos = alkane(n)
        flat = [v for p in pos for v in p]
        ours = best(lambda: tessanor.eht_calculate(el, flat))
        line = f"eht_calculate  C{n:<3d} {len(el):4d} atoms  {ours * 1e3:9.2f} ms"
        peer = rdkit_peer(el, pos)
        if peer is not None:
            theirs = best(peer)
            line += f"   rdkit rdEHTTools {theirs * 1e3:9.2f} ms   ratio {theirs / ours:5.2f}x"
        print(line, flush=True)

    for el, pos, name in drug_like():
        flat = [v for p in pos for v in p]
        ours = best(lambda: tessanor.eht_calculate(el, flat))
        line = f"eht_calculate  {name:<16s} {len(el):3d} atoms  {ours * 1e3:8.2f} ms"
        peer = rdkit_peer(el, pos)
        if peer is not None:
            theirs = best(peer)
            line += f"   rdkit rdEHTTools {theirs * 1e3:8.2f} ms   ratio {theirs / ours:5.2f}x"
        print(line, flush=True)

    el, pos = alkane(9)  # 29 atoms
    flat = [v for p in pos for v in p]
    homo = tessanor.eht_calculate(el, flat).homo_index
    mesh = {}
    t = best(lambda: mesh.update(tessanor.eht_orbital_mesh(el, flat, homo, spacing=0.2)))
    print(f"eht_orbital_mesh C9  {len(el)} atoms spacing 0.2  {t * 1e3:9.1f} ms  ({mesh['num_triangles']} triangles)")


if __name__ == "__main__":
    main()
