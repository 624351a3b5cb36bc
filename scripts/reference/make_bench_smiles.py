"""Writes tests/data/drug_like_smiles.txt, the benchmark input of bench/smiles.py
and bench/smiles_mixed.py: a few dozen marketed drugs followed by 1,000 aryl
amides (20 aryl groups x 50 amines), one SMILES per line. Deterministic; needs nothing but Python.
Run: python3 scripts/reference/make_bench_smiles.py
"""
import pathlib

DRUGS = [
    "CC(=O)Oc1ccccc1C(=O)O",                          # aspirin
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",                     # ibuprofen
    "CC(=O)Nc1ccc(O)cc1",                             # paracetamol
    "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",                   # caffeine
    "COc1ccc2cc(ccc2c1)C(C)C(=O)O",                   # naproxen
    "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl",                 # diclofenac
    "CN(C)C(=N)NC(=N)N",                              # metformin
    "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1",             # fluoxetine
    "CN1CCC[C@H]1c1cccnc1",                           # nicotine
    "Clc1ccc2c(c1)C(=NCC(=O)N2C)c1ccccc1",            # diazepam
    "CC(C)NCC(O)COc1cccc2ccccc12",                    # propranolol
    "CC(C)(C)NCC(O)c1ccc(O)c(CO)c1",                  # salbutamol
    "NC(=O)c1cccnc1",                                 # nicotinamide
    "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O",         # glucose
    "CC1=C(C(=O)OC)C(C(=C(C)N1)C(=O)OC)c1ccccc1[N+](=O)[O-]",  # nifedipine
    "O=C(O)c1ccccc1O",                                # salicylic acid
    "CCOC(=O)c1ccc(N)cc1",                            # benzocaine
    "CCN(CC)CC(=O)Nc1c(C)cccc1C",                     # lidocaine
    "COc1ccc(CCN)cc1OC",                              # dimethoxyphenethylamine
    "Cc1ccc(cc1)S(=O)(=O)NC(=O)NCCCC",                # tolbutamide
    "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl",        # furosemide
    "OC(=O)[C@@H]1CCCN1C(=O)[C@H](C)CS",              # captopril
    "CC(C)C[C@H](NC(=O)[C@H](Cc1ccccc1)NC(=O)c1cnccn1)B(O)O",  # bortezomib
    "COc1ccc2[nH]cc(CCN(C)C)c2c1",                    # 5-MeO-DMT
    "CN1CCN(CC1)C(=O)c1ccc(cc1)Nc1nccc(n1)c1cccnc1",  # imatinib-like
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1",  # imatinib
    "CC(=O)NC[C@H]1CN(c2ccc(N3CCOCC3)c(F)c2)C(=O)O1",  # linezolid
    "COC(=O)C1=C(C)NC(C)=C(C1c1cccc(c1)[N+](=O)[O-])C(=O)OC(C)C",  # nitrendipine-like
    "Clc1ccc(cc1)C(c1ccccc1)N1CCN(CC1)CCOCC(=O)O",   # cetirizine
    "CCCc1nn(C)c2c1nc([nH]c2=O)-c1cc(ccc1OCC)S(=O)(=O)N1CCN(C)CC1",  # sildenafil
    "O=C1CN=C(c2ccccc2)c2cc(Cl)ccc2N1",               # nordazepam
    "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc12",            # diazepam (isomer form)
    "C[C@]12CC[C@H]3[C@@H](CCc4cc(O)ccc34)[C@@H]1CC[C@@H]2O",  # estradiol
    "OC(=O)CCCc1ccc(N(CCCl)CCCl)cc1",                 # chlorambucil
    "NC1=NC(=O)N(C=C1)[C@@H]1O[C@H](CO)[C@@H](O)[C@@H]1O",  # cytarabine
    "CC(C)(C)c1ccc(cc1)C(O)CCCN1CCC(CC1)C(O)(c1ccccc1)c1ccccc1",  # terfenadine
    "Fc1ccc(cc1)C(=O)CCCN1CCC(O)(CC1)c1ccc(Cl)cc1",  # haloperidol
    "CCOc1ccc2nc(sc2c1)S(N)(=O)=O",                   # ethoxzolamide
    "O=C(NC1CCCCC1)NS(=O)(=O)c1ccc(cc1)C(C)=O",       # acetohexamide
    "Cn1cnc2c1c(=O)[nH]c(=O)n2C",                     # theophylline-like
]

ARYLS = [
    "c1ccccc1", "c1ccc(F)cc1", "c1ccc(Cl)cc1", "c1ccc(OC)cc1", "c1ccc(C(F)(F)F)cc1",
    "c1ccncc1", "c1cccnc1", "c1ccc2ccccc2c1", "c1ccc2[nH]ccc2c1", "c1ccoc1",
    "c1ccsc1", "n1cnc2ccccc2c1", "c1ccc(N(C)C)cc1", "c1ccc(C#N)cc1", "c1ccc(S(=O)(=O)N)cc1",
    "c1cc(Cl)cc(Cl)c1", "c1ccc2OCOc2c1", "c1ccc(-c2ccccc2)cc1", "Cn1ccnc1", "c1ccc(O)c(OC)c1",
]

AMINES = [
    "NCC", "N(C)C", "NC1CCCCC1", "N1CCCC1", "N1CCOCC1", "N1CCN(C)CC1", "NCc1ccccc1", "NCCO",
    "NC(C)C", "NCCN(C)C", "N1CCCCC1", "NC1CC1", "Nc1ccccc1", "NCC(=O)O", "N[C@@H](C)C(=O)OC",
    "NCCc1ccc(O)cc1", "N1CCC(CC1)C(=O)N", "NCc1ccco1", "NC(C)(C)C", "NCCCN1CCOCC1",
    "Nc1ccc(F)cc1", "NCC1CCCO1", "N(C)Cc1ccncc1", "NCCS(C)(=O)=O", "N1CCC2(CC1)OCCO2",
    "NC1CCN(CC1)C(=O)C", "N[C@H]1CCCC[C@H]1N", "NCc1cn(C)nc1", "NCC#C", "NCC=C",
    "N1CCc2ccccc2C1", "NCc1ccc(cc1)S(N)(=O)=O", "NOC", "NN1CCCCC1", "NCCCC",
    "NC1CCOCC1", "NCC(F)(F)F", "NCc1ccccn1", "Nc1ncccn1", "Nc1nccs1",
    "N1CCSCC1", "NC1CCCC1", "NCCOC", "N(CC)CC", "NC1CC2CCC1C2",
    "Nc1ccc2OCOc2c1", "NCc1ccc(Cl)cc1Cl", "NCCCc1ccccc1", "N1CC(C1)O", "NC(CO)CO",
]

if __name__ == "__main__":
    lines = DRUGS + [f"{a}C(=O){n}" for a in ARYLS for n in AMINES]
    out = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "drug_like_smiles.txt"
    out.write_text("\n".join(lines) + "\n")
    print(f"{len(lines)} SMILES -> {out}")
