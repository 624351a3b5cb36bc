"""Reference SSSR ring sizes for tests/cpp/chem/rings_test.cpp.

For each SMILES prints the ring count and the sorted ring sizes of RDKit's
smallest set of smallest rings (Chem.GetSSSR) on the molecule with explicit
hydrogens. Run: .reference-env/bin/python scripts/reference/rdkit_sssr_sizes.py
"""
from rdkit import Chem, rdBase

SMILES = [
    "c1ccc2ccccc2c1",                      # naphthalene (fused)
    "c1ccc2cc3ccccc3cc2c1",                # anthracene
    "c1ccc2c(c1)ccc1ccccc12",              # phenanthrene
    "c1cc2ccc3cccc4ccc(c1)c2c34",          # pyrene (peri-fused)
    "c1ccc2[nH]ccc2c1",                    # indole (5/6 fused)
    "C1CC2CCC1C2",                         # norbornane (bridged)
    "C1CC2CCC1CC2",                        # bicyclo[2.2.2]octane
    "C1C2CC3CC1CC(C2)C3",                  # adamantane (cage)
    "C12C3C4C1C5C2C3C45",                  # cubane (cage)
    "C1C2C1C2",                            # bicyclo[1.1.0]butane
    "C1CCC2(C1)CCCC2",                     # spiro[4.4]nonane
    "C1CCC2(CC1)CCCC2",                    # spiro[4.5]decane
    "C1CCCCCCCCCCC1",                      # cyclododecane (macrocycle)
    "C1CCCCCCCCCCCCCCCCC1",                # cyclooctadecane
    "C1CN2CCC1CC2",                        # quinuclidine
    "CC12CCC3C(CCC4CCCCC34C)C1CCC2",       # steroid skeleton
    "c1ccc(cc1)-c1ccccc1",                 # biphenyl
    "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",        # caffeine
    "C1CC1C1CC1",                          # bicyclopropyl
    "c1ccc2c(c1)C1c3ccccc3C2c2ccccc21",    # triptycene
]

if __name__ == "__main__":
    print(f"// RDKit {rdBase.rdkitVersion}")
    for s in SMILES:
        mol = Chem.AddHs(Chem.MolFromSmiles(s))
        sizes = sorted(len(r) for r in Chem.GetSSSR(mol))
        hist = [0] * (max(sizes) + 1 if sizes else 1)
        for k in sizes:
            hist[k] += 1
        print(f'    {{"{s}", {{{", ".join(map(str, hist))}}}}},')
