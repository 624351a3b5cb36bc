#!/usr/bin/env python3
"""How far tessanor.beta.kpm_mulliken's charges sit from the dense EHT
Mulliken charges of the same geometry. Prints a table; writes nothing.
Needs tessanor and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/kpm_mulliken_measure.py

Geometries: RDKit ETKDG v3 (seed 42) relaxed with MMFF94, and tessanor.embed
(seed 42) as it comes, two rows per molecule. Dense charges:
tessanor.population (the EHT Mulliken charges of one eht_calculate, checked
against SciPy's generalised eigensolver in tests/python/test_population.py).
Printed per molecule: the EHT HOMO-LUMO gap, the width of the EHT orbital
spectrum (highest minus lowest orbital energy), their ratio, and the largest
|KPM - dense| charge over the atoms.
"""
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

import tessanor
from tessanor import beta

RDLogger.DisableLog("rdApp.*")

MOLECULES = [
    ("methane", "C"), ("ethane", "CC"), ("propane", "CCC"), ("cyclohexane", "C1CCCCC1"),
    ("water", "O"), ("ammonia", "N"), ("hydrogen fluoride", "F"), ("fluoroform", "FC(F)F"),
    ("methanol", "CO"), ("ethanol", "CCO"), ("dimethyl ether", "COC"), ("diethyl ether", "CCOCC"),
    ("tetrahydrofuran", "C1CCOC1"), ("methylamine", "CN"), ("dimethylamine", "CNC"), ("triethylamine", "CCN(CC)CC"),
    ("chloromethane", "CCl"), ("dichloromethane", "ClCCl"), ("methanethiol", "CS"), ("dimethyl sulfide", "CSC"),
    ("acetonitrile", "CC#N"), ("ethylene", "C=C"), ("formaldehyde", "C=O"), ("acetone", "CC(C)=O"),
    ("benzene", "c1ccccc1"), ("pyridine", "c1ccncc1"),
]


def geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [float(v) for v in mol.GetConformer().GetPositions().ravel()]


def embedded(smiles):
    conf = tessanor.embed(smiles, 42)
    assert conf.is_ok(), smiles
    return list(conf.elements), list(conf.coords)


def main():
    rows = []
    for (name, smiles), (where, build) in ((m, g) for m in MOLECULES for g in (("MMFF", geometry),
                                                                               ("embed", embedded))):
        elements, coords = build(smiles)
        eht = tessanor.eht_calculate(elements, coords)
        dense = tessanor.population(elements, coords).mulliken_charges
        kpm = beta.kpm_mulliken(elements, coords).mulliken_charges
        width = max(eht.energies) - min(eht.energies)
        rows.append((f"{name} ({where})", eht.gap, width, max(abs(a - b) for a, b in zip(kpm, dense))))
    print(f"{'molecule':26s} {'gap eV':>7s} {'width eV':>9s} {'gap/width':>9s} {'max |dq| e':>10s}")
    for name, gap, width, dq in sorted(rows, key=lambda r: r[3]):
        print(f"{name:26s} {gap:7.2f} {width:9.1f} {gap / width:9.3f} {dq:10.4f}")


if __name__ == "__main__":
    main()
