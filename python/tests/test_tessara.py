"""The Python module against the command-line tool, structures from gemmi and
ASE against the files they came from, and errors as exceptions."""
import json
import os
import subprocess

import numpy
import pytest

import tessara

CORPUS = "/usr/share/avogadro2/crystals"
RUTILE = os.path.join(CORPUS, "oxides", "TiO2-Rutile.cif")
needs_corpus = pytest.mark.skipif(not os.path.isdir(CORPUS), reason="Debian's libavogadro-data is not installed")


@needs_corpus
def test_compare_equals_the_command_line_tool_on_the_built_in_set():
    cli = os.environ.get("TESSARA_CLI", "tessara-cli")
    printed = json.loads(subprocess.run([cli, "compare", "--json"], capture_output=True, check=True, text=True).stdout)
    paths = [s["file"] for s in printed["structures"]]
    ours = tessara.compare(paths)
    assert ours["names"] == [os.path.basename(p) for p in paths]
    assert ours["matrix"].dtype == numpy.float32
    numpy.testing.assert_array_equal(ours["matrix"], numpy.array(printed["matrix"], dtype=numpy.float32))


@needs_corpus
def test_powder_method_equals_the_command_line_tool():
    cli = os.environ.get("TESSARA_CLI", "tessara-cli")
    folder = os.path.join(CORPUS, "oxides")
    args = [cli, "compare", "--json", "--method", "powder", "--fwhm", "0.2", "--b", "2", folder]
    printed = json.loads(subprocess.run(args, capture_output=True, check=True, text=True).stdout)
    paths = [s["file"] for s in printed["structures"]]
    ours = tessara.compare(paths, method="powder", fwhm=0.2, b=2)
    numpy.testing.assert_array_equal(ours["matrix"], numpy.array(printed["matrix"], dtype=numpy.float32))


@needs_corpus
def test_structures_from_gemmi_and_ase_compare_as_the_file():
    gemmi = pytest.importorskip("gemmi")
    ase_io = pytest.importorskip("ase.io")
    small = gemmi.read_small_structure(RUTILE)
    sites = small.get_all_unit_cell_sites()
    from_gemmi = (
        [small.cell.a, small.cell.b, small.cell.c, small.cell.alpha, small.cell.beta, small.cell.gamma],
        [list(s.fract.tolist()) for s in sites],
        [s.element.name for s in sites],
    )
    atoms = ase_io.read(RUTILE)
    from_ase = tessara.structure(list(atoms.cell.cellpar()), atoms.get_scaled_positions().tolist(),
                                 atoms.get_chemical_symbols(), name="rutile from ASE")
    result = tessara.compare([RUTILE, from_gemmi, from_ase, os.path.join(CORPUS, "oxides", "TiO2-Anatase.cif")])
    m = result["matrix"]
    assert m[0, 1] < 1e-5 and m[0, 2] < 1e-5
    assert m[0, 3] > 0.1
    assert result["names"][2] == "rutile from ASE"


@needs_corpus
def test_read_gives_cell_symmetry_and_multiplicities():
    s = tessara.read(RUTILE)
    assert s.number == 136
    assert s.formula == ("O2Ti", 2)
    assert [a["multiplicity"] for a in s.atoms] == [2, 4]
    assert len(s.cell_atoms) == 6
    assert s.operations[0] == "x,y,z"
    assert tessara.fingerprint(s, "distance-angle").ndim == 2
    neighbours = tessara.compare([os.path.join(CORPUS, "oxides")], "histogram", neighbours=2, no_matrix=True)
    assert "matrix" not in neighbours and len(neighbours["neighbours"][0]) == 2


def test_multi_block_files_give_a_list(tmp_path):
    block = ("data_{0}\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a {1}\n_cell_length_b 5\n_cell_length_c 5\n"
             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
             "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 Na 0 0 0\n"
             "Cl1 Cl 0.5 0.5 0.5\n")
    path = tmp_path / "two.cif"
    path.write_text(block.format("one", 5) + block.format("two", 6))
    both = tessara.read(str(path))
    assert [s.name for s in both] == ["two.cif:one", "two.cif:two"]
    assert tessara.compare(both)["matrix"][0, 1] > 0


@pytest.mark.parametrize("call, reason", [
    (lambda: tessara.read("/no/such/file.cif"), "does not exist"),
    (lambda: tessara.compare(["/no/such/file.cif"]), "does not exist"),
    (lambda: tessara.compare([], method="cubic"), "method takes one of"),
    (lambda: tessara.compare([], step=0), "the step must be a positive number"),
    (lambda: tessara.compare([], colour="red"), "unknown setting 'colour'"),
    (lambda: tessara.structure([5, 5, 5, 90, 90], [], []), "cell takes six numbers"),
    (lambda: tessara.structure([5, 5, 5, 90, 90, 90], [[0, 0, 0]], ["Xx"]), "unknown element symbol 'Xx'"),
    (lambda: tessara.compare([42]), "compare takes paths"),
])
def test_errors_raise_with_the_reason(call, reason):
    with pytest.raises(ValueError, match=reason):
        call()


def test_match_equals_the_command_line_tool_and_takes_every_kind_of_structure():
    fixtures = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures", "match")
    own, moved = os.path.join(fixtures, "rutile__own.cif"), os.path.join(fixtures, "rutile__noise03.cif")
    cli = os.environ.get("TESSARA_CLI", "tessara-cli")
    printed = json.loads(subprocess.run([cli, "match", own, moved, "--json"], capture_output=True, check=True,
                                        text=True).stdout)
    ours = tessara.match(own, moved)
    assert ours["same"] and printed["verdict"] == "same"
    assert ours["rms"] == pytest.approx(printed["rms"], rel=1e-5)
    assert len(ours["mapping"]) == len(printed["mapping"]) == 6
    # A Structure and an array tuple of the same crystal.
    rutile = tessara.read(own)
    cell = [atom["xyz"] for atom in rutile.cell_atoms]
    elements = [atom["element"] for atom in rutile.cell_atoms]
    as_arrays = tessara.match(rutile, (rutile.cell, cell, elements))
    assert as_arrays["same"] and as_arrays["rms"] < 1e-6
    anatase = tessara.match(own, os.path.join(fixtures, "anatase__own.cif"))
    assert not anatase["same"] and anatase["reason"]
    with pytest.raises(ValueError, match="cannot match"):
        tessara.match(own, ((5, 5, 5, 90, 90, 90), [], []))


def test_store_answers_as_the_command_line_tool(tmp_path):
    # Made and added to from Python, asked from Python and from the tool: the same answers.
    fixtures = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures", "invariance")
    stored = [os.path.join(fixtures, n + "__own.cif") for n in ("rutile", "quartz", "calcite", "brookite")]
    asked = [os.path.join(fixtures, n) for n in ("quartz__setting.cif", "rutile__super222.cif")]
    path = str(tmp_path / "s")
    store = tessara.Store(path, method="histogram", to=8)
    assert len(store) == 0
    assert store.add(stored)["added"] == 4
    assert store.add(stored[:1]) == {"added": 0, "problems": [stored[0] + ": stored already as " + stored[0] + " (skipped)"]}
    assert len(tessara.Store(path)) == 4
    assert store.info()["method"] == "histogram" and ";to=8;" in store.info()["settings"]
    answer = store.query(asked, neighbours=2)
    assert answer["rows"].dtype == numpy.int64 and answer["distances"].dtype == numpy.float32
    assert answer["rows"].shape == (2, 2)
    assert [row[0] for row in answer["names"]] == [stored[1], stored[0]]
    assert answer["distances"][0][0] < 1e-5  # the same crystal in another setting
    cli = os.environ.get("TESSARA_CLI", "tessara-cli")
    printed = json.loads(subprocess.run([cli, "store", "query", path, *asked, "--neighbours", "2", "--json"],
                                        capture_output=True, check=True, text=True).stdout)
    for q, query in enumerate(printed["queries"]):
        assert [n["stored"] for n in query["nearest"]] == answer["names"][q]
        numpy.testing.assert_allclose([n["distance"] for n in query["nearest"]], answer["distances"][q], atol=1e-6)
    with pytest.raises(ValueError, match="a store of histogram, not pdf"):
        tessara.Store(path, method="pdf")
    with pytest.raises(ValueError, match="no store here"):
        tessara.Store(str(tmp_path / "none"))
