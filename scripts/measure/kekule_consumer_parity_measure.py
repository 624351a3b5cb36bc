"""The consumers of the aromatic marks give one answer for both spellings.

Takes the test-data molecules and the same-order spelling pairs of
scripts/measure/kekule_parity_measure.py (lowercase and Kekulé SMILES that RDKit
writes from one atom numbering, so that the two graphs number their atoms
alike) and compares, for every pair written in the same atom and bond order,
what the functions that read aromaticity from the graph return for each:
sssr (rings and their aromaticity flags), empirical_pka, charges,
ml_descriptors and ml_predict, stereo_analysis (without and with
coordinates), nmr_shifts, hose_codes, nmr_couplings, apply_smirks with
aromatic patterns, and at the coordinates of the lowercase spelling's
conformer (seed 1): uff_energy_with_aromatic_heuristics and mmff94_energy.
Every difference is printed with the SMILES.

Run: PYTHONPATH=build/python .reference-env/bin/python scripts/measure/kekule_consumer_parity_measure.py
"""
import collections

from rdkit import rdBase

import tessanor
from kekule_parity_measure import FILES, molecules, spell_same_order

SMIRKS = ["[c:1][OH:2]>>[c:1][O-:2]", "[n;H0:1]>>[n+:1][#1]", "[c:1][Cl,Br,I:2]>>[c:1].[*:2]",
          "[C:1]=[C:2]>>[C:1][C:2]"]


def record(value):
    """A result as plain data: result objects by their public attributes."""
    if isinstance(value, (list, tuple)):
        return [record(v) for v in value]
    if isinstance(value, dict):
        return {k: record(v) for k, v in value.items()}
    if value is None or isinstance(value, (bool, int, float, str)):
        return value
    return {k: record(getattr(value, k)) for k in dir(value)
            if not k.startswith("_") and not callable(getattr(value, k))}


def consumers(smiles, coords):
    out = {
        "sssr": lambda: tessanor.sssr(smiles),
        "empirical_pka": lambda: tessanor.empirical_pka(smiles),
        "charges": lambda: tessanor.charges(smiles),
        "ml_descriptors": lambda: tessanor.ml_descriptors(smiles),
        "ml_predict": lambda: tessanor.ml_predict(smiles),
        "stereo_analysis": lambda: tessanor.stereo_analysis(smiles),
        "nmr_shifts": lambda: tessanor.nmr_shifts(smiles),
        "hose_codes": lambda: tessanor.hose_codes(smiles),
        "apply_smirks": lambda: [tessanor.apply_smirks(s, smiles) for s in SMIRKS],
    }
    if coords is not None:
        out["stereo_analysis 3D"] = lambda: tessanor.stereo_analysis(smiles, coords)
        out["nmr_couplings 3D"] = lambda: tessanor.nmr_couplings(smiles, coords)
        out["uff_energy_with_aromatic_heuristics"] = lambda: tessanor.uff_energy_with_aromatic_heuristics(
            smiles, coords)
        out["mmff94_energy"] = lambda: tessanor.mmff94_energy(smiles, coords)
    results = {}
    for name, fn in out.items():
        try:
            results[name] = record(fn())
        except Exception as exc:  # the same refusal on both sides is agreement
            results[name] = f"{type(exc).__name__}: {exc}"
    return results


def main():
    mols = [mol for _, mol in molecules(FILES)]
    print(f"RDKit {rdBase.rdkitVersion}; {len(mols)} molecules with an aromatic ring")
    fails = collections.defaultdict(list)
    compared = 0
    for mol in mols:
        lower, _, kek, _, same = spell_same_order(mol)
        if not same:
            continue
        compared += 1
        conf = tessanor.embed(lower, 1)
        coords = list(conf.coords) if conf.is_ok() else None
        a, b = consumers(lower, coords), consumers(kek, coords)
        for name in a:
            if a[name] != b[name]:
                fails[name].append((lower, kek))
    print(f"pairs written in the same atom and bond order: {compared}")
    for name in consumers("C", [0.0] * 15):
        bad = fails[name]
        print(f"{name}: {compared - len(bad)}/{compared} identical")
        for lower, kek in bad:
            print(f"    {lower}  |  {kek}")


if __name__ == "__main__":
    main()
