#!/usr/bin/env python3
"""The spread of giao_nmr's 1H and 13C chemical shifts over a dozen small
organic molecules whose measured shifts span 0-10 ppm (1H) and 0-210 ppm
(13C), next to nmr_shifts_for_nucleus on the same molecules. Prints the
figures the README quotes; writes nothing. Needs tessanor and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/giao_shift_range_measure.py

Geometries: RDKit ETKDG (seed 7) relaxed with MMFF94.
"""
from rdkit import Chem
from rdkit.Chem import AllChem

import tessanor

MOLECULES = [
    ("methane", "C"),
    ("ethane", "CC"),
    ("ethylene", "C=C"),
    ("acetylene", "C#C"),
    ("benzene", "c1ccccc1"),
    ("methanol", "CO"),
    ("formaldehyde", "C=O"),
    ("acetone", "CC(C)=O"),
    ("acetic acid", "CC(=O)O"),
    ("acetonitrile", "CC#N"),
    ("pyridine", "c1ccncc1"),
    ("toluene", "Cc1ccccc1"),
]


def geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    assert AllChem.EmbedMolecule(mol, params) == 0
    AllChem.MMFFOptimizeMolecule(mol, maxIters=5000)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [float(v) for v in mol.GetConformer().GetPositions().ravel()]


def main():
    spread = {"1H": [], "13C": []}
    for name, smiles in MOLECULES:
        elements, coords = geometry(smiles)
        line = f"{name:13s}"
        for nucleus in ("1H", "13C"):
            r = tessanor.giao_nmr(elements, coords, nucleus)
            assert r.scf_converged
            shifts = r.chemical_shifts
            spread[nucleus] += shifts
            line += f"  {nucleus} giao {min(shifts):7.2f} .. {max(shifts):7.2f}"
            empirical = [s.shift_ppm for s in tessanor.nmr_shifts_for_nucleus(smiles, nucleus)]
            if empirical:
                line += f" (empirical {min(empirical):6.1f} .. {max(empirical):6.1f})"
        print(line)
    for nucleus, values in spread.items():
        print(f"all {nucleus}: {min(values):.2f} .. {max(values):.2f} ppm over {len(values)} atoms")


if __name__ == "__main__":
    main()
