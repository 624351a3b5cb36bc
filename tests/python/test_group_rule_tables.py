"""The committed group-rule tables are what their data files give.

The build compiles the rows of scripts/reference/data/group-rules/ itself, so
an edited row takes effect on the next build; the copy under src/ is the one a
reader, a diff and a build without the converter see. An edited row whose
committed table was not regenerated fails here, with the command that mends it.
"""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CONVERTER = ROOT / "scripts" / "reference" / "convert_group_rules.py"
DATA = ROOT / "scripts" / "reference" / "data" / "group-rules"

# (data file, the committed table compiled from it)
TABLES = [("angles.tsv", "src/chem/group_rules/angle_rows.cpp")]


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    out = tmp_path_factory.mktemp("group-rules") / "angle_rows.cpp"
    subprocess.run([sys.executable, str(CONVERTER), str(DATA), "--out", str(out)], check=True)
    return {"src/chem/group_rules/angle_rows.cpp": out.read_bytes()}


@pytest.mark.parametrize("data, table", TABLES)
def test_committed_table_is_what_its_rows_give(written, data, table):
    committed = (ROOT / table).read_bytes()
    assert committed == written[table], (
        f"{table} differs from what {DATA.relative_to(ROOT) / data} gives: "
        f"rerun python3 {CONVERTER.relative_to(ROOT)}")


def test_an_edited_row_changes_the_table(tmp_path):
    # The comparison above only means something if the table follows its rows.
    rows = (DATA / "angles.tsv").read_text().splitlines(keepends=True)
    header, first = rows[0], rows[1].split("\t")
    first[2] = str(float(first[2]) + 1.0)
    (tmp_path / "angles.tsv").write_text(header + "\t".join(first) + "".join(rows[2:]))
    out = tmp_path / "angle_rows.cpp"
    subprocess.run([sys.executable, str(CONVERTER), str(tmp_path), "--out", str(out)], check=True)
    assert out.read_bytes() != (ROOT / "src/chem/group_rules/angle_rows.cpp").read_bytes()
