/*
 * Formats text about loaded structures. It produces an ID and file-name list framed by two rules
 * of 38 dashes, plus one-line summaries giving the formula, Z, space group and atom counts.
 */
#include "model/data_list_text.h"

#include "model/cell_formula.h"

std::string dataListText(const std::vector<LoadedStructure>& structures) {
    const std::string rule = std::string(38, '-') + "\n";
    std::string text = "Data List:\nID  File Name\n" + rule;
    for (const LoadedStructure& s : structures) text += std::to_string(s.id()) + ": " + s.fileName + "\n";
    return text + rule;
}

namespace {

std::string spaceGroupText(const LoadedStructure& structure) {
    return structure.spaceGroupName().empty() ? std::string("no space group") : structure.spaceGroupName();
}

}  // namespace

std::string structureShortSummary(const LoadedStructure& structure) {
    // getCellAtoms is non-const and builds the cell content when needed, so the summary works on a
    // copy and leaves the caller's structure as it was.
    LoadedStructure copy = structure;
    const CellFormula formula = cellFormula(copy.getCellAtoms());
    const std::string group = spaceGroupText(structure);
    // The formula is left out when cellFormula counted no atoms, which leaves Z at 0.
    return structure.fileName + " (" + (formula.z > 0 ? formula.formula + ", " : std::string()) + group + ")";
}

std::string structureSummary(const LoadedStructure& structure) {
    LoadedStructure copy = structure;
    const std::vector<AtomSite>& cell = copy.getCellAtoms();
    const CellFormula formula = cellFormula(cell);
    std::string text = structure.fileName;
    if (formula.z > 0) text += " \xe2\x80\x94 " + formula.formula + ", Z = " + std::to_string(formula.z);
    const std::string group = spaceGroupText(structure);
    // The first number counts the atoms as read; the one in brackets counts the atoms after
    // symmetry expansion.
    text += " \xe2\x80\x94 " + group + " \xe2\x80\x94 " + std::to_string(structure.originalAtoms().size()) +
            " atoms (" + std::to_string(cell.size()) + " in the cell)";
    return text;
}
