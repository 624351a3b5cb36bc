#!/usr/bin/env python3
"""Reference data for the STO-3G-type restricted Hartree-Fock code.

Writes tests/data/rhf_sto3g_reference.json:
- geometries (angstrom): small molecules written out by hand, benzene,
  paracetamol, caffeine, chlorobenzene, sulfamethoxazole, cimetidine and
  diclofenac from RDKit ETKDG + MMFF94 (seed 7);
- PySCF RHF in the library's own basis table, which is PySCF's "sto-3g"
  (checked shell for shell; given to PySCF as a custom Cartesian basis,
  positions in bohr with the library's factor 1.8897259886):
  total energy, orbital energies and Mulliken charges, after an internal
  stability analysis so that every value is the RHF ground state;
- S, T, V and the unique two-electron integrals (8-fold packed, PySCF 's8'
  order) of a few molecules in PySCF's normalisation, function order mapped
  to the library's (atom, table shell, px/py/pz);
- primitive (ss|ss) integrals from PySCF with the normalisation divided out;
- Boys function values F_n(x) from the all-positive series summed in 50-digit
  arithmetic (mpmath), for the integral code (n <= 4) and the demonstration
  function (n <= 40, x up to 1000).

Run: .reference-env/bin/python scripts/reference/rhf_reference.py  (needs pyscf, rdkit, mpmath, numpy)
(34 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

import mpmath
import numpy as np
from pyscf import gto, scf

BOHR = 1.8897259886

# The library's STO-3G table, shell by shell in its order: (l, exponents,
# coefficients). main() checks it against PySCF's built-in "sto-3g".
C1S = (0.15432897, 0.53532814, 0.44463454)
C2S = (-0.09996723, 0.39951283, 0.70011547)
C2P = (0.15591627, 0.60768372, 0.39195739)
C1S_ROW2 = (0.1543289673, 0.5353281423, 0.4446345422)
C2S_ROW2 = (-0.09996722919, 0.3995128261, 0.7001154689)
C2P_ROW2 = (0.155916275, 0.6076837186, 0.3919573931)
C3S_ROW2 = (-0.219620369, 0.2255954336, 0.900398426)
C3P_ROW2 = (0.01058760429, 0.5951670053, 0.462001012)
EXP = {
    "H": [(3.42525091, 0.62391373, 0.1688554)],
    "He": [(6.36242139, 1.158923, 0.31364979)],
    "C": [(71.616837, 13.045096, 3.5305122), (2.9412494, 0.6834831, 0.2222899)],
    "N": [(99.106169, 18.052312, 4.8856602), (3.7804559, 0.8784966, 0.2857144)],
    "O": [(130.70932, 23.808861, 6.4436083), (5.0331513, 1.1695961, 0.380389)],
    "F": [(166.67913, 30.360812, 8.2168207), (6.4648032, 1.5022812, 0.4885885)],
    "P": [(468.3656378, 85.31338559, 23.08913156), (28.03263958, 6.514182577, 2.118614352),
          (1.743103231, 0.4863213771, 0.1903428909)],
    "S": [(533.1257359, 97.1095183, 26.28162542), (33.32975173, 7.745117521, 2.518952599),
          (2.029194274, 0.5661400518, 0.2215833792)],
    "Cl": [(601.3456136, 109.5358542, 29.64467686), (38.96041889, 9.053563477, 2.944499834),
           (2.129386495, 0.5940934274, 0.232524141)],
}
Z = {"H": 1, "He": 2, "C": 6, "N": 7, "O": 8, "F": 9, "P": 15, "S": 16, "Cl": 17}
SYMBOL = {v: k for k, v in Z.items()}


def library_shells(sym):
    """(l, exponents, coefficients) in the library's table order."""
    levels = EXP[sym]
    if len(levels) == 3:
        return [(0, levels[0], C1S_ROW2), (0, levels[1], C2S_ROW2), (1, levels[1], C2P_ROW2),
                (0, levels[2], C3S_ROW2), (1, levels[2], C3P_ROW2)]
    out = [(0, levels[0], C1S)]
    for e in levels[1:]:
        out += [(0, e, C2S), (1, e, C2P)]
    return out


def check_table_is_sto3g():
    """The table above is PySCF's built-in STO-3G, shell for shell."""
    for sym in EXP:
        theirs = sorted((sh[0], tuple(p[0] for p in sh[1:]), tuple(p[1] for p in sh[1:]))
                        for sh in gto.basis.load("sto-3g", sym))
        ours = sorted((l, tuple(e), tuple(c)) for l, e, c in library_shells(sym))
        assert ours == theirs, sym


def pyscf_basis(sym):
    return [[l] + [[a, c] for a, c in zip(e, co)] for l, e, co in library_shells(sym)]


def library_order(mol, symbols):
    """perm[k] = PySCF AO index of library function k."""
    ours = []  # (atom, l, first exponent, component)
    for a, sym in enumerate(symbols):
        for l, e, _ in library_shells(sym):
            for comp in range(1 if l == 0 else 3):
                ours.append((a, l, e[0], comp))
    theirs = []
    for b in range(mol.nbas):
        a, l, e0 = mol.bas_atom(b), mol.bas_angular(b), mol.bas_exp(b)[0]
        for comp in range(1 if l == 0 else 3):
            theirs.append((a, l, e0, comp))
    return [theirs.index(o) for o in ours]


def make_mol(symbols, xyz, charge=0):
    atoms = [(s, tuple(float(c) * BOHR for c in p)) for s, p in zip(symbols, xyz)]
    basis = {s: pyscf_basis(s) for s in set(symbols)}
    return gto.M(atom=atoms, basis=basis, unit="Bohr", cart=True, charge=charge, verbose=0)


def ground_state_rhf(mol):
    mf = scf.RHF(mol)
    mf.conv_tol = 1e-12
    mf.conv_tol_grad = 1e-8
    mf.max_cycle = 200
    mf.kernel()
    # Nothing to rotate into when every orbital is occupied (He).
    n_rounds = 5 if mol.nao > mol.nelectron // 2 else 0
    for _ in range(n_rounds):
        mo, _, stable, _ = mf.stability(return_status=True)
        if stable:
            break
        print("unstable RHF solution followed:", mol.atom_charges().tolist())
        dm = mf.make_rdm1(mo, mf.mo_occ)
        mf.kernel(dm0=dm)
    assert mf.converged
    return mf


def rdkit_geometry(smiles):
    from rdkit import Chem
    from rdkit.Chem import AllChem

    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(m)
    pos = m.GetConformer().GetPositions()
    return [a.GetSymbol() for a in m.GetAtoms()], [[round(float(c), 6) for c in p] for p in pos]


def by_hand():
    d = {}
    d["h2"] = (["H", "H"], [[0, 0, 0], [0, 0, 0.74]], 0)
    d["water"] = (["O", "H", "H"], [[0, 0, 0.1173], [0, 0.7572, -0.4692], [0, -0.7572, -0.4692]], 0)
    d["ammonia"] = (["N", "H", "H", "H"],
                    [[0, 0, 0.1162], [0, 0.9377, -0.2711], [0.8121, -0.4689, -0.2711], [-0.8121, -0.4689, -0.2711]], 0)
    d["methane"] = (["C", "H", "H", "H", "H"],
                    [[0, 0, 0], [0.6291, 0.6291, 0.6291], [-0.6291, -0.6291, 0.6291], [-0.6291, 0.6291, -0.6291],
                     [0.6291, -0.6291, -0.6291]], 0)
    d["hydrogen_fluoride"] = (["F", "H"], [[0, 0, 0], [0, 0, 0.9168]], 0)
    d["hydrogen_sulfide"] = (["S", "H", "H"], [[0, 0, 0.1030], [0, 0.9616, -0.8239], [0, -0.9616, -0.8239]], 0)
    d["phosphine"] = (["P", "H", "H", "H"],
                      [[0, 0, 0.1270], [0, 1.1928, -0.6350], [1.0330, -0.5964, -0.6350], [-1.0330, -0.5964, -0.6350]], 0)
    d["hydrogen_chloride"] = (["Cl", "H"], [[0, 0, 0], [0, 0, 1.2746]], 0)
    d["hydronium"] = (["O", "H", "H", "H"],
                      [[0, 0, 0.0], [0, 0.9397, 0.3200], [0.8138, -0.4698, 0.3200], [-0.8138, -0.4698, 0.3200]], 1)
    d["helium"] = (["He"], [[0, 0, 0]], 0)
    d["nitrogen"] = (["N", "N"], [[0, 0, 0], [0, 0, 1.0977]], 0)
    d["diazene"] = (["N", "N", "H", "H"],
                    [[0, 0.6260, 0], [0, -0.6260, 0], [0.9837, 0.9248, 0], [-0.9837, -0.9248, 0]], 0)
    d["sulfur_dioxide"] = (["S", "O", "O"], [[0, 0, 0.3630], [0, 1.2371, -0.3630], [0, -1.2371, -0.3630]], 0)
    d["disulfur"] = (["S", "S"], [[0, 0, 0], [0, 0, 1.8892]], 0)
    return d


# Drug-like molecules with second-row atoms, on which the library's RHF must
# equal PySCF's STO-3G.
SECOND_ROW_DRUGS = (("chlorobenzene", "Clc1ccccc1"), ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
                    ("cimetidine", "CN=C(NC#N)NCCSCc1nc[nH]c1C"),
                    ("diclofenac", "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl"))


def main():
    check_table_is_sto3g()
    root = pathlib.Path(__file__).resolve().parents[2]
    molecules = by_hand()
    for name, smi in (("benzene", "c1ccccc1"), ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
                      ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C")) + SECOND_ROW_DRUGS:
        s, x = rdkit_geometry(smi)
        molecules[name] = (s, x, 0)

    out = {"bohr_per_angstrom": BOHR, "molecules": {}, "integrals": {}, "eri_ssss": [], "boys": {}}
    for name, (symbols, xyz, charge) in molecules.items():
        entry = {"elements": [Z[s] for s in symbols], "positions_angstrom": xyz, "charge": charge}
        if name not in ("paracetamol", "caffeine"):
            mol = make_mol(symbols, xyz, charge)
            mf = ground_state_rhf(mol)
            perm = library_order(mol, symbols)
            s = mol.intor("int1e_ovlp")
            q = mf.mulliken_pop(verbose=0)[1]
            entry.update(total_energy=float(mf.e_tot), orbital_energies=[float(e) for e in mf.mo_energy],
                         mulliken_charges=[float(c) for c in q], nuclear_repulsion=float(mol.energy_nuc()))
            if name in ("water", "methane", "hydrogen_sulfide", "phosphine", "hydrogen_chloride"):
                p = np.array(perm)
                t = mol.intor("int1e_kin")
                v = mol.intor("int1e_nuc")
                eri = mol.intor("int2e", aosym="s1")[np.ix_(p, p, p, p)]
                n = len(p)
                uniq = []
                for i in range(n):
                    for j in range(i + 1):
                        for k in range(n):
                            for l in range(k + 1):
                                if i * n + j >= k * n + l:
                                    uniq.append(float(eri[i, j, k, l]))
                out["integrals"][name] = {
                    "n": n,
                    "overlap": s[np.ix_(p, p)].ravel().tolist(),
                    "kinetic": t[np.ix_(p, p)].ravel().tolist(),
                    "nuclear": v[np.ix_(p, p)].ravel().tolist(),
                    "eri_canonical": uniq,
                }
        out["molecules"][name] = entry

    rng = np.random.default_rng(20)
    for _ in range(40):
        exps = [float(x) for x in np.exp(rng.uniform(np.log(0.05), np.log(50.0), 4))]
        cents = [[round(float(c), 4) for c in rng.uniform(-1.5, 1.5, 3)] for _ in range(4)]
        # One primitive per atom, each with its own exponent.
        atoms = [(f"H{k}", tuple(c)) for k, c in enumerate(cents)]
        basis = {f"H{k}": [[0, [exps[k], 1.0]]] for k in range(4)}
        mol = gto.M(atom=atoms, unit="Bohr", basis=basis, verbose=0)
        val = mol.intor("int2e", aosym="s1")[0, 1, 2, 3]
        norm = np.prod([(2 * a / np.pi) ** 0.75 for a in exps])
        out["eri_ssss"].append({"exponents": exps, "centres": cents, "value": float(val / norm)})

    mpmath.mp.dps = 50

    def boys(n, x):
        x = mpmath.mpf(x)
        if x == 0:
            return mpmath.mpf(1) / (2 * n + 1)
        term = mpmath.mpf(1) / (2 * n + 1)
        total = term
        k = 0
        while True:
            k += 1
            term *= 2 * x / (2 * n + 2 * k + 1)
            total += term
            if term < total * mpmath.mpf(10) ** -45:
                break
        return mpmath.e ** (-x) * total

    integral_points = []
    for n in range(5):
        for t in [1e-10 * 1.5, 1e-8, 1e-4, 0.01, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 25.0, 29.9, 30.0,
                  n + 29.99, n + 30.01, n + 31.0, 40.0, 60.0, 100.0, 500.0]:
            integral_points.append([n, t, float(boys(n, repr(t)))])
    out["boys"]["integral"] = integral_points
    demo_points = []
    for n in [0, 1, 2, 3, 5, 8, 12, 16, 20, 25, 30, 35, 40]:
        for x in [1e-12, 3e-12, 1e-9, 1e-6, 1e-3, 0.05, 0.3, 1.0, 2.5, 7.0, 15.0, 25.0, 33.0, 45.0, 60.0,
                  75.0, 90.0, 120.0, 200.0, 350.0, 700.0, 1000.0]:
            v = boys(n, repr(x))
            if v > mpmath.mpf("2.3e-308"):
                demo_points.append([n, x, float(v)])
    out["boys"]["accurate"] = demo_points

    path = root / "tests" / "data" / "rhf_sto3g_reference.json"
    path.write_text(json.dumps(out, indent=0) + "\n")
    print("wrote", path)


if __name__ == "__main__":
    main()
