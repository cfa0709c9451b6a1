// The Python module: a thin binding of the core. Structures are read from
// files or built from arrays, compared with any of the six methods, and the
// matrix comes back as a numpy array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "cli/compare_command.h"
#include "io/directory_scan.h"
#include "matching/structure_match.h"
#include "io/run_log.h"
#include "io/structure_paths.h"
#include "model/cell_formula.h"
#include "model/element_data.h"
#include "similarity/similarity_run.h"
#include "store/fingerprint_store.h"
#include "store/store_settings.h"
#include "symmetry/operation_text.h"
#include "symmetry/space_group_setting.h"

namespace py = pybind11;

namespace {

// A structure as Python sees it: what was read, expanded on demand.
struct Structure {
    // The structure as read or built; every accessor reads it, and only atoms() works on a copy of
    // it, so asking for the atoms leaves what was read unchanged.
    LoadedStructure loaded;

    // For a multi-block CIF this is the file:block text described in the module's docstring.
    std::string name() const { return loaded.fileName; }
    // Order is a, b, c, then alpha, beta, gamma, matching the six-number cell that
    // tessara.structure accepts.
    py::tuple cell() const {
        return py::make_tuple(loaded.a(), loaded.b(), loaded.c(), loaded.alpha(), loaded.beta(), loaded.gamma());
    }
    std::string spaceGroup() const { return loaded.spaceGroupName(); }
    // A space-group number of 0 is taken as unknown and becomes None, so Python never sees 0.
    py::object number() const {
        const int n = loaded.spaceGroupNumber();
        return n ? py::object(py::int_(n)) : py::object(py::none());
    }
    // Each operation is turned into its x,y,z text, in the order the structure holds them.
    std::vector<std::string> operations() const {
        std::vector<std::string> texts;
        for (const SymmetryOperation& op : loaded.symmetryOperations()) texts.push_back(formatOperation(op));
        return texts;
    }
    // The asymmetric expansion is asked of a copy, so `loaded` itself stays exactly as read and
    // the Python object is the same after each call.
    py::list atoms() {
        LoadedStructure copy = loaded;
        const std::vector<AtomSite> expanded = copy.getAsymmetricAtoms();
        py::list out;
        // The asymmetric-unit atoms are listed from the originals. Each multiplicity is taken from
        // the expanded list at the same index, which relies on the two lists running in step.
        for (std::size_t i = 0; i < loaded.originalAtoms().size(); ++i) {
            const AtomSite& a = loaded.originalAtoms()[i];
            py::dict d;
            d["label"] = a.label();
            d["element"] = elementSymbolOf(a);
            d["xyz"] = py::make_tuple(a.x(), a.y(), a.z());
            d["occupancy"] = a.occupancy();
            // Where the expanded list is shorter, the atom gets multiplicity 0. For example, with
            // four original atoms and three expanded ones, the fourth reports 0 rather than
            // failing.
            d["multiplicity"] = i < expanded.size() ? expanded[i].multiplicity() : 0;
            out.append(d);
        }
        return out;
    }
    // Unlike atoms(), the entries carry no multiplicity, since each atom of the full cell is
    // listed once.
    py::list cellAtoms() {
        py::list out;
        for (const AtomSite& a : loaded.getCellAtoms()) {
            py::dict d;
            d["label"] = a.label();
            d["element"] = elementSymbolOf(a);
            d["xyz"] = py::make_tuple(a.x(), a.y(), a.z());
            d["occupancy"] = a.occupancy();
            out.append(d);
        }
        return out;
    }
    // The formula and Z are worked out from the full cell content, not the asymmetric unit, so
    // they follow from the expansion.
    py::tuple formula() {
        const CellFormula f = cellFormula(loaded.getCellAtoms());
        return py::make_tuple(f.formula, f.z);
    }
    // Gives text such as <tessara.Structure x.cif, 4 atoms, space group 'P 1'>, where the count is
    // the number of atoms as read, not as expanded.
    std::string repr() const {
        return "<tessara.Structure " + loaded.fileName + ", " + std::to_string(loaded.originalAtoms().size()) +
               " atoms, space group '" + loaded.spaceGroupName() + "'>";
    }
};

// Every structure of a path (a file's blocks, a folder's files). A file named
// itself that gives none raises with its reason; a folder's entries that
// cannot be read are skipped, a line each in `problems`, as the command line
// skips them; a folder with nothing readable raises.
std::vector<Structure> readPath(const std::string& path, std::vector<std::string>& problems) {
    // `listing` gathers the lines structureFilesIn reports about the path itself. Whether they are
    // fatal depends on whether the path is a folder.
    std::vector<std::string> listing;
    const std::vector<std::string> files = structureFilesIn({path}, listing);
    // This one flag picks the policy for the whole call: a named file raises on its first failure,
    // while a folder collects failures and goes on.
    const bool folder = std::filesystem::is_directory(path);
    // For a single file, any listing line means the file itself cannot be used, so the first line
    // becomes the error.
    if (!folder && !listing.empty()) throw std::invalid_argument(listing.front());
    problems.insert(problems.end(), listing.begin(), listing.end());
    std::vector<Structure> structures;
    // One file can yield several loaded blocks (a multi-block CIF), and each is kept or reported
    // on its own.
    for (const std::string& file : files)
        for (LoadedFile& loaded : loadStructureFiles(file)) {
            if (!loadSucceeded(loaded.report)) {
                std::string line = loadProblemLine(loaded.report);
                // The report may give no line of its own; the file path then stands in, so no
                // problem is ever recorded as an empty text.
                if (line.empty()) line = file + ": cannot be read";
                // For a named file, one bad block raises even when its other blocks were read.
                if (!folder) throw std::invalid_argument(line);
                problems.push_back(line);
                continue;
            }
            // The loaded structure is moved out of the report, which is not used again.
            structures.push_back(Structure{std::move(loaded.structure)});
        }
    // A folder raises only when not one structure came out. The first collected problem is the
    // message, or a generic line when nothing was reported at all.
    if (folder && structures.empty())
        throw std::invalid_argument(problems.empty() ? path + ": no structure could be read" : problems.front());
    return structures;
}

// Both str and os.PathLike objects go through os.fspath, and the result is turned into a Python
// str before conversion.
std::string pathText(const py::handle& item) { return py::str(py::module_::import("os").attr("fspath")(item)); }

// A path is recognised by type or by an __fspath__ method, so pathlib paths and similar objects
// count as paths.
bool isPath(const py::handle& item) { return py::isinstance<py::str>(item) || py::hasattr(item, "__fspath__"); }

// Folder problems are reported as warnings rather than errors, so the readable structures are
// still returned.
py::object readFile(const py::object& path) {
    std::vector<std::string> problems;
    std::vector<Structure> structures = readPath(pathText(path), problems);
    // What a folder's unreadable entries were, without losing the readable ones.
    const py::object warn = py::module_::import("warnings").attr("warn");
    // With stacklevel 2 the warning points at the caller's line of tessara.read, not at this
    // module.
    for (const std::string& problem : problems) warn(problem, py::module_::import("builtins").attr("UserWarning"), 2);
    // A bare Structure comes back only for a file with exactly one block. A folder always gives a
    // list, even when it holds a single readable file.
    if (structures.size() == 1 && !std::filesystem::is_directory(pathText(path)))
        return py::cast(std::move(structures.front()));
    return py::cast(std::move(structures));
}

// The six lattice parameters of a cell given as six numbers or as three
// vectors (rows, as ASE and pymatgen hold them). A left-handed set of vectors
// is made right-handed by turning c round, with the z coordinates (`flipZ`),
// which leaves every atom where it was.
std::array<double, 6> cellParameters(const py::handle& cell, bool& flipZ, const std::string& what) {
    // forcecast turns lists, tuples and integer arrays into a contiguous double array. When
    // conversion is impossible, `values` is empty and the next line raises.
    const py::array_t<double, py::array::c_style | py::array::forcecast> values =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(cell);
    if (!values) throw std::invalid_argument(what + ": the cell is not numbers");
    // Finiteness is checked over every element before the shape is looked at, so a NaN is reported
    // as such even in a badly shaped cell.
    for (py::ssize_t k = 0; k < values.size(); ++k)
        if (!std::isfinite(values.data()[k])) throw std::invalid_argument(what + ": the cell holds a number that is not finite");
    flipZ = false;
    std::array<double, 6> p{};
    // Six numbers are taken as they stand; no handedness applies to them, so flipZ stays false.
    if (values.ndim() == 1 && values.shape(0) == 6) {
        std::copy_n(values.data(), 6, p.begin());
    } else if (values.ndim() == 2 && values.shape(0) == 3 && values.shape(1) == 3) {
        const double* m = values.data();
        // The array is row-major, so row i starts at m[3*i], and dot(i, j) is the dot product of
        // cell vectors i and j.
        const auto dot = [&](int i, int j) { return m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2]; };
        // The determinant is a·(b×c), the signed volume. Its sign tells right-handed (positive)
        // from left-handed (negative) vectors.
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        // A zero determinant means the three vectors lie in one plane. Values here are already
        // known to be finite.
        if (!(std::fabs(det) > 0)) throw std::invalid_argument(what + ": the cell vectors span no volume");
        // Negating c makes the determinant positive again; the caller then negates each fractional
        // z to match.
        flipZ = det < 0;
        // Degrees per radian, with acos(-1) giving pi.
        const double degrees = 180 / std::acos(-1.0);
        // The lengths a, b and c are the norms of the three rows.
        for (int i = 0; i < 3; ++i) p[std::size_t(i)] = std::sqrt(dot(i, i));
        // With c turned round, the angles with c become their supplements.
        const double sign = flipZ ? -1 : 1;
        // alpha is the angle between b and c. With c negated, its cosine changes sign: a cosine of
        // 0.5 gives 120 degrees instead of 60. The clamp keeps rounding just past ±1 from making
        // acos return NaN.
        p[3] = std::acos(std::clamp(sign * dot(1, 2) / (p[1] * p[2]), -1.0, 1.0)) * degrees;
        // beta, between a and c, is turned round in the same way as alpha when flipZ is set.
        p[4] = std::acos(std::clamp(sign * dot(0, 2) / (p[0] * p[2]), -1.0, 1.0)) * degrees;
        // gamma lies between a and b, which are not touched, so it takes no sign.
        p[5] = std::acos(std::clamp(dot(0, 1) / (p[0] * p[1]), -1.0, 1.0)) * degrees;
    } else {
        throw std::invalid_argument(what + ": the cell takes six numbers (a, b, c, alpha, beta, gamma) or a 3 x 3 "
                                           "array of cell vectors");
    }
    // Only the six-number form can give a non-positive length here, since norms of non-coplanar
    // vectors are positive. The negated test also turns away NaN.
    if (!(p[0] > 0 && p[1] > 0 && p[2] > 0)) throw std::invalid_argument(what + ": cell lengths must be positive");
    // Angles must lie strictly inside (0, 180). A flat 0 or 180 degrees cannot describe a cell.
    for (int k = 3; k < 6; ++k)
        if (!(p[std::size_t(k)] > 0 && p[std::size_t(k)] < 180))
            throw std::invalid_argument(what + ": cell angles must lie between 0 and 180 degrees");
    return p;
}

// An element given as a symbol or an atomic number.
std::string elementOf(const py::handle& element, const std::string& what) {
    // A symbol is checked against the element table, where row 0 means not found. It is returned
    // as given, without changing its case.
    if (py::isinstance<py::str>(element)) {
        const std::string symbol = element.cast<std::string>();
        if (findElementRow(symbol) == 0) throw std::invalid_argument(what + ": unknown element symbol '" + symbol + "'");
        return symbol;
    }
    // operator.index takes Python and NumPy integers but refuses floats and strings, so 26.0 is
    // rejected rather than truncated.
    const py::object index = py::module_::import("operator").attr("index");
    long z = 0;
    try {
        z = index(element).cast<long>();
    } catch (const py::error_already_set&) {
        throw std::invalid_argument(what + ": an element is neither a symbol nor an atomic number");
    }
    // Atomic numbers run from 1 to the table's row count; 0, negatives and larger values are
    // refused.
    if (z < 1 || z > elementRowCount) throw std::invalid_argument(what + ": no element has atomic number " + std::to_string(z));
    // The table is indexed from zero, so atomic number 1 reads row 0.
    return std::string(elementTable[std::size_t(z - 1)].symbol);
}

// A structure from plain arrays, in P 1: what a pymatgen or ASE user has.
Structure structureOf(const py::handle& cell, const py::handle& fractional, const py::handle& elements,
                      const std::string& name, const py::handle& occupancies) {
    // cellParameters sets flipZ, and the loop below must apply it to every z coordinate.
    bool flipZ = false;
    const std::array<double, 6> p = cellParameters(cell, flipZ, name);
    // An empty position array is accepted whatever its shape and gives a structure with no atoms.
    // Any other array must be N x 3.
    const auto positions = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(fractional);
    if (!positions || (positions.size() > 0 && (positions.ndim() != 2 || positions.shape(1) != 3)))
        throw std::invalid_argument(name + ": each fractional position takes three numbers");
    // The number of atoms is the number of position rows, and the element and occupancy counts
    // must equal it.
    const std::size_t count = positions.size() == 0 ? 0 : std::size_t(positions.shape(0));
    const py::sequence symbols = py::reinterpret_borrow<py::sequence>(elements);
    // A str is a Python sequence but is refused here, so "NaCl" is not read as four one-letter
    // elements.
    if (!py::isinstance<py::sequence>(elements) || py::isinstance<py::str>(elements) || py::len(symbols) != count)
        throw std::invalid_argument(name + ": as many elements as fractional positions are needed");
    std::vector<double> weights;
    // Occupancies are optional. When given, the values are cast to doubles, and a non-numeric
    // entry raises a cast error.
    if (!occupancies.is_none()) {
        weights = occupancies.cast<std::vector<double>>();
        if (weights.size() != count) throw std::invalid_argument(name + ": as many occupancies as atoms are needed");
    }
    Structure s;
    // The given name serves as both file name and file path, so messages and results name the
    // structure by it.
    s.loaded.fileName = s.loaded.filePath = name;
    // The cell is stored in single precision, so parameters are rounded to float here.
    s.loaded.setCell(float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5]));
    // In P 1 the atoms given are the whole cell content, and no symmetry is applied to them.
    s.loaded.setSpaceGroup("P 1");
    const double* xyz = positions.data();
    for (std::size_t i = 0; i < count; ++i) {
        // Coordinates are checked one atom at a time, and the error numbers atoms from 1.
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(xyz[3 * i + std::size_t(k)]))
                throw std::invalid_argument(name + ": atom " + std::to_string(i + 1) +
                                            " has a fractional coordinate that is not finite");
        const std::string symbol = elementOf(symbols[i], name);
        // Negating z keeps each atom at the same Cartesian place once c has been turned round.
        const double z = flipZ ? -xyz[3 * i + 2] : xyz[3 * i + 2];
        // The label is the symbol plus a 1-based index, so the third atom, an Si, becomes Si3.
        // Labels are therefore unique within the structure.
        AtomSite atom(float(xyz[3 * i]), float(xyz[3 * i + 1]), float(z), symbol + std::to_string(i + 1), symbol);
        if (!weights.empty()) {
            // Occupancies must lie in (0, 1]: zero, negatives, NaN and values above 1 are refused,
            // but only once that atom is reached.
            if (!(weights[i] > 0 && weights[i] <= 1))
                throw std::invalid_argument(name + ": occupancies lie in (0, 1]");
            atom.setOccupancy(float(weights[i]));
        }
        s.loaded.addAtom(atom);
    }
    return s;
}

// Takes py::object arguments for the binding and passes them straight to structureOf.
Structure fromArrays(const py::object& cell, const py::object& fractional, const py::object& elements,
                     const std::string& name, const py::object& occupancies) {
    return structureOf(cell, fractional, elements, name, occupancies);
}

// An ASE Atoms, read through its public methods (no import of ASE).
bool looksLikeAse(const py::handle& item) {
    // Recognition is by duck typing only. Any object with these three attributes is read as an ASE
    // Atoms.
    return py::hasattr(item, "get_scaled_positions") && py::hasattr(item, "get_atomic_numbers") &&
           py::hasattr(item, "cell");
}

// A pymatgen Structure or IStructure, read through its public attributes;
// a disordered site gives an atom for each of its species, with its occupancy.
bool looksLikePymatgen(const py::handle& item) {
    // Any object with lattice, sites and frac_coords is read as a pymatgen structure. This test is
    // made after the ASE test wherever both are tried.
    return py::hasattr(item, "lattice") && py::hasattr(item, "sites") && py::hasattr(item, "frac_coords");
}

// Pymatgen data is flattened into the plain arrays structureOf takes, so the cell, element and
// occupancy checks are the same as for tessara.structure.
Structure fromPymatgen(const py::handle& item, const std::string& name) {
    py::list positions, symbols, occupancies;
    for (const py::handle& site : item.attr("sites")) {
        const py::object xyz = site.attr("frac_coords");
        // species.items() gives (species, amount) pairs. A site holding {Fe: 0.5, Ni: 0.5} becomes
        // two atoms at the same position, each with occupancy 0.5.
        for (const auto& entry : site.attr("species").attr("items")()) {
            const py::tuple pair = py::reinterpret_borrow<py::tuple>(entry);
            const py::object species = pair[0];
            positions.append(xyz);
            // Species with a symbol attribute give that symbol; anything else falls back to its
            // str, which elementOf then checks.
            symbols.append(py::hasattr(species, "symbol") ? species.attr("symbol") : py::str(species));
            occupancies.append(pair[1]);
        }
    }
    // reshape(-1, 3) keeps the positions N x 3 even when built from a flat list.
    const py::object numpy = py::module_::import("numpy");
    // lattice.matrix holds the cell vectors as rows, so the handedness and flipZ handling in
    // cellParameters applies.
    return structureOf(item.attr("lattice").attr("matrix"), numpy.attr("asarray")(positions).attr("reshape")(-1, 3),
                       symbols, name, occupancies);
}

// A structure read from a file whose numbers are not finite cannot be compared.
void requireFinite(const LoadedStructure& s) {
    // File-read structures skip the checks in structureOf, so their cell and coordinates are
    // tested here. A built structure passes because it was checked when made.
    for (const float v : {s.a(), s.b(), s.c(), s.alpha(), s.beta(), s.gamma()})
        if (!std::isfinite(v)) throw std::invalid_argument(s.fileName + ": the cell holds a number that is not finite");
    for (const AtomSite& atom : s.originalAtoms())
        if (!std::isfinite(atom.x()) || !std::isfinite(atom.y()) || !std::isfinite(atom.z()))
            throw std::invalid_argument(s.fileName + ": atom " + atom.label() + " has a coordinate that is not finite");
}

// Paths (one, or a list), Structure objects, ASE Atoms, pymatgen structures
// or (cell, fractional, elements) tuples, in order. A folder's unreadable
// entries go to `problems`.
std::vector<LoadedStructure> gather(const py::object& items, std::vector<std::string>& problems) {
    py::list list;
    // Single items are wrapped before any iteration, because a str or an Atoms is itself iterable.
    // A bare tuple is not in this test, so it is taken as a list of items.
    if (isPath(items) || looksLikeAse(items) || looksLikePymatgen(items) || py::isinstance<Structure>(items)) {
        list.append(items);
    } else if (py::isinstance<py::iterable>(items)) {
        for (const py::handle& item : items) list.append(item);
    } else {
        throw std::invalid_argument("expected paths, structures or a list of them");
    }
    std::vector<LoadedStructure> structures;
    for (const py::handle& item : list) {
        // The default name counts structures gathered so far, not items. After a folder of three
        // files, the next array-built structure is named "structure 3".
        const std::string name = "structure " + std::to_string(structures.size());
        if (isPath(item)) {
            // A path can give several structures, and they are appended in the order readPath
            // returns them.
            for (Structure& s : readPath(pathText(item), problems)) structures.push_back(std::move(s.loaded));
        } else if (py::isinstance<Structure>(item)) {
            // The held LoadedStructure is copied, so later steps never alter the tessara.Structure
            // the caller holds.
            structures.push_back(item.cast<Structure&>().loaded);
        } else if (looksLikeAse(item)) {
            // The ASE cell is turned into a float64 array first. Atomic numbers serve as elements,
            // and every site is taken as fully occupied.
            structures.push_back(structureOf(py::module_::import("numpy").attr("asarray")(item.attr("cell"), "float64"),
                                             item.attr("get_scaled_positions")(), item.attr("get_atomic_numbers")(), name,
                                             py::none())
                                     .loaded);
        } else if (looksLikePymatgen(item)) {
            structures.push_back(fromPymatgen(item, name).loaded);
        } else if ((py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) && py::len(item) == 3) {
            const py::sequence t = py::reinterpret_borrow<py::sequence>(item);
            structures.push_back(structureOf(t[0], t[1], t[2], name, py::none()).loaded);
        } else {
            throw std::invalid_argument("expected paths, tessara.Structure, ASE Atoms, pymatgen Structure or "
                                        "(cell, fractional, elements), got " +
                                        std::string(py::str(py::type::of(item).attr("__name__"))));
        }
    }
    // Checks and ids come after all gathering, so ids run 0 to n-1 in final order, and indices in
    // results refer to these positions.
    for (std::size_t i = 0; i < structures.size(); ++i) {
        requireFinite(structures[i]);
        structures[i].setId(static_cast<int>(i));
    }
    return structures;
}

// Used where folder problems are not reported back to the caller.
std::vector<LoadedStructure> gather(const py::object& items) {
    std::vector<std::string> problems;
    return gather(items, problems);
}

// One structure from a path, a Structure or a (cell, fractional, elements) tuple.
LoadedStructure oneStructure(const py::object& item, const char* side) {
    py::list items;  // a tuple stands for one structure here, not for a list
    items.append(item);
    // The single item is gathered like any other, so a folder or a multi-block file can still give
    // several structures.
    std::vector<LoadedStructure> structures = gather(items);
    // For example, a CIF with two blocks passed as `a` raises "a: 2 structures; match takes one".
    if (structures.size() != 1)
        throw std::invalid_argument(std::string(side) + ": " + std::to_string(structures.size()) +
                                    " structures; match takes one");
    return std::move(structures.front());
}

py::dict match(const py::object& a, const py::object& b, double ltol, double stol, double angleTol, bool scale,
               bool hydrogens) {
    MatchOptions options;
    options.lengthTolerance = ltol;
    options.siteTolerance = stol;
    options.angleTolerance = angleTol;
    options.scale = scale;
    options.includeHydrogens = hydrogens;
    // The negated tests refuse NaN as well as zero and negative tolerances.
    if (!(ltol > 0) || !(stol > 0) || !(angleTol > 0)) throw std::invalid_argument("tolerances must be positive");
    // Both structures are read while the GIL is held, since gathering calls into Python objects.
    LoadedStructure first = oneStructure(a, "a"), second = oneStructure(b, "b");
    MatchResult r;
    {
        // The GIL is released only around the pure C++ match, which touches no Python object.
        py::gil_scoped_release release;
        r = matchStructures(first, second, options);
    }
    // A non-empty problem means no verdict could be reached, and it raises rather than returning a
    // result.
    if (!r.problem.empty()) throw std::invalid_argument("cannot match: " + r.problem);
    py::dict d;
    d["same"] = r.same;
    d["verdict"] = r.same ? "same" : "different";
    // reason becomes None when the match gives no reason text.
    d["reason"] = r.reason.empty() ? py::object(py::none()) : py::object(py::str(r.reason));
    d["primitive_atoms"] = py::make_tuple(r.primitiveAtomsA, r.primitiveAtomsB);
    // Without an atom mapping, the dict holds only same, verdict, reason and primitive_atoms. The
    // distance and transformation keys appear only when a mapping was found.
    if (r.mapping.empty()) return d;
    d["rms"] = r.rms;
    d["largest"] = r.largest;
    d["rms_normalised"] = r.rmsNormalised;
    d["largest_normalised"] = r.largestNormalised;
    d["length_scale"] = r.lengthScale;
    d["supercell"] = r.supercell;
    // Names which input the transformation and origin shift apply to: "a" when the smaller
    // structure is a.
    d["transformed"] = r.smallerIsA ? "a" : "b";
    py::list rows;
    // Each row of the transformation becomes a 3-tuple, giving a list of three rows.
    for (const auto& row : r.transformation) rows.append(py::make_tuple(row[0], row[1], row[2]));
    d["transformation"] = rows;
    d["origin_shift"] = py::make_tuple(r.shift[0], r.shift[1], r.shift[2]);
    py::list mapping;
    // Each pairing gives the atom index and label on each side with their displacement.
    for (const AtomPairing& p : r.mapping) {
        py::dict m;
        m["a"] = p.atomA;
        m["a_label"] = p.labelA;
        m["b"] = p.atomB;
        m["b_label"] = p.labelB;
        m["displacement"] = p.displacement;
        mapping.append(m);
    }
    d["mapping"] = mapping;
    return d;
}

// methodFromName fills `method` and reports whether the name was known. The error text lists the
// accepted names.
SimilarityMethod methodNamed(const std::string& name) {
    SimilarityMethod method;
    if (!methodFromName(name, method))
        throw std::invalid_argument(
            "method takes one of pdf-modified, pdf, distance-angle, histogram, cumulative, powder");
    return method;
}

// The method's defaults with what the caller gave.
SimilaritySettings settingsFrom(SimilarityMethod method, const py::kwargs& kwargs) {
    // Settings start from the method's defaults, so only the keys the caller gives change
    // anything.
    SimilaritySettings s = methodInfo(method).defaults;
    for (const auto& [key, value] : kwargs) {
        const std::string k = py::str(key);
        // from_ stands for "from", a Python keyword, with start as another name for it. threads,
        // neighbours, duplicates and no_matrix are let through here unread because compare reads
        // them itself; any other unknown key raises.
        if (k == "from_" || k == "start") s.from = value.cast<double>();
        else if (k == "to") s.to = value.cast<double>();
        else if (k == "step") s.step = value.cast<double>();
        else if (k == "peak_width") s.peakWidth = value.cast<double>();
        else if (k == "hydrogens") s.includeHydrogens = value.cast<bool>();
        else if (k == "weights" || k == "optimize") s.methodOption = value.cast<bool>();
        // The powder pattern's settings, named as the command line names them.
        else if (k == "wavelength") s.powder.wavelength = value.cast<double>();
        else if (k == "two_theta_min") s.powder.twoThetaMin = value.cast<double>();
        else if (k == "two_theta_max") s.powder.twoThetaMax = value.cast<double>();
        else if (k == "two_theta_step") s.powder.step = value.cast<double>();
        else if (k == "fwhm") s.powder.fwhm = value.cast<double>();
        else if (k == "b") s.powder.b = value.cast<double>();
        else if (k == "triangle") s.powder.triangleWidth = value.cast<double>();
        else if (k == "zero_shift") s.powder.zeroShift = value.cast<double>();
        else if (k == "alpha2") s.powder.alpha2Ratio = value.cast<double>();
        else if (k == "monochromator") s.powder.monochromator = value.cast<double>();
        else if (k == "pseudo_voigt") {
            // pseudo_voigt both selects the peak shape and gives its eta, so a single key does
            // both.
            s.powder.shape = PeakShape::PseudoVoigt;
            s.powder.eta = value.cast<double>();
        }
        else if (k != "threads" && k != "neighbours" && k != "duplicates" && k != "no_matrix")
            throw std::invalid_argument("unknown setting '" + k + "'");
    }
    // validateSettings returns an empty text for accepted settings; anything else is the reason
    // for refusing them.
    const std::string problem = validateSettings(method, s);
    if (!problem.empty()) throw std::invalid_argument("settings refused: " + problem);
    return s;
}

// Runs `work` on a thread of its own while this one, without the GIL, looks
// every 50 ms for a signal Python should see (Ctrl-C): then the work is asked
// to stop through `progress`, and once it has, the KeyboardInterrupt is raised.
template <class Work>
auto interruptible(SimilarityProgress& progress, Work work) -> decltype(work()) {
    using Result = decltype(work());
    // packaged_task stores the work's result, or any exception it throws, in `done`, so both reach
    // this thread through the future.
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> done = task.get_future();
    bool interrupted = false;
    {
        // The GIL is released for the whole wait and taken back only briefly for each signal
        // check, so other Python threads keep running.
        py::gil_scoped_release release;
        // The task is moved into the thread; `done` stays valid because the future was taken out
        // beforehand.
        std::thread worker(std::move(task));
        // Each 50 ms wait that times out gives one chance to notice a Ctrl-C.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // After an interrupt, no further signal checks are made; the loop only waits for the
            // work to notice the cancel flag and finish.
            if (interrupted) continue;
            py::gil_scoped_acquire acquire;
            // PyErr_CheckSignals runs pending handlers. Non-zero means one raised, such as
            // KeyboardInterrupt, and that error is left set for the throw below.
            if (PyErr_CheckSignals() != 0) {
                interrupted = true;
                progress.cancel = true;
            }
        }
        // The thread is joined before leaving this scope, so references captured by `work` outlive
        // it.
        worker.join();
    }
    // error_already_set carries the pending KeyboardInterrupt to Python. The result of the stopped
    // work is never read.
    if (interrupted) throw py::error_already_set();
    // get() rethrows any exception the work threw on its own thread.
    return done.get();
}

py::dict compare(const py::object& items, const std::string& methodName, const py::kwargs& kwargs) {
    // Method and settings are checked before any structure is read, so bad settings fail without
    // reading files.
    const SimilarityMethod method = methodNamed(methodName);
    const SimilaritySettings settings = settingsFrom(method, kwargs);
    std::vector<std::string> readProblems;
    const std::vector<LoadedStructure> structures = gather(items, readProblems);
    ComparisonRequest request;
    SimilarityOptions options;
    SimilarityProgress progress;
    options.progress = &progress;
    // These four keys were let through by settingsFrom and are read only here.
    if (kwargs.contains("threads")) options.threads = kwargs["threads"].cast<unsigned>();
    if (kwargs.contains("neighbours")) request.neighbours = kwargs["neighbours"].cast<std::size_t>();
    // duplicates=None leaves duplicate grouping off; a number T turns it on for pairs below T.
    if (kwargs.contains("duplicates") && !kwargs["duplicates"].is_none()) {
        request.duplicates = true;
        request.duplicateBelow = kwargs["duplicates"].cast<float>();
    }
    // no_matrix=True means the n x n matrix is never built or returned.
    if (kwargs.contains("no_matrix")) request.matrix = !kwargs["no_matrix"].cast<bool>();
    RunHoldings holdings;
    // The process's current resident memory goes into the estimate, so earlier work counts against
    // the limit.
    holdings.residentBytes = residentBytes();
    holdings.matrices = 2;  // the result's and the NumPy array made from it
    holdings.clustering = request.clustering;
    // resourceProblem returns an empty text when the run fits within the memory limit. A non-empty
    // text refuses the run before any work starts.
    const std::string tooLarge = resourceProblem(method, settings, structures.size(), request.matrix, options.threads,
                                                 memoryLimitBytes(), holdings);
    if (!tooLarge.empty()) throw std::invalid_argument("settings refused: " + tooLarge);

    // The lambda captures by reference. This holds because interruptible joins its thread before
    // returning.
    const SimilarityResult result =
        interruptible(progress, [&] { return runComparison(structures, method, settings, request, options); });
    py::dict out;
    std::vector<std::string> names;
    // Names follow gather order, so names[i] is row and column i of the matrix and index i in
    // neighbours and duplicates.
    for (const LoadedStructure& s : structures) names.push_back(s.fileName);
    out["names"] = names;
    // The files a folder held that could not be read, then the structures that could not be described.
    std::vector<std::string> problems = readProblems;
    // Read problems come first, followed by the comparison's own problems.
    problems.insert(problems.end(), result.problems.begin(), result.problems.end());
    out["problems"] = problems;
    const std::size_t n = structures.size();
    if (request.matrix) {
        // The result matrix is copied entry by entry into a new float32 n x n array.
        py::array_t<float> matrix({n, n});
        auto m = matrix.mutable_unchecked<2>();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) m(i, j) = result.matrix[i][j];
        out["matrix"] = matrix;
    }
    // Each structure gets a list of (index, distance) pairs, with indices into `names`.
    if (request.neighbours > 0) {
        py::list lists;
        for (const auto& list : result.neighbours) {
            py::list row;
            for (const Neighbour& nb : list) row.append(py::make_tuple(nb.index, nb.distance));
            lists.append(row);
        }
        out["neighbours"] = lists;
    }
    if (request.duplicates) {
        py::list groups;
        // Each duplicate group becomes a (members, largest distance) tuple.
        for (const DuplicateGroup& g : result.duplicates) groups.append(py::make_tuple(g.members, g.largestDistance));
        out["duplicates"] = groups;
    }
    return out;
}

py::array fingerprint(const py::object& item, const std::string& methodName, const py::kwargs& kwargs) {
    const SimilarityMethod method = methodNamed(methodName);
    // The structure is read before settings are checked, unlike in compare.
    const LoadedStructure structure = oneStructure(item, "structure");
    const SimilaritySettings settings = settingsFrom(method, kwargs);
    StructureFingerprint fp;
    {
        // The GIL is released only while the fingerprint is computed.
        py::gil_scoped_release release;
        fp = computeFingerprint(structure, method, settings);
    }
    // A fingerprint problem raises with the structure's name in front.
    if (!fp.problem.empty()) throw std::invalid_argument(structure.fileName + ": " + fp.problem);
    // Every method other than distance-angle gives a curve, returned as a 1-D float32 array.
    if (method != SimilarityMethod::DistanceAngle) return py::array_t<float>(fp.curve.size(), fp.curve.data());
    // The column count comes from the first row, so an empty field gives a 0 x 0 array.
    const std::size_t rows = fp.field.size(), columns = rows ? fp.field[0].size() : 0;
    py::array_t<float> field({rows, columns});
    auto f = field.mutable_unchecked<2>();
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) f(r, c) = fp.field[r][c];
    return field;
}

}  // namespace

// A fingerprint store, as `tessara-cli store` keeps it.
class Store {
public:
    // A store is opened from a folder. Given a method, the store is made first when the folder has
    // no store.sqlite.
    Store(const py::object& where, const py::object& methodName, const py::kwargs& kwargs) {
        const std::string path = pathText(where);
        std::string problem;
        // An existing store is never recreated, so settings passed for an existing store are not
        // used.
        if (!methodName.is_none() && !std::filesystem::exists(path + "/store.sqlite")) {
            const SimilarityMethod method = methodNamed(methodName.cast<std::string>());
            // create returns an error text, empty on success.
            problem = FingerprintStore::create(path, method, settingsFrom(method, kwargs));
            if (!problem.empty()) throw std::invalid_argument(problem);
        }
        // open returns null on failure and puts the reason in `problem`, which becomes the
        // ValueError.
        store_ = FingerprintStore::open(path, problem);
        if (!store_) throw std::invalid_argument(problem);
        // When a method is named, it must be the store's own. Opening a pdf store as powder, for
        // example, raises.
        if (!methodName.is_none() && methodInfo(store_->method()).name != methodName.cast<std::string>())
            throw std::invalid_argument(path + ": a store of " + methodInfo(store_->method()).name + ", not " +
                                        methodName.cast<std::string>());
    }

    // Structures are gathered while the GIL is held; only the store's own work runs without it.
    py::dict add(const py::object& items, unsigned threads) {
        std::vector<std::string> readProblems;
        const std::vector<LoadedStructure> structures = gather(items, readProblems);
        FingerprintStore::Added added;
        {
            py::gil_scoped_release release;
            added = store_->add(structures, threads);
        }
        // A store failure raises RuntimeError in Python, while unusable input raises ValueError.
        if (!added.problem.empty()) throw std::runtime_error(added.problem);
        py::dict out;
        out["added"] = added.added;
        // Folder read problems come first, then the lines the store reported while adding.
        readProblems.insert(readProblems.end(), added.lines.begin(), added.lines.end());
        out["problems"] = readProblems;
        return out;
    }

    py::dict query(const py::object& items, std::size_t neighbours, unsigned threads) {
        std::vector<std::string> readProblems;
        const std::vector<LoadedStructure> structures = gather(items, readProblems);
        // The query uses the store's own method and settings, so its fingerprints are comparable
        // with the stored rows.
        SimilaritySettings settings = store_->settings();
        // writeFingerPrints is cleared for the query's fingerprints.
        settings.writeFingerPrints = false;
        SimilarityOptions options;
        options.threads = threads;
        FingerprintSet set;
        std::vector<std::vector<Neighbour>> nearest;
        {
            py::gil_scoped_release release;
            // Fingerprinting and the nearest-neighbour search both run without the GIL, one after
            // the other.
            set = computeFingerprints(structures, store_->method(), settings, options);
            nearest = store_->nearest(set.rows, neighbours, threads);
        }
        const std::size_t q = structures.size();
        // Both arrays are q x neighbours, where q is the number of given structures.
        py::array_t<std::int64_t> rows({q, neighbours});
        py::array_t<float> distances({q, neighbours});
        auto r = rows.mutable_unchecked<2>();
        auto d = distances.mutable_unchecked<2>();
        py::list names;
        for (std::size_t i = 0; i < q; ++i) {
            py::list row;
            for (std::size_t k = 0; k < neighbours; ++k) {
                // When fewer than `neighbours` matches are found, the rest are filled in. With
                // neighbours=5 and three stored, columns 3 and 4 hold -1, NaN and None.
                const bool found = k < nearest[i].size();
                r(i, k) = found ? static_cast<std::int64_t>(nearest[i][k].index) : -1;
                d(i, k) = found ? nearest[i][k].distance : std::nanf("");
                // Each name is looked up by the neighbour's row index in the store's records.
                row.append(found ? py::object(py::str(store_->records()[nearest[i][k].index].name)) : py::none());
            }
            names.append(row);
        }
        py::dict out;
        out["rows"] = rows;
        out["distances"] = distances;
        out["names"] = names;
        // Read problems come first, then the fingerprinting problems.
        readProblems.insert(readProblems.end(), set.problems.begin(), set.problems.end());
        out["problems"] = readProblems;
        return out;
    }

    // Reports what the store was made with: method, settings record, versions, structure count and
    // row length.
    py::dict info() const {
        py::dict out;
        out["method"] = methodInfo(store_->method()).name;
        out["settings"] = settingsRecord(store_->method(), store_->settings());
        out["program_version"] = store_->programVersion();
        out["format_version"] = FingerprintStore::formatVersion;
        out["structures"] = store_->size();
        out["samples"] = store_->rowLength();
        return out;
    }

    // Backs Python's len().
    std::size_t size() const { return store_->size(); }

private:
    // The store is owned here. The constructor either sets it to an open store or raises, so the
    // methods use it without a null check.
    std::unique_ptr<FingerprintStore> store_;
};

// `python3 -m tessara ARGS`: `tessara-cli compare ARGS`, in this process.
int runCompare(std::vector<std::string> args) {
    // A leading "compare" is dropped, so "python3 -m tessara compare ARGS" and "python3 -m tessara
    // ARGS" run the same.
    if (!args.empty() && args.front() == "compare") args.erase(args.begin());
    // The GIL is released for the whole command, which writes straight to the C++ streams.
    py::gil_scoped_release release;
    const int status = runCompareCommand(args, std::cout, std::cerr);
    // cout is flushed before returning, so its output is out before Python writes anything of its
    // own.
    std::cout.flush();
    return status;
}

// Module setup: each binding below gives a Python name to one of the functions or classes above.
PYBIND11_MODULE(_tessara, m) {
    m.doc() = "Compares crystal structures by fingerprints of their interatomic geometry.";
    // Nothing is logged unless asked for.
    setRunLogEnabled(false);

    // Only read-only properties are bound, and none of them changes the held structure.
    py::class_<Structure>(m, "Structure",
                          "A crystal structure as read from a file or made by tessara.structure: cell, space group, "
                          "symmetry operations and the atoms of the asymmetric unit. Read-only.")
        .def_property_readonly("name", &Structure::name, "The file name (file:block for a multi-block CIF).")
        .def_property_readonly("cell", &Structure::cell, "a, b, c (Å), alpha, beta, gamma (degrees)")
        .def_property_readonly("space_group", &Structure::spaceGroup, "the space-group text as read")
        .def_property_readonly("number", &Structure::number, "International Tables number, or None")
        .def_property_readonly("operations", &Structure::operations, "the symmetry operations as x,y,z texts")
        .def_property_readonly("atoms", &Structure::atoms,
                               "the asymmetric unit: dicts of label, element, xyz (fractional), occupancy, multiplicity")
        .def_property_readonly("cell_atoms", &Structure::cellAtoms, "every atom of the unit cell once")
        .def_property_readonly("formula", &Structure::formula, "(formula, Z) of the cell's content")
        .def("__repr__", &Structure::repr);

    // tessara.read maps to readFile, with warnings for folder entries and a Structure or a list as
    // the result.
    m.def("read", &readFile, py::arg("path"),
          "read(path) -> Structure or list of Structure\n\n"
          "path: a str or os.PathLike naming a .cif, .res/.ins or FOX .xml file (also gzipped), or a folder.\n"
          "Returns the structure of a file, or a list for a multi-block CIF or a folder. A folder's entries that "
          "cannot be read are skipped with a UserWarning each. Raises ValueError with the reason when nothing "
          "can be read.");
    // tessara.structure maps to fromArrays. name and occupancies are optional and default to
    // "structure" and None.
    m.def("structure", &fromArrays, py::arg("cell"), py::arg("fractional"), py::arg("elements"),
          py::arg("name") = "structure", py::arg("occupancies") = py::none(),
          "structure(cell, fractional, elements, name='structure', occupancies=None) -> Structure\n\n"
          "A P 1 structure from plain arrays.\n"
          "cell: six numbers (a, b, c in Å, alpha, beta, gamma in degrees) or a 3 x 3 array of cell vectors (rows).\n"
          "fractional: N x 3 fractional coordinates.\n"
          "elements: N element symbols or atomic numbers.\n"
          "occupancies: N numbers in (0, 1], or None for full sites.\n"
          "Raises ValueError for numbers that are not finite, unknown elements or mismatched lengths.");
    // Settings arrive as keyword arguments and are checked by settingsFrom or read by compare.
    m.def("compare", &compare, py::arg("structures"), py::arg("method") = "pdf-modified",
          "compare(structures, method='pdf-modified', **settings) -> dict\n\n"
          "structures: a path (str or os.PathLike, a file or a folder), or a list of paths, tessara.Structure "
          "objects, ASE Atoms, pymatgen Structure/IStructure objects and (cell, fractional, elements) tuples.\n"
          "method: pdf-modified, pdf, distance-angle, histogram, cumulative or powder.\n"
          "settings: from_, to, step, peak_width, hydrogens, weights, optimize, the powder pattern's wavelength, "
          "two_theta_min, two_theta_max, two_theta_step, fwhm, b, triangle, zero_shift, alpha2, monochromator, "
          "pseudo_voigt; threads; neighbours (K nearest per structure); duplicates (T, groups below T); "
          "no_matrix (True: never hold the n x n matrix).\n"
          "Returns a dict with names, matrix (numpy float32, n x n), problems (a line for each folder entry that "
          "could not be read and each structure that could not be described), and neighbours / duplicates when "
          "asked for. The GIL is released while it runs; Ctrl-C stops it (KeyboardInterrupt). Raises ValueError "
          "for refused settings and input that cannot be used.");
    // Accepts the same settings as compare, but ignores the four run-only keys.
    m.def("fingerprint", &fingerprint, py::arg("structure"), py::arg("method") = "pdf-modified",
          "fingerprint(structure, method='pdf-modified', **settings) -> numpy.ndarray\n\n"
          "structure: one structure in any form compare takes. Settings as for compare.\n"
          "Returns the fingerprint sampled from 0 to the cut-off: 1-D, or 2-D (perimeter x mean angle) for "
          "distance-angle.");
    // The defaults here are the tolerances used whenever the caller gives none.
    m.def("match", &match, py::arg("a"), py::arg("b"), py::arg("ltol") = 0.2, py::arg("stol") = 0.3,
          py::arg("angle_tol") = 5.0, py::arg("scale") = true, py::arg("hydrogens") = false,
          "match(a, b, ltol=0.2, stol=0.3, angle_tol=5.0, scale=True, hydrogens=False) -> dict\n\n"
          "Whether two structures (in any form compare takes, one each) are the same crystal, as "
          "`tessara-cli match`.\n"
          "ltol: cell lengths may differ by a factor 1 + ltol. stol: largest displacement over (V/N)^(1/3). "
          "angle_tol: degrees. scale: compare at one volume per atom. hydrogens: keep hydrogen atoms.\n"
          "Returns a dict with same, verdict, reason, rms and largest (Å and normalised), supercell, "
          "transformation, origin_shift and the atom mapping.");
    // threads defaults to 0 for both add and query and is passed on to the store as given.
    py::class_<Store>(m, "Store",
                      "A fingerprint store of one method and its settings, kept in a folder (as `tessara-cli store`).")
        .def(py::init<const py::object&, const py::object&, const py::kwargs&>(), py::arg("path"),
             py::arg("method") = py::none(),
             "Store(path, method=None, **settings)\n\n"
             "path: the store's folder (str or os.PathLike). method and settings (as for compare): make the store first when there is "
             "none. Raises ValueError with the reason for a store that cannot be used.")
        .def("add", &Store::add, py::arg("structures"), py::arg("threads") = 0,
             "add(structures, threads=0) -> dict\n\n"
             "structures: anything compare takes. Adds them, skipping those stored already. Returns a dict with "
             "added (a count) and problems (lines).")
        .def("query", &Store::query, py::arg("structures"), py::arg("neighbours") = 5, py::arg("threads") = 0,
             "query(structures, neighbours=5, threads=0) -> dict\n\n"
             "The nearest stored structures of each given one: a dict with rows (int64, -1 where fewer are "
             "stored), distances (float32, NaN there), names and problems.")
        .def("info", &Store::info, "info() -> dict: the store's method, settings line, versions, structure and sample counts.")
        .def("__len__", &Store::size, "The number of structures stored.");
    // The leading underscore keeps _main out of the public names; it backs the package's
    // command-line entry.
    m.def("_main", &runCompare, py::arg("args"), "The command line's compare, for python3 -m tessara.");
    // The version text comes from TESSARA_VERSION.
    m.attr("__version__") = TESSARA_VERSION;
}
