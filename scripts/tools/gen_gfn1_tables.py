#!/usr/bin/env python3
"""Writes the compiled-in GFN1-xTB element table and the D3 reference data.

Usage:
  python3 scripts/tools/gen_gfn1_tables.py GFN1_F90 PAULINGEN_F90 ATOMICRAD_F90 \
      COVRAD_F90 D3_REFERENCE_F90 D3_R4R2_F90 OUT_DIR

GFN1_F90 is tblite's src/tblite/xtb/gfn1.f90 (the published GFN1-xTB parameter
set: S. Grimme, C. Bannwarth, P. Shushkov, J. Chem. Theory Comput. 13, 1989
(2017)); PAULINGEN_F90, ATOMICRAD_F90 and COVRAD_F90 are mctc-lib's
src/mctc/data/{paulingen,atomicrad,covrad}.f90 (the electronegativities and
radii tblite reads); D3_REFERENCE_F90 and D3_R4R2_F90 are simple-dftd3's
src/dftd3/reference.f90 and src/dftd3/data/r4r2.f90 (the D3 reference C6 of
S. Grimme, J. Antony, S. Ehrlich, H. Krieg, J. Chem. Phys. 132, 154104 (2010)).
Writes OUT_DIR/gfn1_xtb_params.cpp and OUT_DIR/d3_reference.cpp. Every number is
taken from its Fortran literal and scaled by the factor the source applies
(eV → hartree with the source's 27.21138505, Å → bohr with mctc-lib's CODATA
2018 Bohr radius), printed with 17 significant digits. Rerunning gives the same
bytes.
"""
import hashlib
import os
import re
import sys

MAX_ELEM = 86
SOURCES = {
    "gfn1": ("tblite/tblite", "src/tblite/xtb/gfn1.f90", "91756528e336b3b679dd1a4fd7528603719f760e"),
    "paulingen": ("grimme-lab/mctc-lib", "src/mctc/data/paulingen.f90", "326ebc15b378570332227372a2d29e8e39db4ce7"),
    "atomicrad": ("grimme-lab/mctc-lib", "src/mctc/data/atomicrad.f90", "326ebc15b378570332227372a2d29e8e39db4ce7"),
    "covrad": ("grimme-lab/mctc-lib", "src/mctc/data/covrad.f90", "326ebc15b378570332227372a2d29e8e39db4ce7"),
    "d3ref": ("dftd3/simple-dftd3", "src/dftd3/reference.f90", "6004cfd62ad2a248ad32167392bd08c674da6161"),
    "r4r2": ("dftd3/simple-dftd3", "src/dftd3/data/r4r2.f90", "6004cfd62ad2a248ad32167392bd08c674da6161"),
}
ORDER = ["gfn1", "paulingen", "atomicrad", "covrad", "d3ref", "r4r2"]

# mctc-lib: bohr = hbar / (m_e c alpha) with CODATA 2018 constants.
HBAR = 6.62607015e-34 / (2.0 * 3.141592653589793)
BOHR_M = HBAR / (9.1093837015e-31 * 299792458.0 * 7.2973525693e-3)
AATOAU = 1.0 / (BOHR_M * 1e10)
EVTOAU = 1.0 / 27.21138505

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eEdD][-+]?\d+)?(?:_wp)?")


def strip_comments(text):
    return "\n".join(line.split("!", 1)[0] for line in text.splitlines())


def array_text(text, name):
    """The bracketed literal list of `name`, and the text after its closing bracket up to the end of the statement."""
    m = re.search(r"parameter\s*::\s*" + re.escape(name) + r"\b", text)
    if not m:
        raise SystemExit(f"array {name} not found")
    start = text.index("[", m.end())
    end = text.index("]", start)
    head = text[m.end():start]
    tail_end = text.find("\n", end)
    tail = text[end + 1:tail_end]
    # A statement continues while its line ends with '&'.
    while tail.rstrip().endswith("&"):
        nxt = text.find("\n", tail_end + 1)
        tail = tail.rstrip()[:-1] + text[tail_end + 1:nxt]
        tail_end = nxt
    return head, text[start + 1:end], tail


def numbers(body, real=True):
    body = body.replace("&", " ")
    out = []
    for token in re.split(r"[,\s]+", body.strip()):
        if not token:
            continue
        if not NUMBER.fullmatch(token):
            raise SystemExit(f"unexpected token {token!r}")
        if real and not token.endswith("_wp"):
            raise SystemExit(f"real literal without kind: {token!r}")
        out.append(float(token.replace("_wp", "").replace("d", "e").replace("D", "e")) if real else int(token))
    return out


def expect(actual, expected, name):
    if re.sub(r"[\s&]+", "", actual) != re.sub(r"\s+", "", expected):
        raise SystemExit(f"{name}: unexpected scaling text {actual!r}")


def lit(x):
    text = repr(float(x)) if abs(x) < 1e16 else f"{x:.17g}"
    return f"{x:.17g}" if len(text) > 17 else text


def parse_gfn1(text):
    t = strip_comments(text)
    p = {}
    for name, real, count, head, tail in [
        ("rep_alpha", True, MAX_ELEM, "(max_elem) = ", ""),
        ("rep_zeff", True, MAX_ELEM, "(max_elem) = ", ""),
        ("hubbard_parameter", True, MAX_ELEM, "(max_elem) = ", ""),
        ("shell_hubbard", True, 3 * MAX_ELEM, "(0:2, max_elem) = 1.0_wp + reshape(", ",shape(shell_hubbard))"),
        ("p_hubbard_derivs", True, MAX_ELEM, "(max_elem) = ", "* 0.1_wp"),
        ("nshell", False, MAX_ELEM, "(max_elem) = ", ""),
        ("ang_shell", False, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(", ", shape(ang_shell))"),
        ("principal_quantum_number", False, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(",
         ", shape(principal_quantum_number))"),
        ("number_of_primitives", False, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(",
         ", shape(number_of_primitives))"),
        ("p_shpoly", True, 3 * MAX_ELEM, "(0:2, max_elem) = reshape(", ", shape(p_shpoly)) * 0.01_wp"),
        ("reference_occ", True, 3 * MAX_ELEM, "(0:2, max_elem) = reshape(", ", shape(reference_occ))"),
        ("slater_exponent", True, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(", ", shape(slater_exponent))"),
        ("p_selfenergy", True, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(",
         ", shape(p_selfenergy)) * evtoau"),
        ("p_kcn", True, 3 * MAX_ELEM, "(max_shell, max_elem) = reshape(", ", shape(p_kcn)) * evtoau * 0.01_wp"),
        ("halogen_bond", True, MAX_ELEM, "(1:max_elem) = 0.1_wp * ", ""),
    ]:
        h, body, tl = array_text(t, name)
        expect(h, head, name)
        expect(tl, tail, name)
        values = numbers(body, real)
        if len(values) != count:
            raise SystemExit(f"{name}: {len(values)} values, expected {count}")
        p[name] = values
    for name, value in [("evtoau", "1.0_wp / 27.21138505_wp"), ("halogen_radscale", "1.3_wp"),
                        ("halogen_damping", "0.44_wp"), ("enscale", "-7.0e-3_wp"), ("kdiff", "2.85_wp")]:
        m = re.search(r"parameter\s*::\s*" + name + r"\s*=\s*([^\n]+)", t)
        expect(m.group(1), value, name)
    return p


def element_rows(p, en, atomic_rad, cov_rad):
    rows = []
    for z in range(1, MAX_ELEM + 1):
        i = z - 1
        nsh = p["nshell"][i]
        ls = p["ang_shell"][3 * i:3 * i + nsh]
        seen = set()
        valence = []
        for l in ls:
            valence.append(l not in seen)
            seen.add(l)
        refocc = [p["reference_occ"][3 * i + l] if v else 0.0 for l, v in zip(ls, valence)]
        shells = []
        for k, l in enumerate(ls):
            shells.append({
                "l": l,
                "n": p["principal_quantum_number"][3 * i + k],
                "ng": p["number_of_primitives"][3 * i + k],
                "valence": valence[k],
                "level": p["p_selfenergy"][3 * i + k] * EVTOAU,
                "kcn": p["p_kcn"][3 * i + k] * EVTOAU * 0.01,
                "slater": p["slater_exponent"][3 * i + k],
                "shpoly": p["p_shpoly"][3 * i + l] * 0.01,
                "refocc": refocc[k],
                "hardness": p["hubbard_parameter"][i] * (1.0 + p["shell_hubbard"][3 * i + l]),
            })
        rows.append({
            "z": z, "shells": shells,
            "gam3": p["p_hubbard_derivs"][i] * 0.1,
            "alpha": p["rep_alpha"][i], "zeff": p["rep_zeff"][i],
            "xbond": 0.1 * p["halogen_bond"][i],
            "en": en[i], "rad": atomic_rad[i] * AATOAU, "rcov": 4.0 / 3.0 * (cov_rad[i] * AATOAU),
        })
    return rows


def header(out, kind, sums, names):
    out.append(f"// Generated by scripts/tools/gen_gfn1_tables.py ({kind}); do not edit.")
    for key in names:
        repo, path, commit = SOURCES[key]
        out.append(f"// {repo} {path} @ {commit}")
        out.append(f"//   sha256 {sums[key]}")


def write_gfn1(path, rows, sums):
    out = []
    header(out, "GFN1-xTB element table", sums, ["gfn1", "paulingen", "atomicrad", "covrad"])
    out += [
        "//",
        "// GFN1-xTB: S. Grimme, C. Bannwarth, P. Shushkov, J. Chem. Theory Comput. 13, 1989 (2017), the",
        "// parameter set as tblite publishes it. Pauling electronegativities; atomic radii and (4/3-scaled)",
        "// covalent radii of P. Pyykkö, M. Atsumi, Chem. Eur. J. 15, 186 (2009), as mctc-lib tabulates them.",
        "// Energies in hartree (the source's eV over 27.21138505), lengths in bohr.",
        "// SPDX-License-Identifier: LGPL-3.0-or-later (tblite) and Apache-2.0 (mctc-lib)",
        "// These tables are kept in this separately identifiable file so that they can be replaced.",
        '#include "qm/xtb/gfn1_xtb_params.hpp"',
        "",
        "namespace tessanor::qm::xtb::gfn1_xtb {",
        "",
        "// Per element: shell count; per shell l, n, primitives, valence, level, kcn, Slater exponent,",
        "// shpoly, reference occupation, hardness; then Γ (third order), repulsion α and Z_eff,",
        "// halogen-bond strength, electronegativity, atomic radius, covalent radius.",
        "const std::array<ElementParams, kMaxElement> kElements{{",
    ]
    for r in rows:
        sh = r["shells"] + [None] * (3 - len(r["shells"]))
        def arr(key, fmt=lit):
            return "{" + ", ".join(fmt(s[key]) if s else ("0" if key in "l n ng" else ("false" if key == "valence" else "0.0")) for s in sh) + "}"
        ints = lambda k: arr(k, lambda v: str(v))
        bools = arr("valence", lambda v: "true" if v else "false")
        out.append(
            f"    {{{r['z']}, {len(r['shells'])}, {ints('l')}, {ints('n')}, {ints('ng')}, {bools}, {arr('level')}, "
            f"{arr('kcn')}, {arr('slater')}, {arr('shpoly')}, {arr('refocc')}, {arr('hardness')}, {lit(r['gam3'])}, "
            f"{lit(r['alpha'])}, {lit(r['zeff'])}, {lit(r['xbond'])}, {lit(r['en'])}, {lit(r['rad'])}, "
            f"{lit(r['rcov'])}}},")
    out += ["}};", "", "}  // namespace tessanor::qm::xtb::gfn1_xtb", ""]
    with open(path, "w") as f:
        f.write("\n".join(out))


def parse_d3(ref_text, r4r2_text):
    t = strip_comments(ref_text)
    _, body, _ = array_text(t, "number_of_references")
    nref = numbers(body, real=False)
    _, body, _ = array_text(t, "reference_cn")
    refcn = numbers(body)
    assert len(nref) == 103 and len(refcn) == 7 * 103
    flat = [0.0] * (49 * 103 * 104 // 2)
    for m in re.finditer(r"c6ab_view\((\d+):(\d+)\)\s*=\s*\[(.*?)\]", t, re.S):
        lo, hi = int(m.group(1)), int(m.group(2))
        values = numbers(m.group(3))
        if len(values) != hi - lo + 1:
            raise SystemExit(f"c6ab_view({lo}:{hi}) holds {len(values)} values")
        flat[lo - 1:hi] = values
    t2 = strip_comments(r4r2_text)
    _, body, _ = array_text(t2, "r4_over_r2")
    r4 = numbers(body)
    return nref, refcn, flat, r4


def write_d3(path, nref, refcn, flat, r4, cov_rad, sums):
    out = []
    header(out, "D3 reference data", sums, ["d3ref", "r4r2", "covrad"])
    out += [
        "//",
        "// D3 reference C6 (hartree·bohr⁶) and coordination numbers: S. Grimme, J. Antony, S. Ehrlich,",
        "// H. Krieg, J. Chem. Phys. 132, 154104 (2010), as simple-dftd3 tabulates them; r4r2 is",
        "// sqrt(0.5·⟨r⁴⟩/⟨r²⟩·sqrt(Z)); covalent radii (4/3-scaled Pyykkö, bohr) as mctc-lib tabulates them.",
        "// SPDX-License-Identifier: LGPL-3.0-or-later (simple-dftd3) and Apache-2.0 (mctc-lib)",
        "// These tables are kept in this separately identifiable file so that they can be replaced.",
        '#include "qm/xtb/d3_reference.hpp"',
        "",
        "namespace tessanor::qm::xtb::d3::data {",
        "",
        "// Z, references, reference coordination numbers, r4r2, covalent radius (bohr).",
        "const std::array<ElementData, kMaxElement> kElements{{",
    ]
    for z in range(1, MAX_ELEM + 1):
        n = nref[z - 1]
        cns = ", ".join(lit(refcn[7 * (z - 1) + k]) for k in range(n))
        r4r2 = (0.5 * r4[z - 1] * z ** 0.5) ** 0.5
        out.append(f"    {{{z}, {n}, {{{cns}}}, {lit(r4r2)}, {lit(4.0 / 3.0 * (cov_rad[z - 1] * AATOAU))}}},")
    out += ["}};", "",
            "// Per element pair Z_a ≤ Z_b in the order (1,1), (1,2), (2,2), (1,3) …: n_ref(a)·n_ref(b) values,",
            "// reference i of a and j of b at i·n_ref(b) + j.",
            "const std::array<double, kPairValues> kC6{{"]
    values = []
    for b in range(1, MAX_ELEM + 1):
        for a in range(1, b + 1):
            ic = a + b * (b - 1) // 2 - 1
            for i in range(nref[a - 1]):
                for j in range(nref[b - 1]):
                    # reference_c6(iref_b, jref_a, ic), column-major (7, 7, pairs)
                    values.append(flat[j + 7 * i + 49 * ic])
    for k in range(0, len(values), 8):
        out.append("    " + ", ".join(lit(v) for v in values[k:k + 8]) + ",")
    out += ["}};", "", "}  // namespace tessanor::qm::xtb::d3::data", ""]
    with open(path, "w") as f:
        f.write("\n".join(out))
    return len(values)


def main():
    if len(sys.argv) != 8:
        raise SystemExit(__doc__)
    paths = dict(zip(ORDER, sys.argv[1:7]))
    out_dir = sys.argv[7]
    texts, sums = {}, {}
    for key, path in paths.items():
        with open(path, "rb") as f:
            raw = f.read()
        sums[key] = hashlib.sha256(raw).hexdigest()
        texts[key] = raw.decode()
    p = parse_gfn1(texts["gfn1"])
    en = numbers(array_text(strip_comments(texts["paulingen"]), "pauling_en")[1])
    atomic = numbers(array_text(strip_comments(texts["atomicrad"]), "atomic_rad")[1])
    cov = numbers(array_text(strip_comments(texts["covrad"]), "covalent_rad_2009")[1])
    rows = element_rows(p, en, atomic, cov)
    write_gfn1(os.path.join(out_dir, "gfn1_xtb_params.cpp"), rows, sums)
    nref, refcn, flat, r4 = parse_d3(texts["d3ref"], texts["r4r2"])
    count = write_d3(os.path.join(out_dir, "d3_reference.cpp"), nref, refcn, flat, r4, cov, sums)
    print(f"kPairValues = {count}", file=sys.stderr)


if __name__ == "__main__":
    main()
