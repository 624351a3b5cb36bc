"""The documentation, scripts, benchmarks and examples run from any clone.

What counts as the path of one machine: an absolute path (a `/` that starts a
token, followed by at least two path segments, as in `/home/me/x` or
`/opt/env/bin/python`), a `file://` URL, or a path into a home folder
(`~/x`). A `/` inside a word, a relative path, a URL's path after its host or a
path after a variable (`$(BUILD)/python`, `${DIR}/x`) is not one. Allowed,
because they name the same thing on every Linux machine: the kernel's
interfaces `/dev/...`, `/proc/...` and `/sys/...`, and an interpreter in a
file's first-line shebang (`#!/usr/bin/env python3`, `#!/bin/sh`).

Every command that runs a script of the repository names an interpreter that
can import what the script imports: `.reference-env/bin/python` (made by
`make reference-env`) when it needs a package beyond the standard library and
the module itself. A script may read its cases from the Python tests, with
the pytest that `make test` installs.
"""

import ast
import importlib.util
import json
import pathlib
import re
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCANNED = ["README.md", "docs", "scripts", "bench", "examples"]

_SEGMENT = r"[A-Za-z0-9._+@%-]+"
# Not after a word, a dot, a tilde, a dash, a slash, a backslash or a variable's close.
_ABSOLUTE = re.compile(rf"(?<![\w.~/\\\-}})$>])(/{_SEGMENT}(?:/{_SEGMENT})+)")
_FILE_URL = re.compile(r"file://\S*")
_HOME = re.compile(rf"(?<![\w.~/\\\-])~(?:{_SEGMENT})?/{_SEGMENT}")
_ALLOWED = ("/dev/", "/proc/", "/sys/")
_SHEBANG = re.compile(r"#!\s*/\S+")


def machine_paths(text):
    """The machine paths of a file's text, by the rule of this module."""
    found = []
    for number, line in enumerate(text.splitlines(), start=1):
        if number == 1:
            line = _SHEBANG.sub("", line, count=1) if line.startswith("#!") else line
        found += [m.group(0) for m in _FILE_URL.finditer(line)]
        line = _FILE_URL.sub("", line)
        found += [m.group(1) for m in _ABSOLUTE.finditer(line) if not m.group(1).startswith(_ALLOWED)]
        found += [m.group(0) for m in _HOME.finditer(line)]
    return found


@pytest.mark.parametrize(
    "text, expected",
    [
        ("PYTHONPATH=build/python /home/ann/refenv/bin/python scripts/x.py", ["/home/ann/refenv/bin/python"]),
        ('data = "/mnt/shared/data/d4"', ["/mnt/shared/data/d4"]),
        ("python3 -m venv /var/rdkit2023 && /var/rdkit2023/bin/pip install rdkit", ["/var/rdkit2023", "/var/rdkit2023/bin/pip"]),
        ("see `/Users/ann/tessanor/docs`", ["/Users/ann/tessanor/docs"]),
        ("(/opt/conda/bin/python)", ["/opt/conda/bin/python"]),
        ("--find-links file:///srv/wheels", ["file:///srv/wheels"]),
        ("cp ~/data/d4/*.csv .", ["~/data"]),
        ("a second line: #!/usr/local/bin/python3", ["/usr/local/bin/python3"]),
        ("#!/usr/bin/env python3", []),
        ("PYTHONPATH=build/python .reference-env/bin/python scripts/reference/pm3_sparrow_reference.py", []),
        ("2>/dev/null; open('/proc/cpuinfo'); /sys/devices/system/cpu", []),
        ("https://github.com/dftd4/dftd4/blob/main/x.f90", []),
        ("energies in kcal/mol/Å and Å/fs; 1/2/3", []),
        ("$(BUILD)/python/tessanor and ${CMAKE_CURRENT_SOURCE_DIR}/tests/data", []),
        ("../shared/data is relative, and so is ./scripts/reference/data/d4", []),
    ],
)
def test_the_rule_finds_machine_paths_and_only_them(text, expected):
    assert machine_paths(text) == expected


def scanned_files():
    for name in SCANNED:
        path = ROOT / name
        candidates = [path] if path.is_file() else sorted(path.rglob("*"))
        for f in candidates:
            if f.is_file() and "__pycache__" not in f.parts:
                yield f


def test_no_machine_path_in_docs_scripts_benchmarks_or_examples():
    offenders = []
    for f in scanned_files():
        try:
            text = f.read_text(encoding="utf-8")
        except UnicodeDecodeError:
            continue  # binary: no text to read a path from
        offenders += [f"{f.relative_to(ROOT)}: {p}" for p in machine_paths(text)]
    assert not offenders, "absolute paths of one machine:\n" + "\n".join(offenders)


# ---- the interpreter of each documented script command


def _imports(path):
    names = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            names |= {a.name.split(".")[0] for a in node.names}
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            names.add(node.module.split(".")[0])
    return names


def outside_packages(path, seen=None):
    """What a script imports beyond the standard library, tessanor and pytest,
    through the scripts beside it and the test modules that it imports too."""
    seen = set() if seen is None else seen
    seen.add(path)
    out = set()
    for name in _imports(path) - set(sys.stdlib_module_names) - {"tessanor", "pytest"}:
        # A script imports from its own folder, the reference and measurement
        # scripts and the test modules.
        folders = (path.parent, ROOT / "scripts" / "reference", ROOT / "scripts" / "measure", ROOT / "tests" / "python")
        sibling = next((f / (name + ".py") for f in folders if (f / (name + ".py")).is_file()), None)
        if sibling:
            if sibling not in seen:
                out |= outside_packages(sibling, seen)
        else:
            out.add(name)
    return out


_COMMAND = re.compile(r"([\w./-]*python[\d.]*)\s+((?:scripts|bench|examples)/[\w/]+\.py)")


def documented_commands():
    for f in scanned_files():
        if f.suffix not in (".md", ".py", ".sh", ".txt"):
            continue
        for m in _COMMAND.finditer(f.read_text(encoding="utf-8")):
            yield f.relative_to(ROOT), m.group(1), m.group(2)


def test_every_script_command_names_an_interpreter_that_has_its_packages():
    wrong = []
    commands = list(documented_commands())
    assert len(commands) > 50  # the pattern still finds the commands
    for where, interpreter, script in commands:
        target = ROOT / script
        if not target.is_file():
            wrong.append(f"{where}: {script} does not exist")
            continue
        needs = outside_packages(target)
        if script == "scripts/reference/rdkit_bounds_reference.py":
            ok = interpreter == ".reference-env-rdkit2023/bin/python"
        elif needs:
            ok = interpreter == ".reference-env/bin/python"
        else:
            ok = interpreter in ("python3", ".reference-env/bin/python")
        if not ok:
            wrong.append(f"{where}: {interpreter} {script} (imports {', '.join(sorted(needs)) or 'nothing outside'})")
    assert not wrong, "\n".join(wrong)


# ---- every path into the tree's folders that the tree names

# A path into scripts/, bench/, examples/, tests/ or docs/, as usage and
# "Reproduce" lines, docstrings and comments write them; a `*` stands for any
# name, as in a shell's pattern.
_TREE_PATH = re.compile(r"(?<![\w/.-])(?:scripts|bench|examples|tests|docs)/[\w./*-]*[\w/*]")
# Where a file names one: docs and usage lines, the scripts' and benchmarks'
# docstrings, the build files, the tests' and the sources' comments, and the
# generated files' first lines.
NAMING = SCANNED + ["Makefile", "CMakeLists.txt", ".ci", "tests", "src", "python"]


@pytest.mark.parametrize(
    "text, expected",
    [
        ("Reproduce: `python3 scripts/measure/x_measure.py --measure`.", ["scripts/measure/x_measure.py"]),
        ("(scripts/reference/data/d4/elements.csv)", ["scripts/reference/data/d4/elements.csv"]),
        ("the folders scripts/tools/ and scripts/measure", ["scripts/tools/", "scripts/measure"]),
        ("Usage: PYTHONPATH=build/python python3 bench/x.py, see docs/y.md.", ["bench/x.py", "docs/y.md"]),
        ("writes tests/data/x_*.json for tests/python/test_x.py", ["tests/data/x_*.json", "tests/python/test_x.py"]),
        ("ROOT / 'scripts' and my_scripts/x.py and $(X)/scripts/y.py and src/dftd4/x.f90", []),
    ],
)
def test_the_tree_path_pattern_finds_paths_into_the_folders(text, expected):
    assert _TREE_PATH.findall(text) == expected


def test_every_path_into_the_folders_that_the_tree_names_exists():
    missing = []
    for name in NAMING:
        path = ROOT / name
        for f in [path] if path.is_file() else sorted(path.rglob("*")):
            # This file's own tables name made-up paths.
            if not f.is_file() or "__pycache__" in f.parts or f == pathlib.Path(__file__).resolve():
                continue
            try:
                text = f.read_text(encoding="utf-8")
            except UnicodeDecodeError:
                continue
            missing += [f"{f.relative_to(ROOT)}: {p}" for p in _TREE_PATH.findall(text)
                        if not (any(ROOT.glob(p)) if "*" in p else (ROOT / p).exists())]
    assert not missing, "paths that do not exist:\n" + "\n".join(missing)


def test_the_reference_check_reruns_every_reference_script():
    """A generator added to scripts/reference/ is one the check reruns, unless
    nothing it writes is a committed file."""
    spec = importlib.util.spec_from_file_location("reference_check", ROOT / "scripts" / "tools" / "reference_check.py")
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    listed = {entry[0] for entry in check.SCRIPTS}
    assert all((ROOT / "scripts" / f"{script}.py").is_file() for script in listed)
    # The validation-suite script reads the suite's SD file, which is not
    # committed (it is passed by path), so the check cannot rerun it.
    quoted_by_hand = {"reference/rdkit_hydrogen_counts", "reference/rdkit_sssr_sizes", "reference/mmff94_suite_reference"}
    present = {f"reference/{p.stem}" for p in (ROOT / "scripts" / "reference").glob("*.py")}
    assert present - quoted_by_hand == {s for s in listed if s.startswith("reference/")}


@pytest.mark.parametrize("committed, written, agree", [
    # A GFN2-xTB row holds its bonds to 0.002 A and angles to 0.2 degrees.
    ({"source": "gfn2", "bonds": [[4, 3, 1.366]], "angles": [[3, 4, 5, 123.9]]},
     {"source": "gfn2", "bonds": [[4, 3, 1.365]], "angles": [[3, 4, 5, 123.75]]}, True),
    ({"source": "gfn2", "bonds": [[4, 3, 1.366]]}, {"source": "gfn2", "bonds": [[4, 3, 1.369]]}, False),
    ({"source": "gfn2", "angles": [[3, 4, 5, 123.9]]}, {"source": "gfn2", "angles": [[3, 4, 5, 124.2]]}, False),
    # Atom indices stay exact, and other sources keep every digit.
    ({"source": "gfn2", "bonds": [[4, 3, 1.366]]}, {"source": "gfn2", "bonds": [[4, 2, 1.366]]}, False),
    ({"source": "mmff94", "bonds": [[4, 3, 1.366]]}, {"source": "mmff94", "bonds": [[4, 3, 1.365]]}, False),
    ({"source": "measured", "bonds": [[4, 3, 1.366]]}, {"source": "gfn2", "bonds": [[4, 3, 1.365]]}, False),
    # A PBE0 minimum of a heavy hypervalent centre holds its bonds to 0.003 A and angles to 1 degree.
    ({"method": "pbe0/def2-svp", "bonds": [[1, 0, 2.536]], "angles": [[0, 1, 2, 89.6]]},
     {"method": "pbe0/def2-svp", "bonds": [[1, 0, 2.534]], "angles": [[0, 1, 2, 90.4]]}, True),
    ({"method": "pbe0/def2-svp", "bonds": [[1, 0, 2.536]]}, {"method": "pbe0/def2-svp", "bonds": [[1, 0, 2.540]]},
     False),
    ({"method": "pbe0/def2-svp", "angles": [[0, 1, 2, 89.6]]},
     {"method": "pbe0/def2-svp", "angles": [[0, 1, 2, 90.8]]}, False),
    ({"method": "pbe0/def2-svp", "bonds": [[1, 0, 2.536]]}, {"method": "b3lyp", "bonds": [[1, 0, 2.535]]}, False),
    # An angle-class minimum holds its angles to 1 degree (a nearly planar N's bends are soft):
    # the sulfonamide's C-N-S under the default and Sandybridge kernels.
    ({"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 8, 114.08, 116.37]]},
     {"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 8, 114.08, 116.78]]}, True),
    ({"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 8, 114.08, 116.37]]},
     {"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 8, 114.08, 117.5]]}, False),
    ({"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 8, 114.08, 116.37]]},
     {"method": "mmff94/gfn2-xtb minima", "angles": [[2, 1, 9, 114.08, 116.37]]}, False),
    # A minimiser that does not converge is compared by that, not by digits it never fixed.
    ({"mmff94_minimum_kcal_mol": "does not converge"}, {"mmff94_minimum_kcal_mol": "does not converge"}, True),
    ({"mmff94_minimum_kcal_mol": "does not converge"}, {"mmff94_minimum_kcal_mol": 2.3462674519736653}, False),
])
def test_the_reference_check_holds_a_minimised_row_to_its_threshold(committed, written, agree):
    spec = importlib.util.spec_from_file_location("reference_check", ROOT / "scripts" / "tools" / "reference_check.py")
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    assert (check.json_difference([committed], [written]) is None) == agree


@pytest.mark.parametrize("path, committed, written, agree", [
    # An SCF's Mulliken charge is held to 50 times its gradient threshold,
    # absolute, whether symmetry makes it zero or not.
    ("tests/data/dft_reference.json", 3.6e-8, 1.28e-6, True),
    ("tests/data/dft_reference.json", 3.6e-8, 6e-6, False),
    ("tests/data/dft_reference.json", -0.3688613, -0.3688643, True),
    ("tests/data/rhf_sto3g_reference.json", -0.3688613, -0.3688643, False),
    ("tests/data/hf3c_reference.json", 1e-15, 4e-8, True),
    ("tests/data/hf3c_reference.json", 1e-15, 1e-7, False),
    # Other files keep the relative tolerance, absolute below 1.
    ("tests/data/gfn2_tblite.json", 3.6e-8, 9.0e-7, True),
    ("tests/data/gfn2_tblite.json", 3.6e-8, 1.28e-6, False),
])
def test_the_reference_check_holds_an_scf_charge_to_its_convergence(path, committed, written, agree):
    spec = importlib.util.spec_from_file_location("reference_check", ROOT / "scripts" / "tools" / "reference_check.py")
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    a, b = ({"mulliken_charges": [q, 0.5]} for q in (committed, written))
    assert (check.compare(path, json.dumps(a).encode(), json.dumps(b).encode()) is None) == agree


def documented_lines():
    spec = importlib.util.spec_from_file_location("documented_lines", ROOT / "scripts" / "tools" / "documented_lines.py")
    lines = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(lines)
    return lines


def test_every_documented_command_line_is_a_row_of_the_reference_check():
    """A Reproduce line added to the docs is one the check runs and compares,
    or one it lists as skipped, with the reason."""
    lines = documented_lines()
    rows = lines.load()
    assert not lines.coverage_faults(rows)
    for row in rows:
        assert ("figures" in row) != ("skipped" in row), row["line"]
        for fig in row.get("figures", []):
            assert re.compile(fig["printed"]).groups >= 1 and (ROOT / fig["doc"]).is_file(), row["line"]


@pytest.mark.parametrize("printed, stated, agree", [
    ("9.93e-05", "9.9e-5", True), ("9.96e-05", "9.9e-5", False),
    ("0.0291", "0.029", True), ("0.0296", "0.029", False),
    ("5.104", "5.10", True), ("5.106", "5.10", False),
    ("-0.0706", "\u22120.0706", True), ("10.04", "10.0", True), ("10.06", "10.0", False),
    ("8", "8", True), ("9", "8", False),
])
def test_a_printed_figure_agrees_with_a_stated_one_to_its_last_digit(printed, stated, agree):
    lines = documented_lines()
    value, _ = lines.to_number(printed)
    want, half_unit = lines.to_number(stated)
    assert (abs(value - want) <= half_unit * (1 + 1e-9)) == agree


def test_every_benchmark_left_out_of_the_default_set_exists():
    spec = importlib.util.spec_from_file_location("bench_run", ROOT / "bench" / "run.py")
    run = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(run)
    names = {p.stem for p in (ROOT / "bench").glob("*.py")} | {p.stem for p in (ROOT / "bench").rglob("*_bench.cpp")}
    assert run.LONG and run.LONG <= names, sorted(run.LONG - names)
