// The Python module: a thin binding of the core. Structures are read from
// files or built from arrays, compared with any of the six methods, and the
// matrix comes back as a numpy array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
    LoadedStructure loaded;

    std::string name() const { return loaded.fileName; }
    py::tuple cell() const {
        return py::make_tuple(loaded.a(), loaded.b(), loaded.c(), loaded.alpha(), loaded.beta(), loaded.gamma());
    }
    std::string spaceGroup() const { return loaded.spaceGroupName(); }
    py::object number() const {
        const int n = loaded.spaceGroupNumber();
        return n ? py::object(py::int_(n)) : py::object(py::none());
    }
    std::vector<std::string> operations() const {
        std::vector<std::string> texts;
        for (const SymmetryOperation& op : loaded.symmetryOperations()) texts.push_back(formatOperation(op));
        return texts;
    }
    py::list atoms() {
        LoadedStructure copy = loaded;
        const std::vector<AtomSite> expanded = copy.getAsymmetricAtoms();
        py::list out;
        for (std::size_t i = 0; i < loaded.originalAtoms().size(); ++i) {
            const AtomSite& a = loaded.originalAtoms()[i];
            py::dict d;
            d["label"] = a.label();
            d["element"] = elementSymbolOf(a);
            d["xyz"] = py::make_tuple(a.x(), a.y(), a.z());
            d["occupancy"] = a.occupancy();
            d["multiplicity"] = i < expanded.size() ? expanded[i].multiplicity() : 0;
            out.append(d);
        }
        return out;
    }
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
    py::tuple formula() {
        const CellFormula f = cellFormula(loaded.getCellAtoms());
        return py::make_tuple(f.formula, f.z);
    }
    std::string repr() const {
        return "<tessara.Structure " + loaded.fileName + ", " + std::to_string(loaded.originalAtoms().size()) +
               " atoms, space group '" + loaded.spaceGroupName() + "'>";
    }
};

// Every structure of a path (a file's blocks, a folder's files); a file that
// gives none raises with its reason.
std::vector<Structure> readPath(const std::string& path) {
    std::vector<std::string> problems;
    const std::vector<std::string> files = structureFilesIn({path}, problems);
    if (!problems.empty()) throw std::invalid_argument(problems.front());
    std::vector<Structure> structures;
    for (const std::string& file : files)
        for (LoadedFile& loaded : loadStructureFiles(file)) {
            if (!loadSucceeded(loaded.report)) {
                const std::string line = loadProblemLine(loaded.report);
                throw std::invalid_argument(line.empty() ? file + ": cannot be read" : line);
            }
            structures.push_back(Structure{std::move(loaded.structure)});
        }
    return structures;
}

py::object readFile(const std::string& path) {
    std::vector<Structure> structures = readPath(path);
    if (structures.size() == 1) return py::cast(std::move(structures.front()));
    return py::cast(std::move(structures));
}

// A structure from plain arrays, in P 1 unless operations are given: what a
// pymatgen or ASE user has (lattice parameters, fractional coordinates, symbols).
Structure fromArrays(const std::vector<double>& cell, const std::vector<std::vector<double>>& fractional,
                     const std::vector<std::string>& elements, const std::string& name,
                     const std::vector<double>& occupancies) {
    if (cell.size() != 6) throw std::invalid_argument("cell takes six numbers: a, b, c, alpha, beta, gamma");
    if (fractional.size() != elements.size())
        throw std::invalid_argument("as many elements as fractional positions are needed");
    if (!occupancies.empty() && occupancies.size() != elements.size())
        throw std::invalid_argument("as many occupancies as atoms are needed");
    Structure s;
    s.loaded.fileName = s.loaded.filePath = name;
    s.loaded.setCell(float(cell[0]), float(cell[1]), float(cell[2]), float(cell[3]), float(cell[4]), float(cell[5]));
    s.loaded.setSpaceGroup("P 1");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (fractional[i].size() != 3) throw std::invalid_argument("each fractional position takes three numbers");
        if (findElementRow(elements[i]) == 0) throw std::invalid_argument("unknown element symbol '" + elements[i] + "'");
        AtomSite atom(float(fractional[i][0]), float(fractional[i][1]), float(fractional[i][2]),
                      elements[i] + std::to_string(i + 1), elements[i]);
        if (!occupancies.empty()) atom.setOccupancy(float(occupancies[i]));
        s.loaded.addAtom(atom);
    }
    return s;
}

// Paths, Structure objects, or (cell, fractional, elements) tuples, in order.
std::vector<LoadedStructure> gather(const py::iterable& items) {
    std::vector<LoadedStructure> structures;
    for (const py::handle& item : items) {
        if (py::isinstance<py::str>(item) || py::hasattr(item, "__fspath__")) {
            const std::string path = py::str(py::module_::import("os").attr("fspath")(item));
            for (Structure& s : readPath(path)) structures.push_back(std::move(s.loaded));
        } else if (py::isinstance<Structure>(item)) {
            structures.push_back(item.cast<Structure&>().loaded);
        } else if (py::isinstance<py::tuple>(item) && py::len(item) >= 3) {
            const py::tuple t = item.cast<py::tuple>();
            structures.push_back(fromArrays(t[0].cast<std::vector<double>>(), t[1].cast<std::vector<std::vector<double>>>(),
                                            t[2].cast<std::vector<std::string>>(),
                                            "structure " + std::to_string(structures.size()), {})
                                     .loaded);
        } else {
            throw std::invalid_argument("compare takes paths, tessara.Structure objects or (cell, fractional, elements)");
        }
    }
    for (std::size_t i = 0; i < structures.size(); ++i) structures[i].setId(static_cast<int>(i));
    return structures;
}

// One structure from a path, a Structure or a (cell, fractional, elements) tuple.
LoadedStructure oneStructure(const py::handle& item, const char* side) {
    py::list items;
    items.append(item);
    std::vector<LoadedStructure> structures = gather(items);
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
    if (!(ltol > 0) || !(stol > 0) || !(angleTol > 0)) throw std::invalid_argument("tolerances must be positive");
    LoadedStructure first = oneStructure(a, "a"), second = oneStructure(b, "b");
    MatchResult r;
    {
        py::gil_scoped_release release;
        r = matchStructures(first, second, options);
    }
    if (!r.problem.empty()) throw std::invalid_argument("cannot match: " + r.problem);
    py::dict d;
    d["same"] = r.same;
    d["verdict"] = r.same ? "same" : "different";
    d["reason"] = r.reason.empty() ? py::object(py::none()) : py::object(py::str(r.reason));
    d["primitive_atoms"] = py::make_tuple(r.primitiveAtomsA, r.primitiveAtomsB);
    if (r.mapping.empty()) return d;
    d["rms"] = r.rms;
    d["largest"] = r.largest;
    d["rms_normalised"] = r.rmsNormalised;
    d["largest_normalised"] = r.largestNormalised;
    d["length_scale"] = r.lengthScale;
    d["supercell"] = r.supercell;
    d["transformed"] = r.smallerIsA ? "a" : "b";
    py::list rows;
    for (const auto& row : r.transformation) rows.append(py::make_tuple(row[0], row[1], row[2]));
    d["transformation"] = rows;
    d["origin_shift"] = py::make_tuple(r.shift[0], r.shift[1], r.shift[2]);
    py::list mapping;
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

SimilarityMethod methodNamed(const std::string& name) {
    SimilarityMethod method;
    if (!methodFromName(name, method))
        throw std::invalid_argument(
            "method takes one of pdf-modified, pdf, distance-angle, histogram, cumulative, powder");
    return method;
}

// The method's defaults with what the caller gave.
SimilaritySettings settingsFrom(SimilarityMethod method, const py::kwargs& kwargs) {
    SimilaritySettings s = methodInfo(method).defaults;
    for (const auto& [key, value] : kwargs) {
        const std::string k = py::str(key);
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
            s.powder.shape = PeakShape::PseudoVoigt;
            s.powder.eta = value.cast<double>();
        }
        else if (k != "threads" && k != "neighbours" && k != "duplicates" && k != "no_matrix")
            throw std::invalid_argument("unknown setting '" + k + "'");
    }
    const std::string problem = validateSettings(method, s);
    if (!problem.empty()) throw std::invalid_argument("settings refused: " + problem);
    return s;
}

py::dict compare(const py::iterable& items, const std::string& methodName, const py::kwargs& kwargs) {
    const SimilarityMethod method = methodNamed(methodName);
    const SimilaritySettings settings = settingsFrom(method, kwargs);
    const std::vector<LoadedStructure> structures = gather(items);
    ComparisonRequest request;
    SimilarityOptions options;
    if (kwargs.contains("threads")) options.threads = kwargs["threads"].cast<unsigned>();
    if (kwargs.contains("neighbours")) request.neighbours = kwargs["neighbours"].cast<std::size_t>();
    if (kwargs.contains("duplicates") && !kwargs["duplicates"].is_none()) {
        request.duplicates = true;
        request.duplicateBelow = kwargs["duplicates"].cast<float>();
    }
    if (kwargs.contains("no_matrix")) request.matrix = !kwargs["no_matrix"].cast<bool>();
    RunHoldings holdings;
    holdings.residentBytes = residentBytes();
    holdings.matrices = 2;  // the result's and the NumPy array made from it
    holdings.clustering = request.clustering;
    const std::string tooLarge = resourceProblem(method, settings, structures.size(), request.matrix, options.threads,
                                                 memoryLimitBytes(), holdings);
    if (!tooLarge.empty()) throw std::invalid_argument("settings refused: " + tooLarge);

    SimilarityResult result;
    {
        py::gil_scoped_release release;
        result = runComparison(structures, method, settings, request, options);
    }
    py::dict out;
    std::vector<std::string> names;
    for (const LoadedStructure& s : structures) names.push_back(s.fileName);
    out["names"] = names;
    out["problems"] = result.problems;
    const std::size_t n = structures.size();
    if (request.matrix) {
        py::array_t<float> matrix({n, n});
        auto m = matrix.mutable_unchecked<2>();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) m(i, j) = result.matrix[i][j];
        out["matrix"] = matrix;
    }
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
        for (const DuplicateGroup& g : result.duplicates) groups.append(py::make_tuple(g.members, g.largestDistance));
        out["duplicates"] = groups;
    }
    return out;
}

py::array fingerprint(const Structure& structure, const std::string& methodName, const py::kwargs& kwargs) {
    const SimilarityMethod method = methodNamed(methodName);
    const StructureFingerprint fp = computeFingerprint(structure.loaded, method, settingsFrom(method, kwargs));
    if (!fp.problem.empty()) throw std::invalid_argument(structure.loaded.fileName + ": " + fp.problem);
    if (method != SimilarityMethod::DistanceAngle) return py::array_t<float>(fp.curve.size(), fp.curve.data());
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
    Store(const std::string& path, const py::object& methodName, const py::kwargs& kwargs) {
        std::string problem;
        if (!methodName.is_none() && !std::filesystem::exists(path + "/store.sqlite")) {
            const SimilarityMethod method = methodNamed(methodName.cast<std::string>());
            problem = FingerprintStore::create(path, method, settingsFrom(method, kwargs));
            if (!problem.empty()) throw std::invalid_argument(problem);
        }
        store_ = FingerprintStore::open(path, problem);
        if (!store_) throw std::invalid_argument(problem);
        if (!methodName.is_none() && methodInfo(store_->method()).name != methodName.cast<std::string>())
            throw std::invalid_argument(path + ": a store of " + methodInfo(store_->method()).name + ", not " +
                                        methodName.cast<std::string>());
    }

    py::dict add(const py::iterable& items, unsigned threads) {
        const std::vector<LoadedStructure> structures = gather(items);
        FingerprintStore::Added added;
        {
            py::gil_scoped_release release;
            added = store_->add(structures, threads);
        }
        if (!added.problem.empty()) throw std::runtime_error(added.problem);
        py::dict out;
        out["added"] = added.added;
        out["problems"] = added.lines;
        return out;
    }

    py::dict query(const py::iterable& items, std::size_t neighbours, unsigned threads) {
        const std::vector<LoadedStructure> structures = gather(items);
        SimilaritySettings settings = store_->settings();
        settings.writeFingerPrints = false;
        SimilarityOptions options;
        options.threads = threads;
        FingerprintSet set;
        std::vector<std::vector<Neighbour>> nearest;
        {
            py::gil_scoped_release release;
            set = computeFingerprints(structures, store_->method(), settings, options);
            nearest = store_->nearest(set.rows, neighbours, threads);
        }
        const std::size_t q = structures.size();
        py::array_t<std::int64_t> rows({q, neighbours});
        py::array_t<float> distances({q, neighbours});
        auto r = rows.mutable_unchecked<2>();
        auto d = distances.mutable_unchecked<2>();
        py::list names;
        for (std::size_t i = 0; i < q; ++i) {
            py::list row;
            for (std::size_t k = 0; k < neighbours; ++k) {
                const bool found = k < nearest[i].size();
                r(i, k) = found ? static_cast<std::int64_t>(nearest[i][k].index) : -1;
                d(i, k) = found ? nearest[i][k].distance : std::nanf("");
                row.append(found ? py::object(py::str(store_->records()[nearest[i][k].index].name)) : py::none());
            }
            names.append(row);
        }
        py::dict out;
        out["rows"] = rows;
        out["distances"] = distances;
        out["names"] = names;
        out["problems"] = set.problems;
        return out;
    }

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

    std::size_t size() const { return store_->size(); }

private:
    std::unique_ptr<FingerprintStore> store_;
};

PYBIND11_MODULE(tessara, m) {
    m.doc() = "Compares crystal structures by fingerprints of their interatomic geometry.";
    // Nothing is logged unless asked for.
    setRunLogEnabled(false);

    py::class_<Structure>(m, "Structure")
        .def_property_readonly("name", &Structure::name)
        .def_property_readonly("cell", &Structure::cell, "a, b, c (Å), alpha, beta, gamma (degrees)")
        .def_property_readonly("space_group", &Structure::spaceGroup, "the space-group text as read")
        .def_property_readonly("number", &Structure::number, "International Tables number, or None")
        .def_property_readonly("operations", &Structure::operations, "the symmetry operations as x,y,z texts")
        .def_property_readonly("atoms", &Structure::atoms, "the asymmetric unit with occupancies and multiplicities")
        .def_property_readonly("cell_atoms", &Structure::cellAtoms, "every atom of the unit cell once")
        .def_property_readonly("formula", &Structure::formula, "(formula, Z) of the cell's content")
        .def("__repr__", &Structure::repr);

    m.def("read", &readFile, py::arg("path"),
          "The structure of a .cif, .res/.ins or FOX .xml file (also gzipped), or a list of them for a "
          "multi-block CIF or a folder. Raises ValueError with the reason when nothing can be read.");
    m.def("structure", &fromArrays, py::arg("cell"), py::arg("fractional"), py::arg("elements"),
          py::arg("name") = "structure", py::arg("occupancies") = std::vector<double>{},
          "A P 1 structure from lattice parameters, fractional coordinates and element symbols.");
    m.def("compare", &compare, py::arg("structures"), py::arg("method") = "pdf-modified",
          "Compares paths, Structure objects or (cell, fractional, elements) tuples. Settings: from_, to, step, "
          "peak_width, hydrogens, weights, optimize, threads, neighbours (K), duplicates (T), no_matrix. Returns a "
          "dict with names, matrix (numpy float32), problems, and neighbours / duplicates when asked for.");
    m.def("fingerprint", &fingerprint, py::arg("structure"), py::arg("method") = "pdf-modified",
          "One structure's fingerprint, sampled from 0 to the cut-off: a 1-D array, or 2-D (perimeter x mean angle) for distance-angle.");
    m.def("match", &match, py::arg("a"), py::arg("b"), py::arg("ltol") = 0.2, py::arg("stol") = 0.3,
          py::arg("angle_tol") = 5.0, py::arg("scale") = true, py::arg("hydrogens") = false,
          "Whether two structures (paths, Structure objects or (cell, fractional, elements) tuples) are the same "
          "crystal, as `tessara-cli match`: a dict with same, verdict, reason, rms and largest (angstrom and "
          "normalised), supercell, transformation, origin_shift and the atom mapping.");
    py::class_<Store>(m, "Store",
                      "A fingerprint store of one method and its settings, kept in a folder (as `tessara-cli store`).")
        .def(py::init<const std::string&, const py::object&, const py::kwargs&>(), py::arg("path"),
             py::arg("method") = py::none(),
             "Opens the store at `path`; with `method` (and settings as for compare) makes it first when there is "
             "none. Raises ValueError with the reason for a store that cannot be used.")
        .def("add", &Store::add, py::arg("structures"), py::arg("threads") = 0,
             "Adds paths, Structure objects or (cell, fractional, elements) tuples, skipping those stored already. "
             "Returns a dict with added (a count) and problems (lines).")
        .def("query", &Store::query, py::arg("structures"), py::arg("neighbours") = 5, py::arg("threads") = 0,
             "The nearest stored structures of each given one: a dict with rows (int64, -1 where fewer are stored), "
             "distances (float32, NaN there), names and problems.")
        .def("info", &Store::info, "The store's method, settings line, versions, structure and sample counts.")
        .def("__len__", &Store::size);
    m.attr("__version__") = TESSARA_VERSION;
}
