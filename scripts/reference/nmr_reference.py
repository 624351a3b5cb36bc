#!/usr/bin/env python3
"""Writes tests/data/nmr_reference.json: reference values for the empirical NMR
routines from an independent Python re-implementation of their published
rules (shift classes and increments, HOSE sphere walk, coupling paths), and
vicinal dihedral angles from RDKit (rdMolTransforms.GetDihedralRad) on
embedded conformers.

The molecular graph (atom order, bond orders and their insertion order,
hybridization, formal charges) is read from tessanor.parse / tessanor.embed,
since the rules are defined over the library's own graph model; everything
downstream of the graph is recomputed here.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/nmr_reference.py
"""
import json
import math
import pathlib

import tessanor
from rdkit import Chem
from rdkit.Chem import rdMolTransforms

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "data" / "nmr_reference.json"

SYMBOLS = ("X H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
           "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb "
           "Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi").split()
NO_NUCLEUS = {0, 10, 18, 36, 39, 43, *range(57, 74), 75, 76, 77}

PAULING = {1: 2.20, 5: 2.04, 6: 2.55, 7: 3.04, 8: 3.44, 9: 3.98, 13: 1.61, 14: 1.90, 15: 2.19, 16: 2.58, 17: 3.16,
           22: 1.54, 24: 1.66, 25: 1.55, 26: 1.83, 27: 1.88, 28: 1.91, 29: 1.90, 30: 1.65, 32: 2.01, 33: 2.18,
           34: 2.55, 35: 2.96, 44: 2.20, 46: 2.20, 47: 1.93, 53: 2.66, 78: 2.28, 79: 2.54}

# Default nucleus label per element, and the generic-rule rows (lo, hi, f, base, confidence).
DEFAULT = {1: "1H", 2: "3He", 3: "7Li", 4: "9Be", 5: "11B", 6: "13C", 7: "15N", 8: "17O", 9: "19F", 11: "23Na",
           12: "25Mg", 13: "27Al", 14: "29Si", 15: "31P", 16: "33S", 17: "35Cl", 19: "39K", 20: "43Ca", 21: "45Sc",
           22: "49Ti", 23: "51V", 24: "53Cr", 25: "55Mn", 26: "57Fe", 27: "59Co", 28: "61Ni", 29: "63Cu",
           30: "67Zn", 31: "69Ga", 32: "73Ge", 33: "75As", 34: "77Se", 35: "79Br", 53: "127I"}
GENERIC = {"35Cl": (-1000, 1500, 0.03, 0, 0.28), "79Br": (-2500, 5000, 0.03, 0, 0.28),
           "127I": (-4000, 9000, 0.03, 0, 0.28), "23Na": (-80, 80, 0.03, 0, 0.28), "7Li": (-80, 80, 0.03, 0, 0.28),
           "39K": (-200, 200, 0.03, 0, 0.28), "25Mg": (-100, 200, 0.03, 0, 0.28),
           "67Zn": (-1500, 1500, 0.03, 0, 0.28), "63Cu": (-1500, 1500, 0.03, 0, 0.28),
           "57Fe": (-5000, 10000, 0.03, 1500, 0.28), "55Mn": (-5000, 10000, 0.03, 1500, 0.28),
           "27Al": (-50, 120, 0.03, 35, 0.28), "73Ge": (-1500, 1500, 0.05, 100, 0.38),
           "75As": (-1500, 1500, 0.03, 100, 0.28)}


def en(z):
    return PAULING.get(z, 2.0)


def d_en(z):
    return en(z) - 2.55


class Graph:
    def __init__(self, smiles):
        parsed = tessanor.parse(smiles)
        conf = tessanor.embed(smiles)
        self.smiles = smiles
        self.z = [a["element"] for a in parsed["atoms"]]
        self.hyb = [a["hybridization"] for a in parsed["atoms"]]
        self.q = [a["formal_charge"] for a in parsed["atoms"]]
        self.bonds = [(a, b, o) for a, b, o in conf.bonds]
        self.coords = list(conf.coords) if conf.error is None else None
        n = len(self.z)
        # Neighbour order: bonds where the atom is first endpoint, newest
        # first, then where it is second endpoint, newest first.
        self.inc = [[] for _ in range(n)]
        for e in reversed(range(len(self.bonds))):
            a, b, o = self.bonds[e]
            self.inc[a].append((b, o))
        for e in reversed(range(len(self.bonds))):
            a, b, o = self.bonds[e]
            if a != b:
                self.inc[b].append((a, o))

    def nb(self, a):
        return [x for x, _ in self.inc[a]]

    def n_h(self, a):
        return sum(1 for x in self.nb(a) if self.z[x] == 1)

    def heavy(self, a):
        return [self.z[x] for x in self.nb(a) if self.z[x] != 1]

    def aromatic(self, a):
        return any(o == "AROMATIC" for _, o in self.inc[a])

    def double(self, a):
        return any(o == "DOUBLE" for _, o in self.inc[a])

    def double_o(self, a):
        return any(o == "DOUBLE" and self.z[x] == 8 for x, o in self.inc[a])


def h1(g, h):
    nbs = g.nb(h)
    if not nbs:
        return "isolated_hydrogen", 0.0, 0.3
    p = nbs[0]
    zp = g.z[p]
    if zp == 8:
        if any(g.z[x] == 6 and g.double_o(x) for x in g.nb(p)):
            return "carboxylic_acid_O-H", 11.0, 0.7
        if any(g.z[x] == 6 and g.aromatic(x) for x in g.nb(p)):
            return "phenol_O-H", 5.5, 0.6
        return "alcohol_O-H", 2.5, 0.55
    if zp == 16:
        return "thiol_S-H", 1.8, 0.5
    if zp == 6:
        if g.aromatic(p):
            return "aromatic_C-H", 7.27 + sum(0.3 * d_en(g.z[x]) for x in g.nb(p) if x != h), 0.8
        hy = g.hyb[p]
        if hy == "SP":
            return "alkyne_C-H", 2.5, 0.75
        if hy == "SP2":
            if g.double_o(p):
                return "aldehyde_C-H", 9.5, 0.82
            return "alkene_C-H", 5.25 + sum(0.5 * d_en(g.z[x]) for x in g.nb(p) if x != h), 0.7
        if hy == "SP3":
            k = g.n_h(p)
            s = 0.9 if k == 3 else 1.3 if k == 2 else 1.5
            for x in g.nb(p):
                if g.z[x] != 1 and d_en(g.z[x]) > 0.3:
                    s += 0.8 * d_en(g.z[x])
                if g.z[x] == 6 and g.double_o(x):
                    s += 0.5
            return "sp3_" + ("methyl" if k > 2 else "methylene" if k == 2 else "methine"), s, 0.75
        return "unknown_C-H", 1.5, 0.4
    if zp == 7:
        if g.aromatic(p):
            return "aromatic_N-H", 8.5, 0.55
        return ("secondary_amine_N-H", 2.2, 0.5) if g.n_h(p) == 1 else ("primary_amine_N-H", 1.5, 0.5)
    return "other_X-H", 2.0, 0.3


def b11(g, a):
    hv = g.heavy(a)
    nf, no, nc, nh = hv.count(9), hv.count(8), hv.count(6), g.n_h(a)
    if nf >= 3:
        return "BF3", 0.0, 0.65
    if no >= 2:
        return "boronic_acid_B(OH)2", 20.0, 0.55
    if nh == 0 and nc >= 2:
        return "triorganoborane_BR3", 70.0, 0.5
    if nh <= 1:
        return "other_B", 30.0, 0.4
    return "borohydride_BH", -20.0, 0.5


def n15(g, a):
    if g.aromatic(a):
        return "aromatic_N", 310.0, 0.55
    if g.double(a):
        return "imine_N=C", 320.0, 0.5
    nh = g.n_h(a)
    if nh == 1:
        return "secondary_amine_N", 50.0, 0.5
    if nh >= 2:
        return "primary_amine_N", 20.0, 0.55
    if len(g.heavy(a)) < 3:
        return "other_N", 30.0, 0.4
    return "tertiary_amine_N", 40.0, 0.55


def c13(g, c):
    if g.double_o(c):
        if any(g.z[x] == 8 and g.n_h(x) > 0 for x in g.nb(c)):
            return "carboxylic_acid_C", 175.0, 0.75
        if any(g.z[x] == 7 for x in g.nb(c)):
            return "amide_C=O", 170.0, 0.72
        if g.n_h(c) > 0:
            return "aldehyde_C=O", 200.0, 0.75
        return "ketone_C=O", 205.0, 0.73
    if g.aromatic(c):
        inc = {7: 5.0, 8: -10.0, 9: -5.0, 17: 2.0, 35: 3.0}
        return "aromatic_C", 128.0 + sum(inc.get(g.z[x], 0.0) for x in g.nb(c)), 0.78
    hy = g.hyb[c]
    if hy == "SP":
        return "alkyne_C", 70.0 if g.n_h(c) else 80.0, 0.7
    if hy == "SP2":
        s = 125.0 + sum(8.0 * d_en(g.z[x]) for x in g.nb(c))
        return "alkene_C", min(max(s, 80.0), 165.0), 0.65
    if hy == "SP3":
        hv = g.heavy(c)
        n = len(hv)
        s = 20.0 + 8.0 * (n - 1)
        for z in hv:
            if d_en(z) > 0.3:
                s += 10.0 * d_en(z)
        s = min(max(s, 0.0), 80.0)
        lab = "methyl_C" if n <= 1 else "methylene_C" if n == 2 else "methine_C" if n == 3 else "quaternary_C"
        return lab, s, 0.7
    return "unknown_C", 30.0, 0.4


def o17(g, o):
    if g.double(o):
        return "carbonyl_O=C", 550.0, 0.5
    nheavy = len(g.heavy(o))
    if g.n_h(o) >= 1 and nheavy == 1:
        return "alcohol_O-H", 0.0, 0.55
    if nheavy >= 2:
        return "ether_R-O-R", 50.0, 0.5
    return "other_O", 0.0, 0.4


def f19(g, f):
    nbs = g.nb(f)
    if not nbs:
        return "isolated_F", -100.0, 0.3
    p = nbs[0]
    if g.aromatic(p):
        if g.z[p] == 6:
            return "aryl_C-F", -113.0 + sum(-3.0 * d_en(g.z[x]) for x in g.nb(p) if x != f), 0.65
        return "other_X-F", -100.0, 0.4
    if g.z[p] == 6:
        k = sum(1 for x in g.nb(p) if g.z[x] == 9)
        return {3: ("sp3_CF3", -63.0, 0.6), 2: ("sp3_CF2", -105.0, 0.6)}.get(k, ("sp3_CHF", -170.0, 0.6))
    return "other_X-F", -100.0, 0.4


def p31(g, a):
    hv = g.heavy(a)
    no, nc, nn = hv.count(8), hv.count(6), hv.count(7)
    if g.double_o(a):
        return ("phosphate_P=O", 0.0, 0.65) if no >= 3 else ("phosphonate_P=O", 30.0, 0.6)
    if nc >= 3:
        return "trialkylphosphine", -20.0, 0.55
    if nc >= 1 and no >= 1:
        return "phosphite", 140.0, 0.55
    if nn >= 1:
        return "phosphoramide", 25.0, 0.5
    return "other_P", 0.0, 0.4


def s33(g, a):
    hv = g.heavy(a)
    no, nc, dbl = hv.count(8), hv.count(6), g.double(a)
    if no >= 3:
        return "sulfonate_SO3", -10.0, 0.5
    if dbl and no == 2:
        return "sulfone_SO2", 0.0, 0.5
    if dbl and no == 1:
        return "sulfoxide_SO", 200.0, 0.45
    if dbl and no == 0:
        return "thioketone_C=S", 300.0, 0.45
    if nc >= 2:
        return "dialkyl_sulfide", 20.0, 0.5
    if g.n_h(a) >= 1:
        return "thiol_SH", -10.0, 0.5
    return "other_S", 0.0, 0.4


def si29(g, a):
    hv = g.heavy(a)
    nc, no, ncl = hv.count(6), hv.count(8), hv.count(17)
    if nc == 4:
        return "tetraalkylsilane_SiR4", 0.0, 0.65
    if no >= 4:
        return "silicate_SiO4", -110.0, 0.55
    if no >= 2:
        return "alkoxysilane_Si(OR)2", -50.0, 0.5
    if ncl >= 1:
        return "chlorosilane", 10.0 * ncl, 0.5
    if no == 0 or nc == 0:
        return "other_Si", 0.0, 0.4
    return "organosiloxane", -20.0, 0.5


def se77(g, a):
    if g.heavy(a).count(6) >= 2:
        return "dialkyl_selenide", 0.0, 0.5
    if g.n_h(a) == 0:
        return "other_Se", 200.0, 0.35
    return "selenol_SeH", -50.0, 0.45


def generic(g, a, label):
    lo, hi, f, base, conf = GENERIC[label]
    za = g.z[a]
    n_heavy = n_h = n_hetero = n_pi = 0
    sz = sdelta = 0.0
    arom = False
    for x, o in g.inc[a]:
        z = g.z[x]
        if z == 1:
            n_h += 1
        else:
            n_heavy += 1
            if z != 6:
                n_hetero += 1
        sz += z
        sdelta += en(z) - en(za)
        if o in ("DOUBLE", "TRIPLE"):
            n_pi += 1
        if o == "AROMATIC":
            arom = True
    q = g.q[a]
    mean = sz / (len(g.inc[a]) or 1)
    w = f * (hi - lo)
    s = base + 0.35 * w * sdelta + 0.22 * w * n_hetero + 0.2 * w * n_pi + 0.08 * w * n_heavy + 0.03 * w * n_h
    s += 0.45 * w * q
    if arom:
        s += 0.25 * w
    s += 0.02 * w * (mean - za)
    s = min(max(s, lo), hi)
    sym = SYMBOLS[za]
    return f"relative_{sym}_coord{n_heavy}_hetero{n_hetero}_pi{n_pi}_q{q}", s, conf


RULES = {1: h1, 5: b11, 6: c13, 7: n15, 8: o17, 9: f19, 14: si29, 15: p31, 16: s33, 34: se77}


def all_shifts(g):
    out = {}
    for i, z in enumerate(g.z):
        label = DEFAULT.get(z)
        if label is None:
            continue
        if z in RULES:
            env, s, c = RULES[z](g, i)
        else:
            env, s, c = generic(g, i, label)
        out.setdefault(label, []).append([i, env, s, c])
    return out


def hose_symbol(z):
    return "X" if z in NO_NUCLEUS or z > 83 else SYMBOLS[z]


def hose(g, radius):
    bond_sym = {"SINGLE": "", "DOUBLE": "=", "TRIPLE": "#", "AROMATIC": "*", "UNKNOWN": ""}
    codes = []
    for i in range(len(g.z)):
        visited = {i}
        spheres = [hose_symbol(g.z[i])]
        frontier = list(g.inc[i])
        for _ in range(radius):
            tokens, nxt = set(), []
            for j, o in frontier:
                if j in visited:
                    continue
                visited.add(j)
                tokens.add(bond_sym[o] + hose_symbol(g.z[j]))
                nxt.extend((k, ok) for k, ok in g.inc[j] if k not in visited)
            spheres.append(",".join(sorted(tokens, key=lambda t: t.encode())))
            frontier = nxt
        codes.append(spheres[0] + "/" + "/".join(spheres[1:]))
    return codes


def heavy_distance(g, a, b):
    """Bond count between heavy atoms a and b over heavy atoms only (BFS)."""
    seen, layer, d = {a}, [a], 0
    while layer:
        if b in layer:
            return d
        nxt = []
        for x in layer:
            for y in g.nb(x):
                if g.z[y] != 1 and y not in seen:
                    seen.add(y)
                    nxt.append(y)
        layer, d = nxt, d + 1
    return None


def couplings(g):
    """Coupled H pairs with n_bonds, their vicinal anchors and the RDKit dihedral."""
    hs = [i for i, z in enumerate(g.z) if z == 1]
    anchor = {h: next((x for x in g.nb(h) if g.z[x] != 1), None) for h in hs}
    rd = None
    if g.coords is not None:
        rw = Chem.RWMol()
        for z in g.z:
            rw.AddAtom(Chem.Atom(z))
        for a, b, _ in g.bonds:
            if a != b and rw.GetBondBetweenAtoms(a, b) is None:
                rw.AddBond(a, b, Chem.BondType.SINGLE)
        rd = rw.GetMol()
        conf = Chem.Conformer(len(g.z))
        for i in range(len(g.z)):
            conf.SetAtomPosition(i, tuple(g.coords[3 * i:3 * i + 3]))
        rd.AddConformer(conf)
    pairs = []
    for x, a in enumerate(hs):
        for b in hs[x + 1:]:
            A, B = anchor[a], anchor[b]
            if A is None or B is None:
                continue
            dist = 0 if A == B else heavy_distance(g, A, B)
            if dist is None or dist > 3:
                continue
            entry = {"h1": a, "h2": b, "n_bonds": 2 + dist}
            if dist == 1:
                entry["anchors"] = [A, B]
                entry["elements"] = [g.z[A], g.z[B]]
                if rd is not None:
                    entry["phi"] = rdMolTransforms.GetDihedralRad(rd.GetConformer(), a, A, B, b)
            pairs.append(entry)
    return pairs


# Small molecules covering every class rule, then drug-like molecules.
HAND = ["CCO", "CC(=O)O", "CC(N)=O", "CC=O", "CC(C)=O", "COC(C)=O", "c1ccccc1", "Oc1ccccc1", "Fc1ccccc1",
        "Clc1ccccc1", "Brc1ccccc1", "C=C", "C#C", "CC#N", "FC(F)(F)F", "CC(F)(F)F", "OC(F)F", "CS(C)=O",
        "CS(=O)(=O)C", "CS(=O)(=O)O", "CSC", "CS", "C=S", "COP(=O)(OC)OC", "CP(C)(=O)C", "CP(C)C", "COP(OC)C",
        "NP(N)N", "C[Si](C)(C)C", "CO[Si](C)(C)C", "CCO[Si](OCC)(OCC)OCC", "Cl[Si](Cl)(Cl)Cl", "C[Se]C",
        "C[SeH]", "OB(O)c1ccccc1", "CB(C)C", "FB(F)F", "[BH4-]", "C[N+](C)(C)C", "c1ccncc1", "CN=C",
        "ClCCl", "CBr", "CI", "C[Mg]Br", "[Na+].[Cl-]", "CC[Zn]CC", "C[Ge](C)(C)C", "C[As](C)C", "[Al](C)(C)C",
        "c1cc[nH]c1", "CNC", "CN(C)C", "CCOCC", "C=CC=O", "O=Cc1ccccc1", "C1CC1", "CC(C)(C)C", "OCC(O)CO",
        "NC(=O)c1ccccc1", "CC(=O)Nc1ccc(O)cc1", "ClCCCl", "CCCCl"]


def main():
    drug = (ROOT / "tests" / "data" / "druglike_200.smi").read_text().split()[:50]
    shift_rows, hose_rows, coupling_rows = [], [], []
    for smi in HAND + drug:
        g = Graph(smi)
        shift_rows.append({"smiles": smi, "shifts": all_shifts(g)})
    for smi in drug:
        g = Graph(smi)
        hose_rows.append({"smiles": smi, "codes": hose(g, 2)})
    for smi in HAND[:6] + ["CCN", "CCS", "CCCO", "NCCO", "CSCC", "OCCS", "CC(C)N", "CNC(C)=O", "C1CCOC1",
                          "C1CCNC1", "C1CCSC1", "CC(O)CN", "CCOC(C)=O", "OCCN", "CCSCC"] + drug[:10]:
        g = Graph(smi)
        if g.coords is None:
            continue
        coupling_rows.append({"smiles": smi, "coords": g.coords, "pairs": couplings(g)})
    OUT.write_text(json.dumps({"shifts": shift_rows, "hose": hose_rows, "couplings": coupling_rows}, indent=None,
                              separators=(",", ":")) + "\n")
    print(f"{len(shift_rows)} shift, {len(hose_rows)} HOSE, {len(coupling_rows)} coupling molecules -> {OUT}")


if __name__ == "__main__":
    main()
