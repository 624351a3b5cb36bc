#!/usr/bin/env python3
"""Which elements of the library's EHT table follow the parameters of RDKit's
extended-Hückel code (YAeHMOP), and what the others do to frontier orbitals
and charges. Prints two tables; writes nothing. Needs tessanor and RDKit:

    PYTHONPATH=build/python .reference-env/bin/python scripts/measure/eht_rdkit_element_measure.py
    (1.1 min on an 8-core machine at load average 93)

Elements: every element tessanor.eht_calculate takes. For each:
- H_ii: the orbital energies of the bare atom (they are the diagonal
  energies) against the diagonal of RunMol's Hamiltonian;
- X-H: the hydride diatomic at the sum of RDKit's covalent radii plus 0.31 A,
  every orbital energy of tessanor against RunMol's overlap matrix solved with
  the plain Wolfsberg-Helmholz constant (scripts/reference/eht_rdkit_reference.py,
  plain_constant_energies), so that the weighted constant RunMol itself uses
  does not count: what is left comes from the Slater exponents (and the
  STO-nG fits, some 0.01-0.05 eV). Each element runs in its own process,
  since YAeHMOP ends the process on a few d-block hydrides.
Molecules: RDKit ETKDG v3 (seed 42) + MMFF94 geometries, Fe(CO)5 built as a
trigonal bipyramid (Fe-C 1.807 A axial, 1.827 A equatorial, C-O 1.152 A);
HOMO, HOMO-LUMO gap and the Mulliken charge of the P, S or Fe atoms from
tessanor (eht_calculate, population) and from RunMol (its own weighted
constant), side by side.
"""
import pathlib
import subprocess
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdEHTTools

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "reference"))
import eht_rdkit_reference as er  # noqa: E402

import tessanor  # noqa: E402

RDLogger.DisableLog("rdApp.*")
TABLE = Chem.GetPeriodicTable()
MOLECULES = [
    ("PCl3", "ClP(Cl)Cl"), ("PH3", "P"), ("trimethylphosphine", "CP(C)C"), ("trimethyl phosphate", "COP(=O)(OC)OC"),
    ("dimethyl sulfide", "CSC"), ("dimethyl disulfide", "CSSC"), ("dimethyl sulfoxide", "CS(C)=O"),
    ("thiophene", "c1ccsc1"), ("chlorobenzene", "Clc1ccccc1"),
]


def xyz_mol(symbols, positions):
    block = f"{len(symbols)}\n\n" + "".join(f"{s} {x} {y} {z}\n" for s, (x, y, z) in zip(symbols, positions))
    return Chem.MolFromXYZBlock(block)


def element_row(z):
    """One line for element z (run in a child process)."""
    sym = TABLE.GetElementSymbol(z)
    ok, atom = rdEHTTools.RunMol(xyz_mol([sym], [(0, 0, 0)]), keepOverlapAndHamiltonianMatrices=True)
    theirs_hii = np.sort(np.diag(er.symmetric(atom.GetHamiltonian())))
    ours_hii = np.sort(tessanor.eht_calculate([z], [0.0, 0.0, 0.0]).energies)
    hii = np.abs(theirs_hii - ours_hii).max() if len(theirs_hii) == len(ours_hii) else float("nan")
    r = TABLE.GetRcovalent(z) + 0.31
    ok, res = rdEHTTools.RunMol(xyz_mol([sym, "H"], [(0, 0, 0), (0, 0, r)]), keepOverlapAndHamiltonianMatrices=True)
    theirs = np.sort(er.plain_constant_energies(res))
    ours = np.sort(tessanor.eht_calculate([z, 1], [0.0, 0.0, 0.0, 0.0, 0.0, r]).energies)
    hydride = np.abs(theirs - ours).max() if len(theirs) == len(ours) else float("nan")
    return f"{sym:3s} {len(ours_hii):4d} {len(theirs_hii):4d} {hii:9.3f} {hydride:9.3f}"


def elements():
    out = []
    for z in range(1, 119):
        try:
            tessanor.eht_calculate([z], [0.0, 0.0, 0.0])
        except (RuntimeError, ValueError):
            continue
        out.append(z)
    return out


def rdkit_geometry(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 42
    assert AllChem.EmbedMolecule(mol, params) == 0, smiles
    AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
    return mol


def iron_pentacarbonyl():
    symbols, positions = ["Fe"], [(0.0, 0.0, 0.0)]
    for d, co, direction in [(1.807, 1.152, (0, 0, 1)), (1.807, 1.152, (0, 0, -1))] + [
            (1.827, 1.152, (np.cos(t), np.sin(t), 0)) for t in (0, 2 * np.pi / 3, 4 * np.pi / 3)]:
        u = np.array(direction, float)
        symbols += ["C", "O"]
        positions += [tuple(d * u), tuple((d + co) * u)]
    return xyz_mol(symbols, positions)


def molecule_row(name, mol):
    ok, res = rdEHTTools.RunMol(mol)
    assert ok, name
    energies = list(res.GetOrbitalEnergies())
    homo = res.numElectrons // 2 - 1
    el = [a.GetAtomicNum() for a in mol.GetAtoms()]
    coords = [float(v) for v in mol.GetConformer().GetPositions().ravel()]
    ours = tessanor.eht_calculate(el, coords)
    q = tessanor.population(el, coords).mulliken_charges
    rq = list(res.GetAtomicCharges())
    charges = " ".join(f"{TABLE.GetElementSymbol(el[i])}{i} {q[i]:+.2f}/{rq[i]:+.2f}"
                       for i in range(len(el)) if el[i] in (15, 16, 26))
    return (f"{name:20s} {ours.homo_energy:7.2f} {energies[homo]:7.2f} {ours.gap:6.2f} "
            f"{energies[homo + 1] - energies[homo]:6.2f}   {charges}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--element":
        print(element_row(int(sys.argv[2])))
        return
    print("element  orbitals (ours, RDKit)  max |dH_ii| eV  X-H max |d eps| eV (plain K)")
    for z in elements():
        run = subprocess.run([sys.executable, __file__, "--element", str(z)], capture_output=True, text=True)
        line = run.stdout.strip().splitlines()[-1] if run.returncode == 0 and run.stdout.strip() else None
        print(line or f"{TABLE.GetElementSymbol(z):3s} RDKit's EHT stops on the hydride (exit {run.returncode})",
              flush=True)
    print("\nmolecule             HOMO eV (ours, RDKit)  gap eV (ours, RDKit)   charge (ours/RDKit) e")
    for name, smiles in MOLECULES:
        print(molecule_row(name, rdkit_geometry(smiles)))
    print(molecule_row("Fe(CO)5", iron_pentacarbonyl()))


if __name__ == "__main__":
    main()
