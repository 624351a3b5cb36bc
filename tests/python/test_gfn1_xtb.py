"""gfn1_calculate: GFN1-xTB against tblite 0.8's "GFN1-xTB".

Reference values (energies, gradients, Mulliken charges, HOMO index of 390
molecules: neutral, ions, radicals, triplets, H–Rn) come from
scripts/reference/gfn1_xtb_tblite_reference.py (tests/data/gfn1_xtb_tblite.json),
tblite converged to 1e-8 Eh. The tolerances are the acceptance's: the two
programs evaluate the same formulas, so what remains is the charge cycles'
convergence (our single point stops at 1e-6 Eh and an RMS charge change of
2e-5 e, where the energy's error is second order and below 1e-7 Eh) and
rounding.
"""
import json
import pathlib

import numpy as np
import pytest

import tessanor

EV = 27.21138505
AA2BOHR = 1.8897259886
DATA = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "gfn1_xtb_tblite.json").read_text())
SPECIES = json.loads((pathlib.Path(__file__).resolve().parents[1] / "data" / "gfn1_tblite.json").read_text())[
    "reaction_species"]
MOLECULES = DATA["molecules"]


def test_reference_set_covers_the_acceptance():
    kinds = {m["kind"] for m in MOLECULES}
    assert len(MOLECULES) >= 300 and {"neutral", "ion", "radical", "triplet", "heavy"} <= kinds
    assert max(max(m["elements"]) for m in MOLECULES) == 86


@pytest.mark.parametrize("m", MOLECULES, ids=[f"{m['kind']}-{i}-{m['smiles']}" for i, m in enumerate(MOLECULES)])
def test_energy_gradient_charges_and_homo_match_tblite(m):
    r = tessanor.gfn1_calculate(m["elements"], m["coords"], charge=m["charge"], uhf=m["uhf"], gradient=True)
    assert r.converged
    assert r.total_energy / EV == pytest.approx(m["energy_hartree"], abs=1e-5)
    g = np.array(r.gradient) / (EV * AA2BOHR)
    assert np.max(np.abs(g - np.array(m["gradient_hartree_bohr"]))) < 1e-5
    q = np.array(r.mulliken_charges)
    assert np.max(np.abs(q - np.array(m["charges"]))) < 1e-4
    assert q.sum() == pytest.approx(m["charge"], abs=1e-8)
    # The HOMO is the highest orbital an alpha electron fills.
    homo = (r.n_electrons + m["uhf"]) // 2 - 1
    assert homo == m["homo_index"]
    assert r.homo_energy == pytest.approx(m["homo_ev"], abs=1e-3)


@pytest.mark.parametrize("rx", DATA["reactions"], ids=[rx["name"] for rx in DATA["reactions"]])
def test_reaction_energies_match_tblite(rx):
    def energy(name):
        s = SPECIES[name]
        return tessanor.gfn1_calculate(s["elements"], s["coords"]).total_energy / EV

    ours = (sum(n * energy(k) for k, n in rx["products"].items()) -
            sum(n * energy(k) for k, n in rx["reactants"].items())) * 627.509474
    assert ours == pytest.approx(rx["energy_kcal_mol"], abs=0.1)


# Central differences of the energy (step 1e-4 Å): halogens (N-bromosuccinimide's
# Br faces carbonyl O: the halogen bond), an ion, a radical, a triplet, sulfur's
# d shell and hydrogen's diffuse 2s all enter.
FD_MOLECULES = [i for i, m in enumerate(MOLECULES)
                if m["smiles"] in ("ClCCBr", "CC(=O)[O-]", "[CH2]c1ccccc1", "O=O", "O=C1CCC(=O)N1Br", "CS(C)=O")]


@pytest.mark.parametrize("index", FD_MOLECULES, ids=[MOLECULES[i]["smiles"] for i in FD_MOLECULES])
def test_gradient_matches_central_differences(index):
    m = MOLECULES[index]
    elements, coords, charge, uhf = m["elements"], m["coords"], m["charge"], m["uhf"]
    r = tessanor.gfn1_calculate(elements, coords, charge=charge, uhf=uhf, gradient=True)
    h = 1e-4
    fd = []
    for k in range(len(coords)):
        plus, minus = list(coords), list(coords)
        plus[k] += h
        minus[k] -= h
        ep = tessanor.gfn1_calculate(elements, plus, charge=charge, uhf=uhf, gradient=True).total_energy
        em = tessanor.gfn1_calculate(elements, minus, charge=charge, uhf=uhf, gradient=True).total_energy
        fd.append((ep - em) / (2 * h))
    diff = np.max(np.abs(np.array(r.gradient) - np.array(fd))) / (EV * AA2BOHR)
    assert diff < 1e-6


def test_style_model_stays_reachable_and_differs():
    m = MOLECULES[1]
    style = tessanor.gfn1_calculate(m["elements"], m["coords"], model="style")
    xtb = tessanor.gfn1_calculate(m["elements"], m["coords"], model="xtb")
    assert xtb.total_energy == tessanor.gfn1_calculate(m["elements"], m["coords"]).total_energy
    assert abs(style.total_energy - xtb.total_energy) > 1.0


@pytest.mark.parametrize("model, error", [("gfn0", ValueError), ("XTB", ValueError), (1, TypeError)])
def test_model_keyword_is_checked(model, error):
    with pytest.raises(error, match="model"):
        tessanor.gfn1_calculate([1, 1], [0, 0, 0, 0, 0, 0.74], model=model)


def test_elements_beyond_radon_are_refused():
    with pytest.raises(RuntimeError, match="Z=87"):
        tessanor.gfn1_calculate([87, 9], [0, 0, 0, 0, 0, 2.2])


def test_vibrational_analysis_gfn1_water_frequencies_match_tblite_hessian():
    # tblite's central-difference Hessian at its minimum (masses O 15.999,
    # H 1.008); our masses and projection move the frequencies by < 0.3 cm⁻¹.
    s = SPECIES["H2O"]
    r = tessanor.vibrational_analysis(s["elements"], s["coords"], method="gfn1")
    assert r.method == "GFN1-xTB"
    ours = sorted(m.frequency_cm1 for m in r.modes)[-3:]
    assert ours == pytest.approx(DATA["water_frequencies_cm1"], abs=1.0)
