// CIF input: cell, space group and the atom loop of the first data block with atoms.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <istream>
#include <optional>

#include "model/cell_check.h"
#include "io/cif_syntax.h"
#include "io/element_symbol.h"
#include "io/input_file.h"
#include "io/parse_float.h"
#include "io/read_budget.h"
#include "model/work_progress.h"
#include "io/rhombohedral_axes.h"
#include "io/run_log.h"
#include "io/structure_reader.h"
#include "io/occupancy.h"
#include "symmetry/operation_parser.h"
#include "symmetry/space_group_lookup.h"

namespace {

constexpr std::array<const char*, 6> cellNames = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                                  "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

struct AtomRow {
    std::string label, type;
    float x, y, z;
    float occupancy = 1;
};

bool isOperationName(const std::string& name) {
    return name == "_space_group_symop_operation_xyz" || name == "_symmetry_equiv_pos_as_xyz";
}

// What one data block holds so far.
struct Block {
    std::string name;
    std::array<float, 6> cell{};
    std::optional<std::string> hermannMauguin, hermannMauguinAlt, number;
    std::vector<AtomRow> atoms;
    bool hasAtomLoop = false;
    std::vector<std::string> operations;  // the file's own symmetry operators, as written

    // The space-group text to resolve: the H-M symbol, else its newer name, else
    // the number; a text that resolves to nothing gives way to the next one.
    std::string spaceGroupText() const {
        std::string first;
        bool any = false;
        for (const auto* candidate : {&hermannMauguin, &hermannMauguinAlt, &number}) {
            if (!*candidate) continue;
            // A remark in braces ("R 3 c {rhombohedral axes}") is no part of the
            // symbol; the axes then follow from the cell, which is what was measured.
            for (const std::string& text : {**candidate, withoutBraces(**candidate)})
                if (!text.empty() && findSpaceGroupSetting(text)) return onRhombohedralAxesIfCellIs(text, cell.data());
            if (!any) first = **candidate;
            any = true;
        }
        return first;
    }

    static std::string withoutBraces(const std::string& text) {
        const std::size_t open = text.find('{');
        if (open == std::string::npos) return std::string();
        std::string symbol = text.substr(0, open);
        while (!symbol.empty() && (symbol.back() == ' ' || symbol.back() == '\t')) symbol.pop_back();
        return symbol;
    }
};

bool isUnknown(const std::string& token) { return token == "?" || token == "."; }

bool isAbsent(const std::string& value) {
    const auto tokens = cifTokens(value);
    return tokens.empty() || (tokens.size() == 1 && (tokens[0] == "?" || tokens[0] == "."));
}

std::string firstWord(const std::string& line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    std::size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Reads lines (LF, CR LF or CR ends), with one line of push-back. A CIF 2.0
// triple-quoted string that goes on over several lines comes as one line
// (joined with line breaks), so nothing inside it, "data_" included, is read
// as syntax; so do the lines of a semicolon text field, returned as they are.
class LineSource {
public:
    explicit LineSource(std::istream& in) : in_(in) {}
    bool next(std::string& line) {
        if (pushed_) {
            line = std::move(*pushed_);
            pushed_.reset();
            return true;
        }
        if (!readLine(in_, line, &tooLong_)) return false;
        if (!line.empty() && line[0] == ';') {
            inTextField_ = !inTextField_;
            if (!inTextField_) return true;  // the closing line
        }
        if (inTextField_) return true;
        std::string more;
        while (openTripleQuote(line) != std::string::npos && line.size() < kJoinedLimit && readLine(in_, more, &tooLong_))
            line += "\n" + more;
        return true;
    }
    bool tooLong() const { return tooLong_; }
    void pushBack(std::string line) { pushed_ = std::move(line); }

private:
    static constexpr std::size_t kJoinedLimit = 16u << 20;
    std::istream& in_;
    std::optional<std::string> pushed_;
    bool tooLong_ = false;
    bool inTextField_ = false;
};

// The text of a semicolon field whose opening line is `first`; consumes up to
// the closing ';'. Past the budget's bytes the rest is consumed but not kept,
// and `overflow` is set.
std::string readTextField(const std::string& first, LineSource& lines, bool* overflow = nullptr) {
    std::string text = first.substr(1), line;
    const std::size_t limit = readBudget().textFieldBytes;
    while (lines.next(line)) {
        if (!line.empty() && line[0] == ';') break;
        if (text.size() + line.size() + 1 > limit) {
            if (overflow) *overflow = true;
            continue;
        }
        text += "\n" + line;
    }
    return text;
}

bool endsLoop(const std::string& line) {
    const std::string word = lowerCase(firstWord(line));
    return word.empty() || line == "#END" || word == "loop_" || word[0] == '_' || word.rfind("data_", 0) == 0;
}

class CifParser {
public:
    CifParser(std::istream& in, ReadNotes& notes) : lines_(in), notes_(notes) {}

    CrystalStructure parse() {
        scan([this](const std::string& name) {
            if (!block_.atoms.empty()) {
                appendToLog("readCifFile: data blocks after " + block_.name + " ignored");
                notes_.problems.push_back("data blocks after " + block_.name + " ignored");
                return false;
            }
            block_ = Block{};
            block_.name = name;
            return true;
        });
        return build();
    }

    // Every data block with atoms, each with the problems found in it; the
    // problems of other blocks stay with the file.
    std::vector<CifBlock> parseAll() {
        std::vector<CifBlock> blocks;
        std::size_t first = notes_.problems.size();
        const auto finish = [&] {
            if (!block_.atoms.empty()) {
                CifBlock block{blockNameOf(block_.name), build(), ReadNotes{}};
                block.notes.opened = true;
                block.notes.refused = notes_.refused;
                notes_.refused = false;
                block.notes.problems.assign(notes_.problems.begin() + static_cast<std::ptrdiff_t>(first),
                                            notes_.problems.end());
                notes_.problems.resize(first);
                blocks.push_back(std::move(block));
            }
            first = notes_.problems.size();
        };
        scan([&](const std::string& name) {
            finish();
            block_ = Block{};
            block_.name = name;
            return true;
        });
        finish();
        return blocks;
    }

private:
    // The block's name without "data_".
    static std::string blockNameOf(const std::string& word) { return word.size() > 5 ? word.substr(5) : word; }

    // Reads the file; each "data_" line goes to `startBlock`, which returns
    // false to stop reading.
    template <typename StartBlock>
    void scan(StartBlock&& startBlock) {
        std::string line;
        while (lines_.next(line)) {
            if (!line.empty() && line[0] == ';') {  // a text field: never scanned for data names
                readTextField(line, lines_, &overBudget_);
                continue;
            }
            const std::string word = lowerCase(firstWord(line));
            if (word.empty() || word[0] == '#') continue;
            if (word.rfind("data_", 0) == 0) {
                if (!startBlock(firstWord(line))) break;
            } else if (word == "loop_") {
                readLoop(line.substr(line.find_first_of("lL") + 5));
            } else if (word[0] == '_') {
                readItem(word, line);
            }
        }
        if (lines_.tooLong()) notes_.problems.push_back("a line longer than 16 MB: the rest of the file was not read");
        // Beyond what a real file holds: the read is given up rather than kept in part.
        if (overBudget_ || tooManyValues_) {
            notes_.problems.push_back(overBudget_ ? "a text field longer than " +
                                                        std::to_string(readBudget().textFieldBytes >> 20) +
                                                        " MB (never closed?); the file is left out"
                                                  : "a loop of more than " + std::to_string(readBudget().loopValues) +
                                                        " values; the file is left out");
            notes_.refused = true;
        }
    }

    void readItem(const std::string& name, const std::string& line) {
        const std::size_t after = line.find_first_not_of(" \t") + name.size();
        std::string value = extractCifValue(line, after);
        if (cifTokens(value).empty()) value = valueOnFollowingLine();

        if (name == "_symmetry_space_group_name_h-m") setText(block_.hermannMauguin, value);
        else if (name == "_space_group_name_h-m_alt") setText(block_.hermannMauguinAlt, value);
        else if (name == "_space_group_it_number" || name == "_symmetry_int_tables_number") setText(block_.number, value);
        else if (isOperationName(name) && block_.operations.empty() && !isAbsent(value))
            block_.operations.push_back(value);
        for (std::size_t k = 0; k < cellNames.size(); ++k)
            if (name == cellNames[k]) block_.cell[k] = parseFloat(value);
    }

    static void setText(std::optional<std::string>& field, const std::string& value) {
        if (isAbsent(value)) field.reset();
        else field = value;
    }

    // CIF lets a value stand on the line after its name, or in a text field.
    std::string valueOnFollowingLine() {
        std::string line;
        if (!lines_.next(line)) return std::string();
        if (!line.empty() && line[0] == ';') return readTextField(line, lines_, &overBudget_);
        if (endsLoop(line) || line[0] == '#') {
            lines_.pushBack(line);
            return std::string();
        }
        return extractCifValue(line, 0);
    }

    // A loop: its header names, then values up to the first line that is not a data row.
    void readLoop(const std::string& restOfLoopLine) {
        std::vector<std::string> header, values;
        bool inHeader = true;
        auto take = [&](const std::vector<std::string>& tokens) {
            for (const std::string& token : tokens) {
                if (inHeader && !token.empty() && token[0] == '_') header.push_back(lowerCase(token));
                else {
                    inHeader = false;
                    values.push_back(token);
                }
            }
        };
        take(cifTokens(restOfLoopLine));
        std::string line;
        while (lines_.next(line)) {
            reportWorkEvery(1 << 16, "reading loop values", values.size(), 0);
            if (!line.empty() && line[0] == ';') {
                inHeader = false;
                values.push_back(readTextField(line, lines_, &overBudget_));
                continue;
            }
            if (values.size() > readBudget().loopValues) {
                tooManyValues_ = true;
                continue;  // read through, keep nothing more
            }
            const std::string word = firstWord(line);
            if (!word.empty() && word[0] == '#' && line != "#END") continue;  // a comment inside the loop
            const bool headerLine = inHeader && !word.empty() && word[0] == '_';
            if (!headerLine && endsLoop(line)) {
                lines_.pushBack(line);
                break;
            }
            take(cifTokens(line));
        }
        if (header.empty()) return;
        if (std::any_of(header.begin(), header.end(), isOperationName)) takeOperations(header, values);
        else takeAtoms(header, values);
    }

    void takeOperations(const std::vector<std::string>& header, const std::vector<std::string>& values) {
        if (!block_.operations.empty()) return;  // the first list of a block counts
        if (header.size() == 1) {
            // One column: a triplet written with blanks and no quotes spans several tokens.
            block_.operations = joinOperationTokens(values);
            return;
        }
        const std::size_t column = static_cast<std::size_t>(
            std::find_if(header.begin(), header.end(), isOperationName) - header.begin());
        for (std::size_t r = 0; r + header.size() <= values.size(); r += header.size())
            block_.operations.push_back(values[r + column]);
        if (values.size() % header.size() != 0) block_.operations.push_back("(a row cut short)");
    }

    void takeAtoms(const std::vector<std::string>& header, const std::vector<std::string>& values) {
        auto column = [&](const char* name) -> int {
            for (std::size_t i = 0; i < header.size(); ++i)
                if (header[i] == name) return static_cast<int>(i);
            return -1;
        };
        const int label = column("_atom_site_label"), type = column("_atom_site_type_symbol");
        const int x = column("_atom_site_fract_x"), y = column("_atom_site_fract_y"), z = column("_atom_site_fract_z");
        const int occupancy = column("_atom_site_occupancy");
        if (x < 0 || y < 0 || z < 0) {
            if (label >= 0) notes_.problems.push_back("atom loop without fractional coordinates ignored");
            return;
        }
        if (block_.hasAtomLoop) return;  // the first atom loop of a block counts
        block_.hasAtomLoop = true;
        const std::size_t width = header.size();
        const std::size_t rows = values.size() / width;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::string* row = &values[r * width];
            AtomRow atom{label >= 0 ? row[label] : std::string(), type >= 0 ? row[type] : std::string(),
                         parseFloat(row[x]), parseFloat(row[y]), parseFloat(row[z])};
            if (isUnknown(row[x]) || isUnknown(row[y]) || isUnknown(row[z])) {
                notes_.problems.push_back("atom " + atom.label + " skipped: coordinates unknown");
                continue;
            }
            if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z)) {
                notes_.problems.push_back("atom " + atom.label + " skipped: coordinate not a finite number");
                continue;
            }
            if (occupancy >= 0 && !isUnknown(row[occupancy])) {
                const std::optional<float> o = checkedOccupancy(atom.label, parseFloat(row[occupancy]), notes_);
                if (!o) continue;
                atom.occupancy = *o;
            }
            block_.atoms.push_back(std::move(atom));
        }
        if (values.size() % width != 0)
            notes_.problems.push_back("atom loop ends inside a row; the incomplete row is ignored");
    }

    CrystalStructure build() {
        CrystalStructure structure;
        if (!block_.hasAtomLoop) return structure;
        const auto& c = block_.cell;
        structure.setCell(c[0], c[1], c[2], c[3], c[4], c[5]);
        structure.setSpaceGroup(block_.spaceGroupText());
        if (!block_.operations.empty() && !useFileOperations(structure)) return CrystalStructure();
        std::vector<GuessedElement> guesses;
        for (const AtomRow& row : block_.atoms) {
            const std::string element =
                row.type.empty() ? elementSymbolFromLabel(row.label) : elementSymbolFromType(row.type);
            if (row.type.empty() && !element.empty() && !labelNamesElementPlainly(row.label))
                guesses.push_back({row.label, element});
            AtomSite atom(row.x, row.y, row.z, row.label, element);
            atom.setOccupancy(row.occupancy);
            structure.addAtom(atom);
        }
        const std::string guessed = guessedElementsNote(guesses, "add _atom_site_type_symbol to say otherwise");
        if (!guessed.empty()) notes_.problems.push_back(guessed);
        const std::string cellProblem = describeInvalidCell(structure);
        if (!cellProblem.empty()) notes_.problems.push_back(cellProblem);
        return structure;
    }

    // The file's operators win over its symbol when they form a group: they are
    // what the author expanded with (another origin choice, a centred triclinic
    // cell that no table lists). Coordinates are written for them alone, so a
    // list that cannot be used refuses the structure: false.
    bool useFileOperations(CrystalStructure& structure) {
        const FileOperations file = operationsFromTexts(block_.operations);
        const std::string symbol = structure.spaceGroupName();
        if (!file.error.empty()) {
            notes_.problems.push_back("symmetry operators not usable (" + file.error +
                                      "); the structure is left out, since its atoms are written for those operators");
            notes_.refused = true;
            return false;
        }
        if (!structure.spaceGroupSetting()) {
            // A centred triclinic cell ("C 1", "I -1") is a setting no table lists; its operators name it.
            if (symbol.find_first_not_of(" \t") != std::string::npos && !triclinicGroupNumber(file.operations))
                notes_.problems.push_back("space group \"" + symbol + "\" not recognised; the file's " +
                                          std::to_string(file.operations.size()) + " symmetry operators are used");
        } else if (!sameOperationSet(structure.symmetryOperations(), file.operations)) {
            notes_.problems.push_back("the file's symmetry operators differ from those of \"" + symbol +
                                      "\"; the file's operators are used");
        } else {
            return true;  // the same group: keep the symbol's operations
        }
        structure.setSymmetryOperations(file.operations);
        return true;
    }

    LineSource lines_;
    ReadNotes& notes_;
    Block block_;
    bool overBudget_ = false, tooManyValues_ = false;
};

}  // namespace

CrystalStructure StructureReader::readCifStream(std::istream& in, const std::string& path, ReadNotes* notes) const {
    return readLogged(&in, "starting readCifFile function: " + path, notes,
                      [](std::istream& stream, ReadNotes& n) { return CifParser(stream, n).parse(); });
}

CrystalStructure StructureReader::readCifFile(const std::string& path, ReadNotes* notes) const {
    std::string reason;
    const std::unique_ptr<std::istream> in = openStructureStream(path, &reason);
    return readLogged(in.get(), "starting readCifFile function: " + path, notes,
                      [](std::istream& stream, ReadNotes& n) { return CifParser(stream, n).parse(); }, reason);
}

std::vector<CifBlock> StructureReader::readCifBlocksStream(std::istream& in, const std::string& path,
                                                          ReadNotes* notes) const {
    return readLoggedBlocks(&in, "starting readCifFile function: " + path, notes,
                            [](std::istream& stream, ReadNotes& n) { return CifParser(stream, n).parseAll(); });
}

std::vector<CifBlock> StructureReader::readCifBlocks(const std::string& path, ReadNotes* notes) const {
    return readLoggedBlocks(path, "starting readCifFile function: " + path, notes,
                            [](std::istream& stream, ReadNotes& n) { return CifParser(stream, n).parseAll(); });
}
