#!/usr/bin/env python3
"""Regenerates the reference data of the embedding tests (RDKit needed here
only; the tests never import it):

- tests/data/stereo_roundtrip.json: chiral and E/Z SMILES with, per marked
  stereocentre, three heavy neighbours and the sign of their signed volume
  about the centre, and per stereo double bond two substituents and whether
  they are cis or trans, all read from RDKit's interpretation of the SMILES
  (an ETKDG conformer of RDKit, checked against RDKit's CIP labels); "seeds"
  where the test embeds more than seeds 1 to 5.
- tests/data/druglike_200.smi: 200 drug-like molecules (C, H, N, O, S, F, Cl,
  Br; 8 to 35 heavy atoms; neutral; one fragment; at least one ring) from the
  NCI set shipped with RDKit (public domain), rewritten as RDKit's canonical
  aromatic SMILES.

When tessanor is importable the script also embeds every stereo SMILES with
tessanor and checks RDKit's AssignStereochemistryFrom3D on those coordinates
against RDKit's labels from the SMILES.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/reference/embed_reference.py
(2.2 min on an 8-core machine at load average 40-100, beside three other scripts)
"""
import json
import pathlib

from rdkit import Chem, RDConfig
from rdkit.Chem import AllChem

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"

STEREO_SMILES = [
    "C[C@@H](F)Cl", "C[C@H](F)Cl", "F[C@H](Cl)Br", "F[C@@H](Cl)Br", "[C@@H](F)(Cl)Br", "[C@H](F)(Cl)Br",
    "N[C@@H](C)C(=O)O", "N[C@H](C)C(=O)O", "C[C@@H](O)C(=O)O", "OC[C@@H](O)C=O", "OC[C@H](O)C=O",
    "CC[C@@H](C)O", "CC[C@H](C)O", "N[C@@H](CO)C(=O)O", "O[C@H]1CCCC[C@@H]1O", "O[C@H]1CCCC[C@H]1O",
    "C[C@@H]1CCCO1", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O", "O=C(O)[C@@H]1CCCN1", "C1CC[C@H](N)[C@@H](O)C1",
    "C[C@](F)(Cl)Br", "C[C@@](F)(Cl)Br", "F[C@](C)(Cl)Br", "[C@](C)(F)(Cl)Br", "C[C@@H](N)c1ccccc1",
    "OC(=O)[C@@H](N)Cc1ccccc1", "C[C@H](O)[C@H](N)C(=O)O", "O=C[C@H](O)[C@H](O)CO", "O=C[C@@H](O)[C@H](O)CO",
    "C[C@@H](Cl)[C@H](C)Cl", "Br[C@@H]1CCC[C@H](Cl)C1", "C[C@H](CC)C(=O)N",
    "OC[C@@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O", "OC(c1ccccc1)[C@@H](O)C(F)(F)F", "C#C[C@@H](C)O",
    "C=C[C@H](C)Cl", "N[C@@H]1C[C@H]1C", "[C@@H]1(O)CCCC[C@H]1C", "C1[C@H]2CC[C@@H]1N2C",
    "C/C=C/C", "C/C=C\\C", "F/C=C/F", "F/C=C\\F", "C(/F)=C/F", "c1ccccc1/C=C/c1ccccc1",
    "c1ccccc1/C=C\\c1ccccc1", "C/C=C/C(=O)O", "C/C=C\\C(=O)O", "C/C(=N\\O)CC", "C/C=C/C=C/C",
    "C/C=C\\C=C/C", "Cl/C=C/Br", "O=C(O)/C=C/C(=O)O", "O=C(O)/C=C\\C(=O)O", "C/C=C/[C@@H](C)O",
    # Marks on a bond to a lowercase ring atom, read as in the Kekulé form.
    "CCCC/N=c1/ssc(=O)n1CCCC", "CCCC/N=c1\\ssc(=O)n1CCCC", "C/C=c1/cccc[nH]1", "CC/C=c1\\sc(=O)[nH]c1=O",
    # Three neighbours and a lone pair: sulfoxides (written after a neighbour,
    # as the first atom, in a ring, opening it or not) and a sulfinamide. (RDKit reads no label
    # back from the 3D of a phosphine, so none is here.)
    "C[S@](=O)c1ccccc1", "C[S@@](=O)c1ccccc1", "[S@](C)(=O)c1ccccc1", "[S@](=O)(C)c1ccccc1",
    "O=[S@@]1CCc2ccccc21", "[S@@]1(=O)CCc2ccccc21",
    "COc1ccc2[nH]c([S@@](=O)Cc3ncc(C)c(OC)c3C)nc2c1", "CC(C)(C)[S@@](=O)N",
    # Azo compounds: the refinement swung cis ones trans (and trans ones cis)
    # on the seeds listed in SEEDS; aryl and methyl ends, an azo beside a
    # hydrazone.
    "C/N=N\\C", "C/N=N/C", "c1ccccc1/N=N\\c1ccccc1", "c1ccccc1/N=N/c1ccccc1",
    "CCc1cc(N(C)C)ccc1/N=N/c1ccc([N+](=O)[O-])cc1", "CC(=O)C(/N=N\\c1ccccc1)=N/Nc1ccccc1",
    "Oc1ccc(/N=N/c2ccc(O)cc2)cc1",
    # Two Z aldimines, each aryl cis to an alkyl C: holding only the C end's
    # angles pushed the strain into the N, and seeds 2 and 4 were refused.
    "C[C@@H](CC/N=C\\c1ccccc1O)/N=C\\c1ccccc1O",
    # Polyenes with ten marks (all-E, all-Z, alternating), retinoids, beta-carotene
    # and amphotericin B's heptaene as the open chain between its ring carbons:
    # every attempt that lost one of many marks was thrown away.
    "C/C=C/C=C/C=C/C=C/C=C/C=C/C=C/C=C/C=C/C=C/C",
    "C/C=C\\C=C/C=C\\C=C/C=C\\C=C/C=C\\C=C/C=C\\C=C/C",
    "C/C=C/C=C\\C=C\\C=C/C=C/C=C\\C=C\\C=C/C=C/C=C\\C",
    "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C/CO",
    "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C\\C(=O)O",
    "CC1=C(C(C)(C)CCC1)/C=C/C(C)=C/C=C/C(C)=C/C=C/C=C(C)/C=C/C=C(C)/C=C/C2=C(C)CCCC2(C)C",
    "C[C@H](O)/C=C/C=C/C=C/C=C/C=C/C=C/C=C/[C@@H](C)O",
    # An all-E chain of 30 marks: its attempts failed the planarity check, or
    # came out with a C=C-C angle straightened to 180 degrees, on every seed.
    "C" + "/C=C" * 30 + "/C",
    # All-Z and alternating chains of 30 marks: held too loosely, the angles at
    # the ends of their double bonds opened and the all-Z chain failed every
    # attempt; held too stiffly, their refinement crawled.
    "C" + "".join("/C=C\\C=C" for _ in range(15)) + "/C",
    "C" + "".join("/C=C/C=C\\C=C\\C=C" for _ in range(7)) + "/C=C/C=C\\C",
    # Chains of marked C=N (a polyimine) and of azines (C=N-N=C): the N end of
    # each bond, held by its 1-3 distance alone, let the refinement turn
    # marks over, and 11-39 attempts a seed at 30 marks were thrown away.
    "C" + "/C=N" * 12 + "/C",
    "C" + "".join("/C=N\\N=C" for _ in range(6)) + "/C",
    # A polyimine of 30 marks (98 atoms), which RDKit fails on seeds 1-5: the
    # refinement's twofold terms carried a mark over on an attempt in three
    # started from random coordinates.
    "C" + "/C=N" * 30 + "/C",
]

# Seeds 1 to SEEDS[smiles] are embedded in the test (5 for the others): the
# azo compounds lost their marks on seeds as late as 28.
SEEDS = {s: 30 for s in STEREO_SMILES if "N=N" in s}


def signed_volume(conf, centre, a, b, c):
    pc = conf.GetAtomPosition(centre)
    v = [conf.GetAtomPosition(i) - pc for i in (a, b, c)]
    return v[0].DotProduct(v[1].CrossProduct(v[2]))


def cis_or_trans(conf, a, b, sa, sb):
    from rdkit.Chem import rdMolTransforms

    dihedral = rdMolTransforms.GetDihedralDeg(conf, sa, a, b, sb)
    return "cis" if abs(dihedral) < 90 else "trans"


def stereo_record(smiles):
    mol = Chem.MolFromSmiles(smiles)
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    labels = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    molh = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    # Seed 7, or the next that embeds: RDKit fails the all-Z chain of 30
    # marks on some seeds.
    for seed in range(7, 57):
        params.randomSeed = seed
        if AllChem.EmbedMolecule(molh, params) == 0:
            break
    else:
        raise AssertionError(smiles)
    conf = molh.GetConformer()
    # RDKit's own 3D reading of its conformer must give its SMILES labels.
    check = Chem.Mol(molh)
    Chem.AssignStereochemistryFrom3D(check)
    for idx, label in labels.items():
        assert check.GetAtomWithIdx(idx).GetProp("_CIPCode") == label, (smiles, idx)
    centres = []
    for atom in mol.GetAtoms():
        if atom.GetChiralTag() == Chem.ChiralType.CHI_UNSPECIFIED:
            continue
        heavy = sorted(n.GetIdx() for n in atom.GetNeighbors())[:3]
        if len(heavy) < 3:
            continue
        sign = signed_volume(conf, atom.GetIdx(), *heavy)
        centres.append({"atom": atom.GetIdx(), "neighbors": heavy, "sign": 1 if sign > 0 else -1,
                        "cip": labels.get(atom.GetIdx())})
    bonds = []
    for bond in mol.GetBonds():
        if bond.GetStereo() == Chem.BondStereo.STEREONONE or bond.GetBondType() != Chem.BondType.DOUBLE:
            continue
        a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        sa = min(n.GetIdx() for n in mol.GetAtomWithIdx(a).GetNeighbors() if n.GetIdx() != b)
        sb = min(n.GetIdx() for n in mol.GetAtomWithIdx(b).GetNeighbors() if n.GetIdx() != a)
        bonds.append({"a": a, "b": b, "sa": sa, "sb": sb, "relation": cis_or_trans(conf, a, b, sa, sb),
                      "label": str(bond.GetStereo())[-1]})
    record = {"smiles": smiles, "centres": centres, "double_bonds": bonds}
    if smiles in SEEDS:
        record["seeds"] = SEEDS[smiles]
    return record


def druglike():
    path = pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi"
    allowed = {"C", "N", "O", "S", "F", "Cl", "Br"}
    out = []
    for line in path.read_text().splitlines():
        smi = line.split()[0] if line.strip() else ""
        mol = Chem.MolFromSmiles(smi) if smi else None
        if mol is None or "." in smi or "[" in smi:
            continue
        if not 8 <= mol.GetNumHeavyAtoms() <= 35 or mol.GetRingInfo().NumRings() == 0:
            continue
        if any(a.GetSymbol() not in allowed or a.GetFormalCharge() != 0 for a in mol.GetAtoms()):
            continue
        if any(a.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED for a in mol.GetAtoms()):
            continue
        # Written as SMILES usually are (aromatic rings in lower case), not in
        # the Kekulé form of the source file.
        out.append(Chem.MolToSmiles(mol))
        if len(out) == 200:
            break
    return out


def check_with_tessanor(records):
    try:
        import tessanor
    except ImportError:
        return
    for rec in records:
        mol = Chem.MolFromSmiles(rec["smiles"])
        Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
        for seed in range(1, rec.get("seeds", 5) + 1):
            r = tessanor.embed(rec["smiles"], seed)
            assert r.is_ok(), (rec["smiles"], r.error)
            m3 = Chem.AddHs(Chem.MolFromSmiles(rec["smiles"]))
            assert [a.GetAtomicNum() for a in m3.GetAtoms()] == list(r.elements), rec["smiles"]
            conf = Chem.Conformer(m3.GetNumAtoms())
            for i, (x, y, z) in enumerate(r.get_positions()):
                conf.SetAtomPosition(i, (x, y, z))
            m3.AddConformer(conf)
            Chem.AssignStereochemistryFrom3D(m3)
            for c in rec["centres"]:
                got = m3.GetAtomWithIdx(c["atom"]).GetProp("_CIPCode")
                assert got == c["cip"], (rec["smiles"], seed, c, got)
            for d in rec["double_bonds"]:
                got = str(m3.GetBondBetweenAtoms(d["a"], d["b"]).GetStereo())[-1]
                assert got == d["label"], (rec["smiles"], seed, d, got)
    print("tessanor embeddings agree with RDKit's 3D stereo perception")


def main():
    records = [stereo_record(s) for s in STEREO_SMILES]
    (DATA / "stereo_roundtrip.json").write_text(json.dumps(records, indent=1) + "\n")
    (DATA / "druglike_200.smi").write_text("\n".join(druglike()) + "\n")
    n_c = sum(len(r["centres"]) for r in records)
    n_b = sum(len(r["double_bonds"]) for r in records)
    print(f"{len(records)} SMILES, {n_c} centres, {n_b} stereo double bonds")
    check_with_tessanor(records)


if __name__ == "__main__":
    main()
