"""Reference values for the HF-3c tests (tests/data/hf3c_reference.json).

Hartree-Fock parts come from PySCF in its own "sto-3g" basis (Cartesian; the
library's HF-3c basis is that table, each contraction renormalised as PySCF
does), positions in bohr with the library's factor 1.8897259886. Geometries
are RDKit ETKDG/MMFF structures (fixed seed) or written out below. The Boys
values come from mpmath at 40 digits; the D3/gCP/SRB pair sums and the CIS
transition charges are independent NumPy implementations of their published
closed forms, the SRB term with the DFT-D3 cut-off radii of
tests/data/d3_cutoff_radii_hf3c.json (its "sources" name the publications).

    .reference-env/bin/python scripts/reference/hf3c_reference.py > tests/data/hf3c_reference.json
    (5 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib
import sys

import mpmath
import numpy as np
from pyscf import gto, scf
from pyscf.tdscf import rhf as tdrhf
from rdkit import Chem
from rdkit.Chem import AllChem

BOHR = 1.8897259886
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl"}
# Number of sp levels above the 1s shell in STO-3G.
SP_LEVELS = {1: 0, 6: 1, 7: 1, 8: 1, 9: 1, 15: 2, 16: 2, 17: 2}
ROOT = pathlib.Path(__file__).resolve().parents[2]
RADII_FILE = ROOT / "tests" / "data" / "d3_cutoff_radii_hf3c.json"


def rdkit_geometry(smiles, seed=7):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    AllChem.EmbedMolecule(mol, params)
    AllChem.MMFFOptimizeMolecule(mol)
    pos = mol.GetConformer().GetPositions()
    return [a.GetAtomicNum() for a in mol.GetAtoms()], [round(float(x), 6) for x in pos.ravel()]


FIXED = {
    "h2": ([1, 1], [0, 0, 0, 0, 0, 0.74]),
    "water": ([8, 1, 1], [0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692]),
    "hf": ([9, 1], [0, 0, 0, 0, 0, 0.917]),
    "hcl": ([17, 1], [0, 0, 0, 0, 0, 1.2746]),
    "h2s": ([16, 1, 1], [0, 0, 0.103, 0, 0.9616, -0.8239, 0, -0.9616, -0.8239]),
    "n2": ([7, 7], [0, 0, 0, 0, 0, 1.0977]),
    "s2": ([16, 16], [0, 0, 0, 0, 0, 1.889]),
    "h2_exp": ([1, 1], [0, 0, 0, 0, 0, 0.7414]),
}
FROM_SMILES = {
    "nh3": "N", "ch4": "C", "ph3": "P", "ch3cl": "CCl", "formamide": "NC=O", "phosphoric_acid": "OP(=O)(O)O",
    "benzene": "c1ccccc1", "formaldehyde": "C=O", "ethylene": "C=C", "diazene": "N=N", "so2": "O=S=O",
    "thiophene": "c1ccsc1", "chlorobenzene": "Clc1ccccc1", "sulfamethoxazole": "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1",
}


def pyramid(d, angle_deg):
    """NH3 with three N-H bonds of length d and H-N-H angles angle_deg."""
    t = np.radians(angle_deg)
    # Distance of each H from the threefold axis from the H-H distance.
    hh = 2 * d * np.sin(t / 2)
    rho = hh / np.sqrt(3)
    h = np.sqrt(d * d - rho * rho)
    xyz = [0.0, 0.0, 0.0]
    for k in range(3):
        phi = 2 * np.pi * k / 3
        xyz += [float(rho * np.cos(phi)), float(rho * np.sin(phi)), float(-h)]
    return xyz


def geometry(name):
    if name == "nh3_exp":
        return [7, 1, 1, 1], pyramid(1.012, 106.7)
    if name in FIXED:
        z, xyz = FIXED[name]
        return list(z), [float(v) for v in xyz]
    return rdkit_geometry(FROM_SMILES[name])


def make_mol(z, xyz):
    pos = np.array(xyz, dtype=float).reshape(-1, 3) * BOHR
    atoms = [[SYMBOL[zz], tuple(p)] for zz, p in zip(z, pos)]
    return gto.M(atom=atoms, basis="sto-3g", cart=True, unit="Bohr", verbose=0)


def run_rhf(mol):
    mf = scf.RHF(mol)
    mf.conv_tol = 1e-12
    mf.conv_tol_grad = 1e-9
    mf.max_cycle = 200
    mf.kernel()
    # Follow any internal instability down to the RHF ground state.
    for _ in range(5):
        mo, _, stable, _ = mf.stability(return_status=True)
        if stable:
            break
        dm = mf.make_rdm1(mo, mf.mo_occ)
        mf.kernel(dm)
    assert mf.converged
    return mf


def our_order(mol):
    """PySCF AO index of each function in the library's order (PySCF groups an
    atom's shells by angular momentum; the library keeps the table order)."""
    pyscf_index = {}
    ao = 0
    for atom in range(mol.natm):
        seen = {}
        for b in range(mol.nbas):
            if mol.bas_atom(b) != atom:
                continue
            l = mol.bas_angular(b)
            nth = seen.get(l, 0)
            seen[l] = nth + 1
            for comp in range(2 * l + 1 if l < 2 else 6):
                pyscf_index[(atom, l, nth, comp)] = ao
                ao += 1
    order = []
    for atom, z in enumerate(mol.atom_charges()):
        ls = [0] + [l for _ in range(SP_LEVELS[int(z)]) for l in (0, 1)]
        seen = {}
        for l in ls:
            nth = seen.get(l, 0)
            seen[l] = nth + 1
            for comp in range(2 * l + 1):
                order.append(pyscf_index[(atom, l, nth, comp)])
    assert sorted(order) == list(range(mol.nao))
    return np.array(order)


def packed_eri(mol, perm):
    full = mol.intor("int2e")[np.ix_(perm, perm, perm, perm)]
    n = mol.nao
    out = []
    pairs = [(i, j) for i in range(n) for j in range(i + 1)]
    for ij, (i, j) in enumerate(pairs):
        for (k, l) in pairs[: ij + 1]:
            out.append(full[i, j, k, l])
    return np.array(out)


def integral_entry(name):
    z, xyz = geometry(name)
    mol = make_mol(z, xyz)
    perm = our_order(mol)
    one = lambda key: mol.intor(key)[np.ix_(perm, perm)].ravel().tolist()
    return {
        "elements": z, "coords": xyz, "S": one("int1e_ovlp"), "T": one("int1e_kin"), "V": one("int1e_nuc"),
        "eri": packed_eri(mol, perm).tolist(),
    }


def energy_entry(name):
    z, xyz = geometry(name)
    mol = make_mol(z, xyz)
    mf = run_rhf(mol)
    _, chg = mf.mulliken_pop(verbose=0)
    return {
        "elements": z, "coords": xyz, "hf_energy": float(mf.e_tot), "nuclear_repulsion": float(mol.energy_nuc()),
        "orbital_energies": mf.mo_energy.tolist(), "mulliken_charges": np.asarray(chg).tolist(),
    }


def cis_entry(name, nroots=6):
    z, xyz = geometry(name)
    mol = make_mol(z, xyz)
    mf = run_rhf(mol)
    a, _ = tdrhf.get_ab(mf)
    nocc, nvir = a.shape[0], a.shape[1]
    amat = a.reshape(nocc * nvir, nocc * nvir)
    w, x = np.linalg.eigh(amat)
    # Transition dipole from symmetric Mulliken transition charges.
    c = mf.mo_coeff
    s = mol.intor("int1e_ovlp")
    sc = s @ c
    atom_of = np.array([mol.bas_atom(b) for b in range(mol.nbas) for _ in range(mol.bas_len_cart(b))])
    r = mol.atom_coords()
    natm = mol.natm
    qpos = np.zeros((nocc * nvir, 3))
    for i in range(nocc):
        for a_ in range(nvir):
            av = nocc + a_
            per_fn = 0.5 * (c[:, i] * sc[:, av] + c[:, av] * sc[:, i])
            q = np.bincount(atom_of, weights=per_fn, minlength=natm)
            qpos[i * nvir + a_] = q @ r
    roots = []
    for k in range(min(nroots, len(w))):
        mu = x[:, k] @ qpos
        f = (2.0 / 3.0) * w[k] * 2.0 * float(mu @ mu)
        gap = min([abs(w[k] - w[j]) for j in range(len(w)) if j != k] or [1.0])
        roots.append({"energy_hartree": float(w[k]), "oscillator_strength": f, "degenerate": bool(gap < 1e-4)})
    return {"elements": z, "coords": xyz, "roots": roots}


# Published closed forms of the three pair corrections with their per-element
# tables (HF-3c: Sure and Grimme, J. Comput. Chem. 34, 1672 (2013)), in the
# reduced form the library implements; the SRB term is the published
# attractive one with R0 the DFT-D3 cut-off radius of the pair (a pair with an
# element outside the radius table adds nothing).
C6 = {1: 6.5, 6: 46.6, 7: 24.2, 8: 15.6, 9: 9.52, 15: 185.0, 16: 134.0, 17: 94.6}
R4R2 = {1: 2.23, 6: 7.4, 7: 6.07, 8: 5.14, 9: 4.09}
GCP_E = {1: 0.0005475, 6: 0.0082125, 7: 0.006935, 8: 0.00584, 9: 0.00511, 15: 0.01095, 16: 0.0100375, 17: 0.00876}
NUMBER = {v: k for k, v in SYMBOL.items()}


def cutoff_radii():
    pairs = json.loads(RADII_FILE.read_text())["r0ab"]
    out = {}
    for key, r0 in pairs.items():
        a, b = (NUMBER[s] for s in key.split("-"))
        out[(a, b)] = out[(b, a)] = r0
    return out


SRB_R0 = cutoff_radii()


def corrections(z, xyz_bohr):
    pos = np.array(xyz_bohr, dtype=float).reshape(-1, 3)
    e6 = e8 = egcp = esrb = 0.0
    for i in range(len(z)):
        for j in range(i + 1, len(z)):
            r = float(np.linalg.norm(pos[i] - pos[j]))
            if r < 1e-10:
                continue
            zi, zj = z[i], z[j]
            c6 = np.sqrt(C6.get(zi, 30.0) * C6.get(zj, 30.0))
            c8 = 3.0 * c6 * np.sqrt(R4R2.get(zi, 5.0) * R4R2.get(zj, 5.0))
            r0 = 0.4171 * np.sqrt(c8 / c6) + 2.9149
            e6 -= c6 / (r ** 6 + r0 ** 6)
            e8 -= 0.8777 * c8 / (r ** 8 + r0 ** 8)
            nb = lambda zz: 1.0 if zz == 1 else (9.0 if 14 <= zz <= 17 else 4.0)
            f = np.exp(-1.0265 * r ** 1.2148)
            egcp += f * GCP_E.get(zi, 0.0073) * nb(zj) + f * GCP_E.get(zj, 0.0073) * nb(zi)
            if (zi, zj) in SRB_R0:
                r0 = SRB_R0[(zi, zj)] * BOHR
                esrb -= 0.03 * (zi * zj) ** 1.5 * np.exp(-0.7 * r0 ** 0.75 * r)
    return {"d3": e6 + e8, "gcp": egcp, "srb": esrb}


def correction_cases():
    cases = []
    for name in ["water", "ch4", "ch3cl", "phosphoric_acid", "benzene", "so2", "n2", "h2_exp", "nh3_exp",
                 "sulfamethoxazole"]:
        z, xyz = geometry(name)
        cases.append((name, z, [v * BOHR for v in xyz]))
    cases.append(("h2_1.4bohr", [1, 1], [0, 0, 0, 0, 0, 1.4]))
    cases.append(("silane", [14, 1, 1, 1, 1], [0, 0, 0, 1.6, 1.6, 1.6, -1.6, -1.6, 1.6, -1.6, 1.6, -1.6, 1.6, -1.6, -1.6]))
    cases.append(("hbr_b", [35, 5, 1], [0, 0, 0, 0, 0, 2.7, 0.0, 2.1, 3.5]))
    cases.append(("zero_ne", [0, 10, 2], [0, 0, 0, 2.0, 0, 0, 0, 3.0, 0.5]))
    out = []
    for name, z, xyz in cases:
        out.append({"name": name, "elements": z, "coords_bohr": xyz, **corrections(z, xyz)})
    return out


def boys_table():
    rows = []
    for t in [0.0, 1e-16, 1e-14, 1e-9, 1e-4, 0.01, 0.3, 1.0, 2.5, 7.0, 15.0, 24.0, 29.9, 30.0, 30.5, 35.0, 60.0, 200.0]:
        for m in range(5):
            tt = mpmath.mpf(t)
            if t == 0.0:
                v = mpmath.mpf(1) / (2 * m + 1)
            else:
                v = mpmath.gammainc(m + mpmath.mpf(0.5), 0, tt) / (2 * tt ** (m + mpmath.mpf(0.5)))
            rows.append({"m": m, "t": t, "value": float(v)})
    return rows


def main():
    mpmath.mp.dps = 40
    data = {
        "integrals": {name: integral_entry(name) for name in ["water", "ch4", "h2s", "ph3", "ch3cl"]},
        "energies": {name: energy_entry(name) for name in [
            "h2", "water", "nh3", "ch4", "hf", "h2s", "ph3", "hcl", "ch3cl", "formamide", "phosphoric_acid",
            "benzene", "n2", "diazene", "so2", "s2", "thiophene", "chlorobenzene", "sulfamethoxazole"]},
        "cis": {name: cis_entry(name) for name in ["h2", "water", "formaldehyde", "ethylene"]},
        "corrections": correction_cases(),
        "boys": boys_table(),
    }
    json.dump(data, sys.stdout, indent=None, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
