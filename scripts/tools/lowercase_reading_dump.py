"""Dumps what the module reads from every SMILES of the test data and of
RDKit's NCI sample (Data/NCI/first_5K.smi, read in place when RDKit is
importable): per line the elements and charges of `parse`, its hydrogen count
and graph_features' aromatic atoms, or the refusal (hybridization is left out:
it follows from the bonds, and another change may move it on its own). Two dumps made with two builds show which readings a change touched:

  PYTHONPATH=build-old/python .reference-env/bin/python scripts/tools/lowercase_reading_dump.py old.json
  PYTHONPATH=build/python .reference-env/bin/python scripts/tools/lowercase_reading_dump.py new.json
  .reference-env/bin/python scripts/tools/lowercase_reading_dump.py --compare old.json new.json

The comparison lists every line that reads differently, with RDKit's
hydrogen and aromatic-atom counts beside it.
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
FILES = ["tests/data/drug_like_smiles.txt", "tests/data/drug_like_smiles_kekule.txt", "tests/data/smarts_bench_molecules.smi",
         "tests/data/druglike_200.smi", "tests/data/embed_stereo_set.smi"]


def inputs():
    paths = [ROOT / f for f in FILES]
    try:
        from rdkit import RDConfig
        paths.append(pathlib.Path(RDConfig.RDDataDir) / "NCI" / "first_5K.smi")
    except ImportError:
        pass
    for path in paths:
        for line in open(path):
            if line.split():
                yield line.split()[0]


def dump(out):
    import tessanor
    rows = {}
    for smiles in inputs():
        try:
            atoms = tessanor.parse(smiles)["atoms"]
            rows[smiles] = {"atoms": [(a["element"], a["formal_charge"]) for a in atoms if a["element"] != 1],
                            "hydrogens": sum(a["element"] == 1 for a in atoms),
                            "aromatic": list(tessanor.graph_features(smiles).aromatic_atoms)}
        except ValueError as exc:
            rows[smiles] = {"error": str(exc)}
    pathlib.Path(out).write_text(json.dumps(rows))
    print(f"{len(rows)} SMILES read")


def rdkit_counts(smiles):
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return "RDKit refuses"
    return (f"RDKit {sum(a.GetTotalNumHs() for a in mol.GetAtoms())} H, "
            f"{sum(a.GetIsAromatic() for a in mol.GetAtoms())} aromatic")


def counts(row):
    if "error" in row:
        return row["error"]
    return f"{row['hydrogens']} H, {sum(row['aromatic'])} aromatic"


def compare(old_path, new_path):
    old, new = json.loads(pathlib.Path(old_path).read_text()), json.loads(pathlib.Path(new_path).read_text())
    changed = [s for s in old if old[s] != new.get(s)]
    print(f"{len(old)} SMILES; {len(changed)} read differently")
    for s in changed:
        print(f"  {s}: before {counts(old[s])}; now {counts(new[s])}; {rdkit_counts(s)}")


if __name__ == "__main__":
    if sys.argv[1] == "--compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        dump(sys.argv[1])
