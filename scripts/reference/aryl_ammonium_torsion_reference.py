#!/usr/bin/env python3
"""Minima of the aryl-N torsion of aryl ammonium ions, from MMFF94 and
GFN2-xTB, for tests/python/test_embed.py; written to
tests/data/aryl_ammonium_torsions.json. With --measure it embeds every
molecule with tessanor on seeds 1 to 10 and prints the dihedrals beside the
references (needs PYTHONPATH=build/python).

A four-coordinate N on an aromatic C is a threefold rotor on a twofold ring.
On benzene both references put one substituent in the ring plane; beside a
ring fusion the substituents meet the peri H: with one fused ortho atom
(1-naphthyl, 1-pyrenyl) one substituent lies in the plane on the other side,
with two (9-anthryl) one stands perpendicular to the plane and two at about
30 degrees to it. tert-Butylbenzene, the carbon rotor of the same shape, is
listed for comparison.

Per molecule: RDKit's ETKDG v3 conformers of seeds 1 to 5 (Chem.AddHs keeps
the written atoms first, as tessanor numbers them), each turned about the
aryl-N bond to C(ortho)-C-N-X = 0, 10, ..., 60 degrees and relaxed with
MMFF94 (maxIts 10000); the lowest minimum gives the dihedrals
ortho-ipso-N-X (ortho the first ring neighbour of the ipso atom in atom
order, X the other neighbours of the N in atom order). The same again with
the first of those dihedrals held at 0, 30, 60 and 90 degrees
(MMFFAddTorsionConstraint, force constant 1e4) gives the relaxed torsion
profile, in kcal/mol above the minimum (0: a substituent in the plane on the
ortho side; 60: one in the plane on the other side). GFN2-xTB (tblite
through ASE, BFGS to 0.01 eV/A) relaxes the MMFF94 minimum; its dihedrals
are given to the degree, as that threshold leaves their tenths open.

Run: .reference-env/bin/python scripts/reference/aryl_ammonium_torsion_reference.py [--measure]
(about four minutes on one core).
"""
import argparse
import json
import math
import pathlib

from rdkit import Chem, RDLogger, rdBase
from rdkit.Chem import AllChem, rdMolTransforms

RDLogger.DisableLog("rdApp.*")
OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "aryl_ammonium_torsions.json"

MOLECULES = [
    ("phenyltrimethylammonium", "C[N+](C)(C)c1ccccc1"),
    ("1-naphthyltrimethylammonium", "C[N+](C)(C)c1cccc2ccccc12"),
    ("9-anthryltrimethylammonium", "C[N+](C)(C)c1c2ccccc2cc2ccccc12"),
    ("1-pyrenyltrimethylammonium", "C[N+](C)(C)c1ccc2ccc3cccc4ccc1c2c34"),
    ("1-naphthylammonium", "[NH3+]c1cccc2ccccc12"),
    ("tert-butylbenzene", "CC(C)(C)c1ccccc1"),
]
SEEDS = range(1, 11)
HELD_AT = (0, 30, 60, 90)  # degrees, ortho-ipso-N-X of the first substituent


def rotor(mol):
    """(ortho, ipso, centre, [substituents]): the centre is the one
    four-coordinate atom bonded to an aromatic atom."""
    for atom in mol.GetAtoms():
        if atom.GetDegree() != 4 or atom.GetIsAromatic():
            continue
        ipso = [a.GetIdx() for a in atom.GetNeighbors() if a.GetIsAromatic()]
        if len(ipso) != 1:
            continue
        x = atom.GetIdx()
        ortho = sorted(a.GetIdx() for a in mol.GetAtomWithIdx(ipso[0]).GetNeighbors() if a.GetIdx() != x)
        subs = sorted(a.GetIdx() for a in atom.GetNeighbors() if a.GetIdx() != ipso[0])
        return ortho[0], ipso[0], x, subs
    raise RuntimeError(f"no aryl rotor in {Chem.MolToSmiles(mol)}")


def dihedral(pos, a, b, c, d):
    p = [pos[i] for i in (a, b, c, d)]
    b0 = [p[0][k] - p[1][k] for k in range(3)]
    b1 = [p[2][k] - p[1][k] for k in range(3)]
    b2 = [p[3][k] - p[2][k] for k in range(3)]
    norm = math.sqrt(sum(v * v for v in b1))
    b1 = [v / norm for v in b1]
    dot = lambda u, v: sum(u[k] * v[k] for k in range(3))
    cross = lambda u, v: [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    v = [b0[k] - dot(b0, b1) * b1[k] for k in range(3)]
    w = [b2[k] - dot(b2, b1) * b1[k] for k in range(3)]
    return math.degrees(math.atan2(dot(cross(b1, v), w), dot(v, w)))


def dihedrals(mol, pos, digits=1):
    o, i, x, subs = rotor(mol)
    return [round(dihedral(pos, o, i, x, s), digits) + 0.0 for s in subs]  # + 0.0: no -0.0


def positions(mol):
    return [list(p) for p in mol.GetConformer().GetPositions()]


def mmff_minimum(mol, held_at=None):
    """(energy in kcal/mol, molecule) of the lowest MMFF94 minimum over the starts."""
    o, i, x, subs = rotor(mol)
    props = AllChem.MMFFGetMoleculeProperties(mol)
    best = None
    for seed in range(1, 6):
        m = Chem.Mol(mol)
        params = AllChem.ETKDGv3()
        params.randomSeed = seed
        if AllChem.EmbedMolecule(m, params) != 0:
            continue
        for start in range(0, 61, 10):
            mm = Chem.Mol(m)
            rdMolTransforms.SetDihedralDeg(mm.GetConformer(), o, i, x, subs[0], float(start if held_at is None else held_at))
            ff = AllChem.MMFFGetMoleculeForceField(mm, props)
            if held_at is not None:
                ff.MMFFAddTorsionConstraint(o, i, x, subs[0], False, held_at, held_at, 1e4)
            ff.Minimize(maxIts=10000)
            energy = AllChem.MMFFGetMoleculeForceField(mm, props).CalcEnergy()
            if best is None or energy < best[0] - 1e-6:
                best = (energy, mm)
    return best


def gfn2_minimum(mol):
    from ase import Atoms
    from ase.optimize import BFGS
    from tblite.ase import TBLite

    atoms = Atoms([a.GetSymbol() for a in mol.GetAtoms()], positions=positions(mol))
    atoms.calc = TBLite(method="GFN2-xTB", charge=Chem.GetFormalCharge(mol), verbosity=0)
    BFGS(atoms, logfile=None).run(fmax=0.01, steps=2000)
    return [list(p) for p in atoms.get_positions()]


def reference(name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    o, i, x, subs = rotor(mol)
    energy, best = mmff_minimum(mol)
    held = {str(angle): round(mmff_minimum(mol, held_at=float(angle))[0] - energy, 2) + 0.0 for angle in HELD_AT}
    return {"name": name, "smiles": smiles, "ortho": o, "ipso": i, "centre": x, "substituents": subs,
            "mmff94": dihedrals(mol, positions(best)), "mmff94_held_kcal_mol": held,
            "gfn2": dihedrals(mol, gfn2_minimum(best), digits=0)}


def measure():
    import tessanor

    for rec in json.loads(OUT.read_text())["molecules"]:
        print(f"{rec['name']}: MMFF94 {rec['mmff94']}, GFN2-xTB {rec['gfn2']}")
        for seed in SEEDS:
            r = tessanor.embed(rec["smiles"], seed)
            pos = r.get_positions()
            print(f"  seed {seed:2d}: {[round(dihedral(pos, rec['ortho'], rec['ipso'], rec['centre'], s)) for s in rec['substituents']]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", action="store_true", help="embed with tessanor and print the dihedrals")
    args = parser.parse_args()
    if args.measure:
        measure()
        return
    records = [reference(name, smiles) for name, smiles in MOLECULES]
    OUT.write_text(json.dumps({"rdkit": rdBase.rdkitVersion, "molecules": records}, indent=1) + "\n")
    print(f"{len(records)} molecules written to {OUT}")


if __name__ == "__main__":
    main()
