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
    (lambda: tessara.compare([42]), "expected paths, tessara.Structure, ASE Atoms, pymatgen Structure"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 90), [[0, 0, float("nan")]], ["Na"])]),
     "atom 1 has a fractional coordinate that is not finite"),
    (lambda: tessara.compare([((4, 4, float("inf"), 90, 90, 90), [[0, 0, 0]], ["Na"])]),
     "the cell holds a number that is not finite"),
    (lambda: tessara.compare([(numpy.zeros((3, 3)), [[0, 0, 0]], ["Na"])]), "the cell vectors span no volume"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 190), [[0, 0, 0]], ["Na"])]), "cell angles must lie between"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 90), [[0, 0, 0]], [0])]), "no element has atomic number 0"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 90), [[0, 0, 0]], [1.5])]), "neither a symbol nor an atomic number"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 90), [[0, 0]], ["Na"])]), "takes three numbers"),
    (lambda: tessara.compare([((4, 4, 4, 90, 90, 90), [[0, 0, 0]], ["Na", "Cl"])]), "as many elements"),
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


@needs_corpus
def test_ase_and_pymatgen_objects_compare_as_their_files():
    ase_io = pytest.importorskip("ase.io")
    pymatgen = pytest.importorskip("pymatgen.core")
    paths = [os.path.join(CORPUS, "oxides", n) for n in ("TiO2-Rutile.cif", "TiO2-Anatase.cif", "TiO2-Brookite.cif")]
    from_files = tessara.compare(paths)["matrix"]
    atoms = [ase_io.read(p) for p in paths]
    structures = [pymatgen.Structure.from_file(p) for p in paths]
    for objects in (atoms, structures, [pymatgen.IStructure.from_sites(s) for s in structures]):
        numpy.testing.assert_allclose(tessara.compare(objects)["matrix"], from_files, atol=1e-6)
    # Mixed, with a 3 x 3 cell and atomic numbers, and one object alone.
    rutile = atoms[0]
    as_arrays = (rutile.cell[:], rutile.get_scaled_positions(), rutile.get_atomic_numbers())
    mixed = tessara.compare([structures[0], as_arrays, paths[0]])["matrix"]
    assert mixed.max() < 1e-5
    assert tessara.fingerprint(rutile).shape == tessara.fingerprint(paths[0]).shape
    assert tessara.match(rutile, structures[0])["same"]
    # A left-handed set of cell vectors is the same crystal.
    flipped = rutile.copy()
    flipped.set_cell(-rutile.cell[:], scale_atoms=True)
    assert tessara.compare([rutile, flipped])["matrix"][0, 1] < 1e-5


def test_one_path_a_pathlib_path_and_a_folder_with_unreadable_entries(tmp_path):
    import pathlib
    salt = ("data_s\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a {0}\n_cell_length_b {0}\n"
            "_cell_length_c {0}\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
            "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 0 0 0\n"
            "Cl1 0.5 0.5 0.5\n")
    (tmp_path / "a.cif").write_text(salt.format(5.64))
    (tmp_path / "b.CIF").write_text(salt.format(5.70))
    (tmp_path / "broken.cif").write_text("data_x\n_cell_length_a 4\n")
    (tmp_path / "dangling.cif").symlink_to(tmp_path / "gone.cif")
    for given in (str(tmp_path), tmp_path, [tmp_path]):
        result = tessara.compare(given)
        assert result["names"] == ["a.cif", "b.CIF"]
        assert any("broken.cif" in p for p in result["problems"]), result["problems"]
        assert any("dangling.cif" in p for p in result["problems"]), result["problems"]
    with pytest.warns(UserWarning, match="dangling.cif"):
        assert [s.name for s in tessara.read(tmp_path)] == ["a.cif", "b.CIF"]
    assert tessara.read(pathlib.Path(tmp_path / "a.cif")).name == "a.cif"
    assert tessara.compare(pathlib.Path(tmp_path / "a.cif"))["matrix"].shape == (1, 1)
    with pytest.raises(ValueError, match="broken.cif"):
        tessara.compare(tmp_path / "broken.cif")


def test_every_function_and_class_says_what_it_takes():
    for name in tessara.__all__:
        doc = getattr(tessara, name).__doc__
        assert doc and len(doc) > 40, name
    for name in ("compare", "fingerprint", "match", "structure", "read"):
        assert "->" in getattr(tessara, name).__doc__, name
    for method in ("add", "query", "info"):
        assert getattr(tessara.Store, method).__doc__, method


def test_ctrl_c_stops_a_long_compare_within_a_second():
    import signal
    import threading
    import time
    # Many large random cells: tens of seconds of work at least.
    rng = numpy.random.default_rng(3)
    structures = [((9, 9, 9, 90, 90, 90), rng.random((60, 3)), ["Si"] * 60) for _ in range(400)]
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(1.0, interrupt)
    timer.start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        tessara.compare(structures, "distance-angle", to=12)
    stopped = time.monotonic()
    timer.join()
    assert sent, "the compare ended before the interrupt"
    assert stopped - sent[0] < 1.0, stopped - sent[0]
    assert stopped - start > 0.9


def test_python_m_tessara_runs_the_command_lines_compare(tmp_path):
    import sys
    path = tmp_path / "a.cif"
    path.write_text("data_s\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 4\n_cell_length_b 4\n"
                    "_cell_length_c 4\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
                    "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 0 0 0\n")
    ran = subprocess.run([sys.executable, "-m", "tessara", "--json", str(path), str(path)], capture_output=True,
                         text=True)
    assert ran.returncode == 0, ran.stderr
    assert json.loads(ran.stdout)["matrix"][0][1] == 0
    assert subprocess.run([sys.executable, "-m", "tessara", "--frobnicate"], capture_output=True).returncode == 2
