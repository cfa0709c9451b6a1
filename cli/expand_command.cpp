/*
 * Runs the `expand` subcommand: it takes one file path and an optional --json flag, loads the
 * structure, and reports load problems on `err` before writing to `out`. Both output forms follow
 * the same order: cell, space-group resolution, symmetry operation count, the asymmetric unit, the
 * unit-cell atoms, then formula and Z. The asymmetric unit is the atom list as read, with
 * multiplicities copied from the expanded asymmetric atoms by index. The formula is always derived
 * from the cell atoms, not from the asymmetric unit.
 */
#include "cli/expand_command.h"

#include "cli/terminal_progress.h"
#include "model/work_progress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/json_text.h"
#include "io/directory_scan.h"
#include "model/cell_formula.h"
#include "symmetry/space_group_setting.h"

namespace {

// Printed to `out` for --help and to `err` after an argument error.
const char* const usage =
    "Usage: tessara-cli expand FILE [--json]\n"
    "\n"
    "Reads one structure file (.cif or FOX .xml, extension in any case) and prints\n"
    "its cell, the space-group text and the setting it resolved to, the asymmetric\n"
    "unit as read (with each atom's occupancy and multiplicity, its number of\n"
    "distinct images in the cell) and every atom of the unit cell once, in\n"
    "fractional coordinates, with the cell's formula and Z.\n"
    "\n"
    "Options:\n"
    "  --json   print one JSON object: file, cell, space_group, number, extension,\n"
    "           operations, operations_from_file, atoms, cell_atoms, formula and z\n"
    "\n"
    "Problems found while reading are reported on stderr. Exit status 1 when the\n"
    "file cannot be read or holds no atoms.\n";

// Only asymmetric-unit atoms get the multiplicity key; the unit-cell list is written without it.
void printAtomJson(const AtomSite& atom, bool withMultiplicity, std::ostream& out) {
    out << "{\"label\": " << jsonString(atom.label()) << ", \"type\": " << jsonString(atom.typeSymbol())
        << ", \"element_number\": " << atom.elementNumber() << ", \"x\": " << jsonNumber(atom.x())
        << ", \"y\": " << jsonNumber(atom.y()) << ", \"z\": " << jsonNumber(atom.z())
        << ", \"occupancy\": " << jsonNumber(atom.occupancy());
    if (withMultiplicity) out << ", \"multiplicity\": " << atom.multiplicity();
    out << "}";
}

void printAtomsJson(const std::vector<AtomSite>& atoms, bool withMultiplicity, std::ostream& out) {
    out << "[";
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // Passes the position and total so that lists of tens of thousands of atoms can report
        // progress while they are written.
        reportWorkEvery(1 << 14, "writing atoms", i, atoms.size());
        // The separator goes before every element except the first, so the array never has a
        // trailing comma.
        out << (i ? ", " : "");
        printAtomJson(atoms[i], withMultiplicity, out);
    }
    out << "]";
}

// The asymmetric unit as read, each atom with the multiplicity the expansion found.
std::vector<AtomSite> asymmetricUnit(LoadedStructure& s) {
    // Atoms are paired by index. If the lists differ in length, the extra atoms keep the
    // multiplicity they were read with: with 5 atoms read and 4 expanded, atom 4 is unchanged.
    std::vector<AtomSite> atoms = s.originalAtoms();
    const std::vector<AtomSite> expanded = s.getAsymmetricAtoms();
    for (std::size_t i = 0; i < atoms.size() && i < expanded.size(); ++i)
        atoms[i].setMultiplicity(expanded[i].multiplicity());
    return atoms;
}

void printJson(const std::string& path, LoadedStructure& s, std::ostream& out) {
    const SpaceGroupSetting* setting = s.spaceGroupSetting();
    out << "{\"file\": " << jsonString(path) << ", \"cell\": [" << jsonNumber(s.a()) << ", " << jsonNumber(s.b())
        << ", " << jsonNumber(s.c()) << ", " << jsonNumber(s.alpha()) << ", " << jsonNumber(s.beta()) << ", "
        << jsonNumber(s.gamma()) << "], \"space_group\": " << jsonString(s.spaceGroupName())
        << ", \"number\": " << (s.spaceGroupNumber() ? std::to_string(s.spaceGroupNumber()) : "null")
        << ", \"extension\": " << (setting ? jsonString(setting->extension) : "null")
        << ", \"operations\": " << s.symmetryOperations().size()
        << ", \"operations_from_file\": " << (s.operationsFromFile() ? "true" : "false") << ", \"atoms\": ";
    printAtomsJson(asymmetricUnit(s), true, out);
    out << ", \"cell_atoms\": ";
    printAtomsJson(s.getCellAtoms(), false, out);
    // Computed from the unit-cell atoms, so Z reflects the atoms of the whole cell.
    const CellFormula formula = cellFormula(s.getCellAtoms());
    out << ", \"formula\": " << jsonString(formula.formula) << ", \"z\": " << formula.z << "}\n";
}

void printAtomsText(const std::vector<AtomSite>& atoms, bool withMultiplicity, std::ostream& out) {
    // Each column as wide as its widest entry, two spaces apart: large
    // coordinates and long labels never run into their neighbours.
    std::vector<std::vector<std::string>> rows;
    for (const AtomSite& atom : atoms) {
        char x[48], y[48], z[48], o[48];
        std::snprintf(x, sizeof x, "%.5f", double(atom.x()));
        std::snprintf(y, sizeof y, "%.5f", double(atom.y()));
        std::snprintf(z, sizeof z, "%.5f", double(atom.z()));
        std::snprintf(o, sizeof o, "%.3f", double(atom.occupancy()));
        rows.push_back({atom.label(), atom.typeSymbol(), x, y, z, o});
        if (withMultiplicity) rows.back().push_back(std::to_string(atom.multiplicity()));
    }
    // Minimum widths for label, type, x, y, z, occupancy and multiplicity. A coordinate such as
    // "-12.34567" has 9 characters and widens its column from 8 to 9.
    const std::size_t minimum[7] = {6, 2, 8, 8, 8, 5, 4};
    // There are six columns without multiplicity, so the seventh minimum is then unused.
    std::vector<std::size_t> width(withMultiplicity ? 7 : 6);
    for (std::size_t c = 0; c < width.size(); ++c) {
        width[c] = minimum[c];
        for (const auto& row : rows) width[c] = std::max(width[c], row[c].size());
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        reportWorkEvery(1 << 14, "writing atoms", r, rows.size());
        const auto& row = rows[r];
        out << "  ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The width loop made every width at least as large as its entries, so this
            // subtraction cannot wrap.
            const std::string pad(width[c] - row[c].size(), ' ');
            // Names to the left, numbers to the right.
            out << (c > 0 ? "  " : "") << (c < 2 ? row[c] + pad : pad + row[c]);
        }
        out << "\n";
    }
}

void printText(const std::string& path, LoadedStructure& s, std::ostream& out) {
    const SpaceGroupSetting* setting = s.spaceGroupSetting();
    out << "File:        " << path << "\n"
        << "Cell:        " << s.a() << " " << s.b() << " " << s.c() << "  " << s.alpha() << " " << s.beta() << " "
        << s.gamma() << "\n"
        << "Space group: \"" << s.spaceGroupName() << "\"";
    if (setting) {
        out << " -> number " << setting->number;
        if (!setting->extension.empty()) out << ", setting " << setting->extension;
        // The bool from `hallSymbol[0] == ' '` becomes the start offset: a leading space gives
        // substr(1), which drops it, and otherwise substr(0) keeps the whole symbol.
        out << ", Hall symbol " << std::string(setting->hallSymbol.substr(setting->hallSymbol[0] == ' '));
    } else if (s.spaceGroupNumber()) {
        out << " -> number " << s.spaceGroupNumber() << " in a centred cell, from the file's operators";
    } else {
        out << " (not recognised)";
    }
    out << "\nOperations:  " << s.symmetryOperations().size()
        << (s.operationsFromFile() ? " (the file's own symmetry operators)" : "") << "\n";
    out << "Asymmetric unit (" << s.originalAtoms().size() << " atoms; x y z, occupancy, multiplicity):\n";
    printAtomsText(asymmetricUnit(s), true, out);
    const std::vector<AtomSite>& cell = s.getCellAtoms();
    out << "Unit cell (" << cell.size() << " atoms; x y z, occupancy):\n";
    printAtomsText(cell, false, out);
    const CellFormula formula = cellFormula(cell);
    // The formula line is omitted when Z is not positive; the JSON form writes it regardless.
    if (formula.z > 0) out << "Formula:     " << formula.formula << ", Z = " << formula.z << "\n";
}

}  // namespace

int runExpandCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool json = false;
    std::vector<std::string> files;
    // --help wins wherever it appears. Every other argument except --json, including unknown
    // options, is counted as a file.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << usage;
            return 0;
        }
        if (arg == "--json") json = true;
        else files.push_back(arg);
    }
    // Exit status 2 marks a usage error, distinct from 1 for a file that cannot be used.
    if (files.size() != 1) {
        err << "expand takes exactly one FILE\n\n" << usage;
        return 2;
    }
    const std::string& path = files.front();
    const TerminalProgress progress(err);  // reading, expanding and writing 10^5 atoms take seconds
    LoadedFile file = loadStructureFile(path);
    const std::string problem = loadProblemLine(file.report);
    // Failing to open the file and finding zero atoms are both fatal. The loader's own problem
    // line is preferred over the generic message.
    if (!file.report.opened || file.report.atomCount == 0) {
        err << (problem.empty() ? path + ": cannot be read" : problem) << "\n";
        return 1;
    }
    // Here the problem is not fatal: it is reported and the output still follows.
    if (!problem.empty()) err << problem << "\n";
    // Only JSON output needs this warning, because the text form writes the path bytes as they
    // are.
    if (json && !isUtf8(path))
        err << showBytes(path) << ": the name is not UTF-8: its undecodable bytes are U+FFFD in the JSON\n";
    if (json) printJson(path, file.structure, out);
    else printText(path, file.structure, out);
    return 0;
}
