#!/usr/bin/env python3
"""Reference values for the machine-learned models, written to
tests/data/ml_reference.json.

Independent NumPy re-implementations of the published formulas, written from
the formulas and not from the library's code:
  - ANI environment vectors (Smith, Isayev, Roitberg, Chem. Sci. 8, 3192
    (2017)) with the built-in parameter set, all pairs by brute force; radial
    terms exp(-eta (r - Rs)^2) fc(r), angular terms
    2^(1-zeta) (1 + cos(theta - theta_s))^zeta exp(-eta (rbar - Ra)^2) fc fc,
    each unordered neighbour pair once;
  - the placeholder element network (16 GELU units with the Abramowitz-Stegun
    erf, one linear output; weights 0.1 sin(0.01 (j L + i)), 0.05 cos(0.1 k));
  - element-blind symmetry functions and dense networks of the JSON-configured
    force field, with forces by central differences (+-0.0001 A, divided by
    -0.0002).
Geometries: RDKit ETKDG (random seed 7) of a few drug-like molecules; RDKit
is needed only to make them. Forces of the ANI potential are central
differences (h = 1e-5 A) of the reference energy.

Run: .reference-env/bin/python scripts/reference/ml_reference.py
(8 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import math
import pathlib

import numpy as np

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "ml_reference.json"

# ---- ANI ----
SPECIES = {1: 0, 6: 1, 7: 2, 8: 3, 9: 4, 16: 5, 17: 6}
ETA_R, SHF_R = 19.7, np.array([0.8 + 0.5625 * k for k in range(8)])
ETA_A, SHF_A = 12.5, np.array([0.8 + 0.95 * k for k in range(4)])
ZETA, SHF_Z = 14.1, np.array([k * math.pi / 8 for k in range(8)])
RC_R, RC_A = 5.2, 3.5
N_RAD, N_ANG = 64, 128
L = 7 * N_RAD + 28 * N_ANG


def pair_block(s, t):
    m, big = min(s, t), max(s, t)
    return m * (15 - m) // 2 + (big - m)


def fc(r, rc):
    return np.where(r < rc, 0.5 * np.cos(math.pi * r / rc) + 0.5, 0.0)


def ani_compressed(elements, x):
    """Per atom: radial (7 species x 8 shifts) and angular (28 pairs x 4 shifts
    x 8 sections); every width of the built-in set is equal, so the full vector
    repeats these over the widths."""
    n = len(elements)
    out = []
    for i in range(n):
        rad = np.zeros((7, 8))
        ang = np.zeros((28, 4, 8))
        if elements[i] not in SPECIES:
            out.append((rad, ang))
            continue
        nbrs = []
        for j in range(n):
            if j == i:
                continue
            r = float(np.linalg.norm(x[j] - x[i]))
            if r < RC_R and elements[j] in SPECIES:
                rad[SPECIES[elements[j]]] += np.exp(-ETA_R * (r - SHF_R) ** 2) * fc(r, RC_R)
            if r < RC_A:
                nbrs.append((j, r))
        for a in range(len(nbrs)):
            for b in range(a + 1, len(nbrs)):
                (j, rj), (k, rk) = nbrs[a], nbrs[b]
                if elements[j] not in SPECIES or elements[k] not in SPECIES:
                    continue
                u, w = x[j] - x[i], x[k] - x[i]
                c = np.clip(u @ w / (np.linalg.norm(u) * np.linalg.norm(w)), -1.0, 1.0)
                theta = math.acos(c)
                f_ang = 2.0 ** (1 - ZETA) * (1 + np.cos(theta - SHF_Z)) ** ZETA
                g = np.exp(-ETA_A * ((rj + rk) / 2 - SHF_A) ** 2)
                ang[pair_block(SPECIES[elements[j]], SPECIES[elements[k]])] += (
                    fc(rk, RC_A) * fc(rj, RC_A) * np.outer(g, f_ang))
        out.append((rad, ang))
    return out


def expand_ani(rad, ang):
    v = np.zeros(L)
    for s in range(7):
        for k in range(8):
            v[s * N_RAD + k * 8: s * N_RAD + k * 8 + 8] = rad[s]
    for p in range(28):
        for a in range(4):
            for b in range(4):
                base = 7 * N_RAD + p * N_ANG + (a * 4 + b) * 8
                v[base: base + 8] = ang[p, b]
    return v


def erf_as(x):
    t = 1.0 / (1.0 + 0.3275911 * np.abs(x))
    y = 1.0 - np.exp(-x * x) * t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (
        -1.453152027 + t * 1.061405429))))
    return np.where(x >= 0, y, -y)


def gelu(z):
    return 0.5 * z * (1.0 + erf_as(z / math.sqrt(2.0)))


IDX = np.arange(16)[:, None] * L + np.arange(L)[None, :]
W1 = 0.1 * np.sin(0.01 * IDX.astype(float))
W2 = 0.05 * np.cos(0.1 * np.arange(16))


def ani_atomic_energies(elements, x):
    return [float(W2 @ gelu(W1 @ expand_ani(r, a) + 0.01)) for r, a in ani_compressed(elements, x)]


def ani_energy(elements, x):
    return sum(ani_atomic_energies(elements, x))


def central_forces(energy, x, h):
    f = np.zeros_like(x)
    for i in range(x.shape[0]):
        for a in range(3):
            xp, xm = x.copy(), x.copy()
            xp[i, a] += h
            xm[i, a] -= h
            f[i, a] = -(energy(xp) - energy(xm)) / (2 * h)
    return f


def sparse(arr):
    flat = np.asarray(arr).ravel()
    return [[int(k), float(flat[k])] for k in np.nonzero(flat)[0]]


# ---- symmetry functions and dense networks ----

def sf_descriptors(x, p):
    n = x.shape[0]
    rs, re = np.array(p["radial_shifts"]), np.array(p["radial_etas"])
    as_, ae, az = np.array(p["angular_shifts"]), np.array(p["angular_etas"]), np.array(p["angular_zetas"])
    rc_r, rc_a = p["radial_cutoff"], p["angular_cutoff"]
    out = []
    for i in range(n):
        rad = np.zeros((len(re), len(rs)))
        ang = np.zeros((len(as_), len(ae), len(az)))
        for j in range(n):
            if j == i:
                continue
            r = np.linalg.norm(x[i] - x[j])
            if r < rc_r:
                rad += np.exp(-(re[:, None] * (r - rs[None, :]) ** 2)) * 0.5 * (math.cos(math.pi * r / rc_r) + 1)
        for j in range(n):
            rij = np.linalg.norm(x[i] - x[j])
            if j == i or not rij < rc_a:
                continue
            for k in range(j + 1, n):
                rik = np.linalg.norm(x[i] - x[k])
                if k == i or not rik < rc_a:
                    continue
                a, b = x[j] - x[i], x[k] - x[i]
                c = np.clip(a @ b / (np.linalg.norm(a) * np.linalg.norm(b) + 1e-30), -1, 1)
                cos_t = math.cos(math.acos(c))
                f = 0.5 * (math.cos(math.pi * rij / rc_a) + 1) * 0.5 * (math.cos(math.pi * rik / rc_a) + 1)
                g = np.exp(-(ae[None, :] * ((rij + rik) / 2 - as_[:, None]) ** 2))
                ang += f * g[:, :, None] * ((1 + cos_t) ** az * 2.0 ** (1 - az))[None, None, :]
        out.append(np.concatenate([rad.ravel(), ang.ravel()]))
    return out


ACT = {
    "Gelu": gelu,
    "Relu": lambda s: np.maximum(s, 0.0),
    "Celu": lambda s: np.where(s >= 0, s, np.expm1(np.minimum(s, 0.0))),
    "Linear": lambda s: s,
}


def net_forward(layers, v):
    for layer in layers:
        w = np.array(layer["weights"]).reshape(layer["out_features"], layer["in_features"])
        v = ACT[layer["activation"]](w @ v[: layer["in_features"]] + np.array(layer["bias"]))
    return v


def mlff_atomic(elements, x, cfg):
    d = sf_descriptors(x, cfg["aev_params"])
    return [float(net_forward(cfg["element_nets"][str(z)]["layers"], d[i])[0]) for i, z in enumerate(elements)]


def mlff_forces(elements, x, cfg):
    f = np.zeros_like(x)
    for i in range(x.shape[0]):
        for a in range(3):
            xp, xm = x.copy(), x.copy()
            xp[i, a] += 0.0001
            xm[i, a] -= 0.0001
            f[i, a] = (sum(mlff_atomic(elements, xp, cfg)) - sum(mlff_atomic(elements, xm, cfg))) / -0.0002
    return f


def random_config(rng):
    params = {"radial_cutoff": 5.0, "angular_cutoff": 3.5, "radial_shifts": [0.9, 1.5, 2.3, 3.4],
              "radial_etas": [4.0, 1.5], "angular_shifts": [1.1, 2.2], "angular_etas": [2.0, 0.7],
              "angular_zetas": [1.0, 4.0]}
    width = 4 * 2 + 2 * 2 * 2
    nets = {}
    for z in (1, 6, 7, 8):
        sizes = [width, 8, 6, 4, 1]
        acts = ["Gelu", "Relu", "Celu", "Linear"]
        layers = []
        for k in range(4):
            layers.append({"weights": [float(v) for v in rng.normal(0, 0.6, sizes[k] * sizes[k + 1])],
                           "bias": [float(v) for v in rng.normal(0, 0.3, sizes[k + 1])],
                           "in_features": sizes[k], "out_features": sizes[k + 1], "activation": acts[k]})
        nets[str(z)] = {"layers": layers}
    return {"aev_params": params, "element_nets": nets}


def geometry(smiles):
    from rdkit import Chem
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    return [a.GetAtomicNum() for a in mol.GetAtoms()], mol.GetConformer().GetPositions()


ANI_MOLECULES = ["CC(=O)Nc1ccc(Cl)cc1", "CS(=O)(=O)Nc1ccc(F)cc1", "OC(=O)C(N)CO", "FC(F)(F)c1ccncc1"]
AEV_MOLECULES = ["OC(=O)C(N)CO", "CS(=O)(=O)Nc1ccc(F)cc1"]
MLFF_MOLECULES = ["CC(=O)NC", "OCC=O"]


def main():
    data = {"ani": [], "sf": [], "mlff": {}}
    for smi in ANI_MOLECULES:
        el, x = geometry(smi)
        entry = {"smiles": smi, "elements": el, "coords": [float(v) for v in x.ravel()],
                 "energy": ani_energy(el, x), "atomic_energies": ani_atomic_energies(el, x),
                 "forces": [float(v) for v in central_forces(lambda y: ani_energy(el, y), x, 1e-5).ravel()]}
        if smi in AEV_MOLECULES:
            entry["aev_radial"] = [sparse(r) for r, _ in ani_compressed(el, x)]
            entry["aev_angular"] = [sparse(a) for _, a in ani_compressed(el, x)]
        data["ani"].append(entry)
    aev_params = {"radial_cutoff": 6.0, "angular_cutoff": 3.5,
                  "radial_shifts": [0.9 + 0.25 * k for k in range(16)], "radial_etas": [16.0] * 16,
                  "angular_shifts": [0.9, 1.4, 1.9, 2.4], "angular_etas": [8.0] * 4,
                  "angular_zetas": [1.0, 2.0, 4.0, 8.0]}
    for smi in AEV_MOLECULES:
        el, x = geometry(smi)
        d = sf_descriptors(x, aev_params)
        data["sf"].append({"smiles": smi, "elements": el, "coords": [float(v) for v in x.ravel()],
                           "radial_series": [[float(v) for v in row[:16]] for row in d],
                           "angular": [[float(v) for v in row[256:]] for row in d]})
    rng = np.random.default_rng(2026)
    cfg = random_config(rng)
    data["mlff"]["config"] = cfg
    data["mlff"]["molecules"] = []
    for smi in MLFF_MOLECULES:
        el, x = geometry(smi)
        atomic = mlff_atomic(el, x, cfg)
        data["mlff"]["molecules"].append({"smiles": smi, "elements": el, "coords": [float(v) for v in x.ravel()],
                                          "energy": sum(atomic), "atomic_energies": atomic,
                                          "forces": [float(v) for v in mlff_forces(el, x, cfg).ravel()]})
    OUT.write_text(json.dumps(data, indent=None, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
