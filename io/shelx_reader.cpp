// SHELX .res and .ins files, as structure-solution and structure-prediction
// codes (AIRSS among them) write them: TITL, CELL, LATT, SYMM, SFAC, FVAR and
// atom lines up to END; every other instruction is passed over.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <istream>
#include <map>
#include <memory>
#include <sstream>

#include "model/cell_check.h"
#include "io/element_symbol.h"
#include "io/input_file.h"
#include "io/occupancy.h"
#include "io/parse_float.h"
#include "io/read_budget.h"
#include "io/run_log.h"
#include "io/structure_reader.h"
#include "symmetry/operation_parser.h"

namespace {

// Uppercases a copy byte by byte; the cast to unsigned char keeps toupper defined for bytes above
// 127.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Returns "" for text made only of blanks and tabs. Otherwise it cuts both ends, so "  x,y,z  "
// gives "x,y,z".
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True only when strtod consumes the whole text: "0.25" passes, while "0.25a" and "" fail. Other
// forms strtod accepts, such as "1e-3" or "inf", pass too.
bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

// The instructions that are not atoms (the first four letters count). One
// that is missing here still reads as no atom: an atom line needs a number
// after its label and three coordinates.
bool isInstruction(const std::string& word) {
    static const char* const names[] = {
        "TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "DISP", "UNIT", "LAUE", "REM",  "MORE", "TIME", "END",
        "HKLF", "OMIT", "SHEL", "BASF", "TWIN", "EXTI", "SWAT", "HOPE", "MERG", "RESI", "MOVE", "ANIS",
        "AFIX", "HFIX", "FRAG", "FEND", "EXYZ", "EADP", "EQIV", "CONN", "PART", "BIND", "FREE", "DFIX", "DANG",
        "BUMP", "SAME", "SADI", "CHIV", "FLAT", "DELU", "SIMU", "DEFS", "ISOR", "NCSY", "SUMP", "L.S.", "CGLS",
        "BLOC", "DAMP", "STIR", "WGHT", "FVAR", "BOND", "CONF", "MPLA", "RTAB", "HTAB", "LIST", "ACTA", "SIZE",
        "TEMP", "WPDB", "FMAP", "GRID", "PLAN", "MOLE", "ABIN", "ANSC", "ANSR", "NEUT", "PRIG", "XNPD", "RIGU",
        "SHLX", "BEDE", "LONE", "TITLE"};
    // Only the first four letters, uppercased, are compared, so "cell" and "CELLS" both match
    // CELL.
    const std::string w = upper(word.substr(0, 4));
    for (const char* name : names)
        if (w == name) return true;
    return false;
}

// A SHELX parameter: beyond ±5 it codes 10·m + p, m = 1 a fixed value p,
// m > 1 p times free variable m, m < -1 p times (free variable −m, less one).
double decoded(double value, const std::vector<double>& freeVariables) {
    // Values within ±5 come back unchanged, and so do NaN and infinities, since they fail one of
    // the two tests.
    if (!(std::fabs(value) > 5) || !(std::fabs(value) < 1e6)) return value;
    // With FVAR 1.0 0.6: 10.25 gives tens 1, so the fixed value 0.25. 21.5 gives 1.5 times 0.6,
    // which is 0.9. −21.0 gives tens −2 and p −1, so −1 times (0.6 − 1), which is 0.4. Rounding
    // keeps p within ±5, and a variable that FVAR does not list counts as 1.
    const long tens = static_cast<long>(std::lround(value / 10));
    const double p = value - 10.0 * double(tens);
    if (tens == 1 || tens == -1) return p;
    const auto index = static_cast<std::size_t>(std::labs(tens)) - 1;  // FVAR's first value is free variable 1
    const double fv = index < freeVariables.size() ? freeVariables[index] : 1.0;
    return tens > 1 ? p * fv : p * (fv - 1);
}

// LATT n: the centring translations (in twelfths) and whether the inversion
// is added (n > 0).
std::vector<std::array<int, 3>> centring(int latt) {
    // Twelfths keep halves and thirds exact. |n| = 2 adds (1/2, 1/2, 1/2), and |n| = 3 adds (2/3,
    // 1/3, 1/3) and (1/3, 2/3, 2/3). |n| = 1 gives only the zero translation.
    switch (std::abs(latt)) {
        case 2: return {{0, 0, 0}, {6, 6, 6}};
        case 3: return {{0, 0, 0}, {8, 4, 4}, {4, 8, 8}};
        case 4: return {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}};
        case 5: return {{0, 0, 0}, {0, 6, 6}};
        case 6: return {{0, 0, 0}, {6, 0, 6}};
        case 7: return {{0, 0, 0}, {6, 6, 0}};
        default: return {{0, 0, 0}};
    }
}

// Reads the instructions in one pass into its fields, and build then makes the structure from
// them. Atom lines use the SFAC names and free variables read so far, so those lines must come
// before the atoms.
class ShelxParser {
public:
    ShelxParser(std::istream& in, ReadNotes& notes) : in_(in), notes_(notes) {}

    CrystalStructure parse() {
        std::string line;
        bool tooLong = false;
        while (nextInstruction(line, tooLong)) {
            const std::vector<std::string> w = words(line);
            if (w.empty()) continue;
            // Keys are matched on their first four letters in upper case, while END and REM match
            // whole. Reading stops at END or HKLF, so lines after them are never seen.
            const std::string key = upper(w[0].substr(0, 4));
            // The title is the rest of the line after the first word, leading blanks included.
            if (key == "TITL") title_ = line.substr(line.find(w[0]) + w[0].size());
            else if (key == "CELL") readCell(w);
            else if (key == "LATT") readLatt(w, line);
            else if (key == "SYMM") symm_.push_back(trimmed(line.substr(line.find(w[0]) + w[0].size())));
            else if (key == "SFAC") readSfac(w);
            else if (key == "FVAR")
                for (std::size_t i = 1; i < w.size(); ++i) freeVariables_.push_back(parseFloat(w[i]));
            else if (key == "END" || key == "HKLF") break;
            else if (!isInstruction(w[0])) readAtom(w);
        }
        if (tooLong) notes_.problems.push_back("a line longer than 16 MB: the rest of the file was not read");
        // A runaway continuation refuses the whole file, even when the instructions before it were
        // sound.
        if (overBudget_) {
            notes_.problems.push_back("an instruction continued ('=') past " +
                                      std::to_string(readBudget().instructionBytes >> 20) + " MB; the file is left out");
            notes_.refused = true;
            return CrystalStructure();
        }
        return build();
    }

private:
    // One instruction: a line, with lines ending in " =" joined to the next; REM and '!' comments dropped.
    bool nextInstruction(std::string& line, bool& tooLong) {
        line.clear();
        std::string part;
        while (readLine(in_, part, &tooLong)) {
            // '!' starts a comment anywhere on the line, so any '=' after it is dropped before the
            // continuation test.
            const std::size_t bang = part.find('!');
            if (bang != std::string::npos) part.erase(bang);
            const std::size_t last = part.find_last_not_of(" \t");
            // A line continues when its last non-blank character is '='. A REM line never
            // continues, so a remark ending in '=' cannot swallow the next instruction.
            const bool continued = last != std::string::npos && part[last] == '=' &&
                                   upper(words(part).empty() ? "" : words(part)[0]) != "REM";
            // The '=' is cut and replaced by a blank, so "CELL 1.54 =" followed by "5 5 5 90 90
            // 90" reads as one CELL line.
            line += continued ? part.substr(0, last) + " " : part;
            // The bound is checked after each joined line, so reading stops soon after the budget
            // is passed rather than at the end of the file.
            if (line.size() > readBudget().instructionBytes) {
                overBudget_ = true;  // an instruction continued without end
                return false;
            }
            if (!continued) return true;
        }
        // At the end of the stream, text gathered from a last line ending in '=' still counts as
        // an instruction.
        return !line.empty();
    }

    void readCell(const std::vector<std::string>& w) {
        // w[1] is the wavelength and w[2] to w[7] are the six parameters, so eight words are
        // needed. A short CELL line leaves any earlier cell in place.
        if (w.size() < 8) {
            notes_.problems.push_back("CELL line without its wavelength and six parameters");
            return;
        }
        for (int k = 0; k < 6; ++k) cell_[k] = parseFloat(w[static_cast<std::size_t>(k) + 2]);
        haveCell_ = true;
    }

    void readSfac(const std::vector<std::string>& w) {
        // Either element symbols, or one symbol followed by its scattering-factor numbers.
        if (w.size() > 2 && isNumber(w[2])) {
            // "SFAC Fe 1.2 3.4" adds only Fe, while "SFAC C H O" adds three names. SFAC lines
            // accumulate, so type numbers run across all of them.
            sfac_.push_back(w[1]);
            return;
        }
        for (std::size_t i = 1; i < w.size(); ++i) sfac_.push_back(w[i]);
    }

    void readAtom(const std::vector<std::string>& w) {
        // A label followed by four numbers (type, x, y, z) is needed. Anything less, such as an
        // instruction the list does not name, is passed over without a note.
        if (w.size() < 5 || !isNumber(w[1]) || !isNumber(w[2]) || !isNumber(w[3]) || !isNumber(w[4])) return;
        const long type = std::lround(parseFloat(w[1]));
        std::string element;
        // Type n picks the n-th SFAC name: with SFAC C H O, type 2 gives H. A type outside that
        // range falls back on the label.
        if (type >= 1 && static_cast<std::size_t>(type) <= sfac_.size()) element = sfac_[static_cast<std::size_t>(type) - 1];
        else {
            element = elementSymbolFromLabel(w[0]);
            if (!element.empty() && !labelNamesElementPlainly(w[0])) guesses_.push_back({w[0], element});
        }
        element = elementSymbolFromType(element);
        double xyz[3];
        // Coordinates may be free-variable codes too; 10.5, for example, is a fixed 0.5.
        for (int k = 0; k < 3; ++k) xyz[k] = decoded(parseFloat(w[static_cast<std::size_t>(k) + 2]), freeVariables_);
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
            notes_.problems.push_back("atom " + w[0] + " skipped: coordinate not a finite number");
            return;
        }
        Atom atom{w[0], element, {float(xyz[0]), float(xyz[1]), float(xyz[2])}, 1.0};
        // Without a sixth number the site occupation factor stays 1.0, and build rescales it by
        // the site's order.
        if (w.size() > 5 && isNumber(w[5])) atom.sof = decoded(parseFloat(w[5]), freeVariables_);
        atoms_.push_back(atom);
    }

    // LATT n: n an integer from -7 to 7 but 0; anything else would lose the
    // centring or the inversion without a word, so the file is refused.
    void readLatt(const std::vector<std::string>& w, const std::string& line) {
        char* end = nullptr;
        const long value = w.size() > 1 ? std::strtol(w[1].c_str(), &end, 10) : 0;
        // The size test comes first, so end is only read after strtol has set it. "LATT 4.0" fails
        // because strtol stops at the point.
        if (w.size() < 2 || *end != '\0' || value == 0 || value < -7 || value > 7) {
            // Only the first bad LATT is kept. A later valid LATT still sets latt_, but build
            // refuses the file anyway.
            if (lattProblem_.empty())
                lattProblem_ = "\"" + trimmed(line) + "\": LATT takes an integer from -7 to 7 other than 0";
            return;
        }
        latt_ = static_cast<int>(value);
    }

    // SYMM lines that are pure translations: a centring LATT already gives is
    // taken once, another adds lattice points LATT does not name; either is said.
    void noteCentringSymm(const std::vector<ParsedOperation>& parsed) {
        const std::vector<std::array<int, 3>> given = centring(latt_);
        // parsed[0] is the identity that build puts first, so parsed[k] belongs to symm_[k − 1].
        for (std::size_t k = 1; k < parsed.size(); ++k) {
            const ExactOperation& op = parsed[k].operation;
            // Only pure translations are checked. A SYMM line "x,y,z" matches the zero translation
            // that every LATT gives, so it is reported as a repeat.
            if (op.rotation != identityOperation().rotation) continue;
            const bool repeats = std::any_of(given.begin(), given.end(), [&](const std::array<int, 3>& c) {
                for (int i = 0; i < 3; ++i)
                    if (!(reducedFraction(c[i], 12) == op.translation[i])) return false;
                return true;
            });
            notes_.problems.push_back("SYMM " + symm_[k - 1] +
                                      (repeats ? " repeats a centring translation of LATT " + std::to_string(latt_) +
                                                     "; taken once"
                                               : " is a centring translation that LATT " + std::to_string(latt_) +
                                                     " does not give; the cell gets its lattice points too"));
        }
    }

    CrystalStructure build() {
        CrystalStructure structure;
        // A bad LATT refuses the file before anything else is built.
        if (!lattProblem_.empty()) {
            notes_.problems.push_back(lattProblem_ + "; the structure is left out");
            notes_.refused = true;
            return structure;
        }
        // Without CELL the structure comes back empty, with a note only when atoms were read.
        if (!haveCell_) {
            if (!atoms_.empty()) notes_.problems.push_back("no CELL line: the atoms have no cell");
            return structure;
        }
        structure.setCell(cell_[0], cell_[1], cell_[2], cell_[3], cell_[4], cell_[5]);
        structure.setTitle(title_);
        std::vector<ExactOperation> listed;
        // The identity is listed first because no SYMM line supplies it, and noteCentringSymm
        // relies on that position.
        std::vector<ParsedOperation> parsed{ParsedOperation{exactOf(identityOperation()), {}}};
        for (const std::string& text : symm_) parsed.push_back(parseOperationTriplet(text));
        for (const ParsedOperation& p : parsed)
            if (!p.error.empty()) {
                notes_.problems.push_back("SYMM " + p.error);
                return structure;
            }
        noteCentringSymm(parsed);
        // LATT 2 with one SYMM line lists 2 translations, times 2 for with and without inversion,
        // times 2 operations: 8 in all, for groupOf to check.
        const ExactOperation inversion = exactOf(SeitzMatrix{{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}});
        for (const std::array<int, 3>& c : centring(latt_))
            for (int invert = 0; invert < (latt_ > 0 ? 2 : 1); ++invert)
                for (const ParsedOperation& p : parsed) {
                    // The inversion multiplies each operation from the left, and the centring
                    // translation is added after it, so every combination is listed.
                    ExactOperation op = invert ? inversion * p.operation : p.operation;
                    for (int i = 0; i < 3; ++i) op.translation[i] = op.translation[i] + reducedFraction(c[i], 12);
                    listed.push_back(op);
                }
        // When groupOf reports an error, the structure keeps only its cell and title.
        const FileOperations operations = groupOf(listed);
        if (!operations.error.empty()) {
            notes_.problems.push_back("LATT and SYMM give no space group (" + operations.error + ")");
            return structure;
        }
        // SHELX site occupation factors carry the site symmetry (1/k on a site
        // of order k): the occupancy is the factor times that order, which a
        // first expansion finds.
        const auto make = [&](const std::vector<float>& occupancies) {
            CrystalStructure s;
            s.setCell(cell_[0], cell_[1], cell_[2], cell_[3], cell_[4], cell_[5]);
            s.setTitle(title_);
            s.setSymmetryOperations(operations.operations);
            for (std::size_t i = 0; i < atoms_.size(); ++i) {
                // Atoms whose occupancy checkedOccupancy rejected stay at 0 and are left out here.
                if (!(occupancies[i] > 0)) continue;
                AtomSite site(atoms_[i].xyz[0], atoms_[i].xyz[1], atoms_[i].xyz[2], atoms_[i].label, atoms_[i].element);
                site.setOccupancy(occupancies[i]);
                s.addAtom(site);
            }
            return s;
        };
        // The probe gives every atom occupancy 1, so none is left out and each expanded site pairs
        // with the atom at the same position.
        CrystalStructure probe = make(std::vector<float>(atoms_.size(), 1.0f));
        const std::vector<AtomSite> expanded = probe.getAsymmetricAtoms();
        const double order = double(operations.operations.size());
        std::vector<float> occupancies(atoms_.size(), 0.0f);
        for (std::size_t i = 0; i < atoms_.size(); ++i) {
            // Multiplicity is order / k for a site of order k, so sof times order / multiplicity
            // equals sof times k. With 48 operations, a site of order 6 has multiplicity 8, and
            // sof 0.16667 gives 1.00002. An atom without a site uses the full order, so its factor
            // is kept.
            const double multiplicity = i < expanded.size() ? expanded[i].multiplicity() : order;
            const std::optional<float> o =
                checkedOccupancy(atoms_[i].label, static_cast<float>(atoms_[i].sof * order / multiplicity), notes_);
            // Rounding of the factor (0.16667 for 1/6) is no partial occupancy.
            if (o) occupancies[i] = std::fabs(*o - 1) < 1e-3 ? 1.0f : *o;
        }
        CrystalStructure weighted = make(occupancies);
        const std::string guessed = guessedElementsNote(guesses_, "give SFAC and each atom's type to say otherwise");
        if (!guessed.empty()) notes_.problems.push_back(guessed);
        // An impossible cell is reported, but the structure is still returned.
        const std::string cellProblem = describeInvalidCell(weighted);
        if (!cellProblem.empty()) notes_.problems.push_back(cellProblem);
        return weighted;
    }

    struct Atom {
        std::string label, element;
        float xyz[3];
        double sof;
    };

    std::istream& in_;
    ReadNotes& notes_;
    std::string title_;
    float cell_[6] = {};
    bool haveCell_ = false;
    // Without a LATT line, latt_ stays 1: only the zero translation, with the inversion added.
    int latt_ = 1;
    std::string lattProblem_;  // the first LATT line that could not be used
    bool overBudget_ = false;
    std::vector<std::string> symm_, sfac_;
    std::vector<GuessedElement> guesses_;  // atoms whose element came from an unplain label
    std::vector<double> freeVariables_;
    std::vector<Atom> atoms_;
};

}  // namespace

CrystalStructure StructureReader::readShelxStream(std::istream& in, const std::string& path, ReadNotes* notes) const {
    return readLogged(&in, "starting readShelxFile function: " + path, notes,
                      [](std::istream& stream, ReadNotes& n) { return ShelxParser(stream, n).parse(); });
}

// in.get() is null when opening failed, and the reason goes along with it to readLogged.
CrystalStructure StructureReader::readShelxFile(const std::string& path, ReadNotes* notes) const {
    std::string reason;
    const std::unique_ptr<std::istream> in = openStructureStream(path, &reason);
    return readLogged(in.get(), "starting readShelxFile function: " + path, notes,
                      [](std::istream& stream, ReadNotes& n) { return ShelxParser(stream, n).parse(); }, reason);
}
