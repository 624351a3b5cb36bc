#!/usr/bin/env python3
"""Reference values for the tight-binding and mixer tests.

NumPy transcriptions, written independently of the C++ code, of the
library's own simplified models (they reproduce no published method, so no
external package can serve as reference):
  * the modified Broyden mixer in closed form, gamma = (1e-4 I + W A W)^-1 c,
    solved with numpy.linalg.solve, over 30 updates of a linear model map;
  * Fermi smearing: the chemical potential as scipy's brentq root;
  * the simple tight-binding ("gfn0") solver with its Broyden charge cycle
    and Fermi occupations at kT = 0.00095 Eh (chemical potential by brentq,
    entropy term in the energy), kept where it converges (energy change
    < 1e-6 eV and RMS charge change < 2e-5 e);
  * the same model's self-consistent charges on aromatic molecules where that
    cycle wanders: the fixed point reached by plain damped mixing (step 0.005,
    until the RMS charge change is below 1e-10 e);
Geometries come from RDKit (ETKDG, MMFF) with fixed seeds or are built by
hand. Writes tests/data/semiempirical_reference.json.

usage: .reference-env/bin/python scripts/reference/semiempirical_reference.py   (needs numpy, scipy, rdkit)
(14 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

import numpy as np
import scipy.optimize
from rdkit import Chem
from rdkit.Chem import AllChem

BOHR = 1.8897259886
HARTREE = 27.21138505

# ---------------------------------------------------------------- parameters
# Tight-binding records: e_s, e_p, e_d, zeta_s, zeta_p, zeta_d, eta, r_cov, n_valence
XTB = {
    1: (-10.707, 0, 0, 1.23, 0, 0, 7.461, 0.32, 1),
    5: (-13.17, -6.48, 0, 1.596, 1.307, 0, 4.01, 0.85, 3),
    6: (-13.97, -5.195, 0, 1.739, 1.419, 0, 5.343, 0.77, 4),
    7: (-14.12, -5.32, 0, 1.95, 1.59, 0, 6.899, 0.71, 5),
    8: (-17.28, -8.59, 0, 2.227, 1.856, 0, 8.21, 0.66, 6),
    9: (-20.01, -11.47, 0, 2.49, 2.1, 0, 10.874, 0.64, 7),
    14: (-10.32, -4.105, 0, 1.634, 1.288, 0, 3.38, 1.17, 4),
    15: (-12.55, -5.06, 0, 1.88, 1.49, 0, 4.88, 1.1, 5),
    16: (-13.3, -6.89, 0, 2.02, 1.67, 0, 4.563, 1.04, 6),
    17: (-15.03, -8.11, 0, 2.18, 1.85, 0, 5.852, 0.99, 7),
    35: (-13.1, -7.38, 0, 2.44, 2.01, 0, 5.012, 1.14, 7),
}

# ---------------------------------------------------------------- mixer


class Broyden:
    """Modified Broyden mixer, history system solved in closed form."""

    def __init__(self, n, m):
        self.n, self.m, self.k = n, m, 0
        self.df = np.zeros((m, n))
        self.u = np.zeros((m, n))
        self.a = np.zeros((m, m))
        self.w = np.zeros(m)
        self.residual = np.zeros(n)
        self.last_residual = np.zeros(n)
        self.last_input = np.zeros(n)
        self.input = np.zeros(n)

    def update(self):
        k = self.k
        self.k += 1
        if k == 0:
            self.last_residual = self.residual.copy()
            self.last_input = self.input.copy()
            self.input = self.input + 0.4 * self.residual
            return
        m = self.m
        s = (k - 1) % m
        r = np.linalg.norm(self.residual)
        self.w[s] = max(0.01 / r if r > 1e-7 else 1e5, 1.0)
        df = self.residual - self.last_residual
        g = 1.0 / max(np.linalg.norm(df), np.finfo(float).eps)
        self.df[s] = df * g
        j0 = k + 1 - m if k > m else 1
        window = [(j - 1) % m for j in range(j0, k + 1)]
        for t in window:
            self.a[t, s] = self.a[s, t] = self.df[t] @ self.df[s]
        w = self.w[window]
        c = w * (self.df[window] @ self.residual)
        b = np.diag(w) @ self.a[np.ix_(window, window)] @ np.diag(w) + 1e-4 * np.eye(len(window))
        gamma = np.linalg.solve(b, c)
        self.u[s] = 0.4 * self.df[s] + g * (self.input - self.last_input)
        self.last_residual = self.residual.copy()
        self.last_input = self.input.copy()
        new = self.input + 0.4 * self.residual
        for q, t in enumerate(window):
            new = new - (self.w[t] * gamma[q]) * self.u[t]
        self.input = new


def broyden_reference():
    rng = np.random.default_rng(11)
    n = 5
    a = 0.9 * rng.standard_normal((n, n)) / np.sqrt(n)
    b = rng.standard_normal(n)
    out = {"map": a.tolist(), "offset": b.tolist(), "runs": []}
    for m in (3, 15):
        mixer = Broyden(n, m)
        q = np.zeros(n)
        inputs = []
        for _ in range(30):
            mixer.input = q.copy()
            q_out = a @ q + b
            mixer.residual = q_out - mixer.input
            mixer.update()
            q = mixer.input.copy()
            inputs.append(q.tolist())
        out["runs"].append({"memory": m, "inputs": inputs})
    return out


# ---------------------------------------------------------------- Fermi

KT = 0.00095


def fermi(e, target):
    """Occupations and entropy term 2·kT·Σ[f ln f + (1 − f) ln(1 − f)] at KT."""
    def count(mu):
        x = (e - mu) / KT
        return np.sum(np.where(x < 50, 1.0 / (1.0 + np.exp(np.minimum(x, 50))), 0.0)) - target

    mu = scipy.optimize.brentq(count, e[0] - 1, e[-1] + 1, xtol=1e-15, rtol=1e-15)
    x = (e - mu) / KT
    f = np.where(x < 50, 1.0 / (1.0 + np.exp(np.minimum(x, 50))), 0.0)
    mask = (f > 1e-15) & (1 - f > 1e-15)
    ts = 2 * KT * np.sum(f[mask] * np.log(f[mask]) + (1 - f[mask]) * np.log(1 - f[mask]))
    return f, ts


def fermi_reference():
    cases = []
    for energies, target in (([-0.52, -0.50, -0.4995, -0.499, -0.3, -0.1], 2.5),
                             ([-0.31, -0.3005, -0.3, -0.2998, -0.2], 2.0),
                             ([-0.4, -0.3992, -0.3985, -0.2], 1.7)):
        e = np.array(energies)

        def count(mu):
            x = (e - mu) / KT
            return np.sum(np.where(x < 50, 1.0 / (1.0 + np.exp(np.minimum(x, 50))), 0.0)) - target

        mu = scipy.optimize.brentq(count, e[0] - 1, e[-1] + 1, xtol=1e-15, rtol=1e-15)
        f = 1.0 / (1.0 + np.exp((e - mu) / KT))
        mask = (f > 1e-15) & (1 - f > 1e-15)
        ts = 2 * KT * np.sum(f[mask] * np.log(f[mask]) + (1 - f[mask]) * np.log(1 - f[mask]))
        cases.append({"energies": energies, "target": target, "mu": mu, "entropy_term": ts})
    return cases


# ---------------------------------------------------------------- tight binding


def xtb_setup(elements, coords):
    basis = []
    for a, z in enumerate(elements):
        p = XTB[z]
        basis.append((a, 0))
        if p[4] > 0 or p[5] > 0:
            basis += [(a, 1)] * 3
        if p[4] > 0 and p[5] > 0:
            basis += [(a, 2)] * 5
    n = len(basis)
    zeta = lambda a, l: XTB[elements[a]][3 + l]
    level = lambda a, l: XTB[elements[a]][l]
    f = np.array([[1.0, 0.65, 0.4], [0.65, 0.55, 0.35], [0.4, 0.35, 0.3]])
    s = np.eye(n)
    h0 = np.zeros((n, n))
    for i, (a, la) in enumerate(basis):
        h0[i, i] = level(a, la)
    for i, (a, la) in enumerate(basis):
        for j, (b, lb) in enumerate(basis):
            if j <= i or a == b:
                continue
            zi, zj = zeta(a, la), zeta(b, lb)
            if zi < 1e-10 or zj < 1e-10:
                continue
            r = np.linalg.norm(coords[a] - coords[b]) * BOHR
            x = r * (zi + zj) / 2
            s[i, j] = s[j, i] = f[la, lb] * np.exp(-x) * (1 + x + x * x / 3)
            h0[i, j] = h0[j, i] = 0.875 * s[i, j] * (h0[i, i] + h0[j, j])
    nat = len(elements)
    rcov = np.array([XTB[z][7] for z in elements])
    nval = np.array([XTB[z][8] for z in elements], dtype=float)
    eta = np.array([XTB[z][6] for z in elements])
    d = np.linalg.norm(coords[:, None, :] - coords[None, :, :], axis=2)
    cn = np.zeros(nat)
    for a in range(nat):
        for b in range(nat):
            if a != b:
                cn[a] += 1 / (1 + np.exp(-16 * ((rcov[a] + rcov[b]) / d[a, b] - 1)))
    erep = 0.0
    for a in range(nat):
        for b in range(a + 1, nat):
            za, zb = nval[a] / (1 + 0.1 * cn[a]), nval[b] / (1 + 0.1 * cn[b])
            erep += np.exp(-6 * (d[a, b] / (rcov[a] + rcov[b]) - 1)) * za * zb * HARTREE / (d[a, b] * BOHR)
    gamma = np.diag(eta.copy())
    for a in range(nat):
        for b in range(nat):
            if a != b:
                eb = (eta[a] / HARTREE + eta[b] / HARTREE) / 2
                gamma[a, b] = HARTREE / np.sqrt((d[a, b] * BOHR) ** 2 + 1 / eb ** 2)
    lam, u = np.linalg.eigh(s)
    keep = lam > 1e-8
    x = (u[:, keep] / np.sqrt(lam[keep])) @ u[:, keep].T
    atom_of = np.array([a for a, _ in basis])
    return dict(basis=basis, s=s, h0=h0, x=x, gamma=gamma, erep=erep, nval=nval, atom_of=atom_of,
                nocc=int(nval.sum()) // 2)


def solve(f, x):
    e, v = np.linalg.eigh(x @ f @ x)
    order = np.argsort(e, kind="stable")
    return e[order], (x @ v)[:, order]


def fermi_density(c, eps, nocc):
    f, ts = fermi(eps / HARTREE, nocc)
    return 2 * (c * f) @ c.T, ts * HARTREE


def xtb_reference(elements, coords):
    st = xtb_setup(elements, coords)
    nat = len(elements)
    mixer = Broyden(nat, 15)
    q = np.zeros(nat)
    e_prev = 0.0
    for t in range(250):
        mixer.input = q.copy()
        f = st["h0"].copy()
        shift = st["gamma"] @ q
        f[np.diag_indices_from(f)] -= shift[st["atom_of"]]
        eps, c = solve(f, st["x"])
        p, ts = fermi_density(c, eps, st["nocc"])
        gross = np.diag(p @ st["s"])
        q_out = st["nval"] - np.bincount(st["atom_of"], weights=gross, minlength=nat)
        e = np.sum(p * 0.5 * (st["h0"] + f)) + ts
        if t != 0 and abs(e - e_prev) < 1e-6 and np.sqrt(np.mean((q_out - q) ** 2)) < 2e-5:
            nocc = st["nocc"]
            return {"converged": True, "passes": t + 1, "electronic_energy": e, "repulsion_energy": st["erep"],
                    "total_energy": e + st["erep"], "charges": q_out.tolist(), "orbital_energies": eps.tolist(),
                    "homo": eps[nocc - 1], "lumo": eps[nocc]}
        mixer.residual = q_out - mixer.input
        mixer.update()
        q = mixer.input.copy()
        e_prev = e
    return None


def xtb_pass(st, q):
    f = st["h0"].copy()
    f[np.diag_indices_from(f)] -= (st["gamma"] @ q)[st["atom_of"]]
    eps, c = solve(f, st["x"])
    p, ts = fermi_density(c, eps, st["nocc"])
    gross = np.diag(p @ st["s"])
    q_out = st["nval"] - np.bincount(st["atom_of"], weights=gross, minlength=len(q))
    return q_out, np.sum(p * 0.5 * (st["h0"] + f)) + ts, eps


def xtb_fixed_point(elements, coords, step=0.005, max_passes=40000):
    """Self-consistent charges by damped mixing: slow, but it settles where
    the Broyden cycle's steps overshoot."""
    st = xtb_setup(elements, coords)
    q = np.zeros(len(elements))
    for t in range(max_passes):
        q_out, e, eps = xtb_pass(st, q)
        if np.sqrt(np.mean((q_out - q) ** 2)) < 1e-10:
            return {"passes": t + 1, "electronic_energy": e, "charges": q_out.tolist(),
                    "orbital_energies": eps.tolist()}
        q = q + step * (q_out - q)
    raise RuntimeError("damped mixing did not settle")


# ---------------------------------------------------------------- geometries


def embed(smiles, seed=7):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=seed)
    AllChem.MMFFOptimizeMolecule(mol)
    elements = [a.GetAtomicNum() for a in mol.GetAtoms()]
    coords = mol.GetConformer().GetPositions()
    return elements, coords


def main():
    out = {"broyden": broyden_reference(), "fermi": fermi_reference()}
    xtb_set = {"methane": "C", "ethane": "CC", "ammonia": "N", "hydrogen sulfide": "S", "silane": "[SiH4]",
               "carbon dioxide": "O=C=O", "hydrogen cyanide": "C#N", "boron trifluoride": "FB(F)F",
               "formaldehyde": "C=O", "tetrafluoromethane": "FC(F)(F)F", "ethylene": "C=C", "water": "O"}
    out["xtb"] = []
    for name, smi in xtb_set.items():
        el, xyz = embed(smi)
        ref = xtb_reference(el, xyz)
        entry = {"name": name, "elements": el, "coords": xyz.ravel().tolist()}
        if ref is None:
            entry["converged"] = False
        else:
            entry.update(ref)
        out["xtb"].append(entry)
        print("xtb", name, "converged" if ref else "not converged", ref and ref["passes"])
    out["xtb_fixed_point"] = []
    for name, smi in {"naphthalene": "c1ccc2ccccc2c1", "indole": "c1ccc2[nH]ccc2c1",
                      "paracetamol": "CC(=O)Nc1ccc(O)cc1", "caffeine": "CN1C=NC2=C1C(=O)N(C(=O)N2C)C"}.items():
        el, xyz = embed(smi)
        entry = {"name": name, "elements": el, "coords": xyz.ravel().tolist()}
        entry.update(xtb_fixed_point(el, xyz))
        out["xtb_fixed_point"].append(entry)
        print("xtb fixed point", name, entry["passes"], entry["electronic_energy"])
    path = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "semiempirical_reference.json"
    path.write_text(json.dumps(out, indent=1) + "\n")
    print("wrote", path)


if __name__ == "__main__":
    main()
