/*
 * Turns a reader's structure and notes into what the user is told. makeLoadReport copies the
 * findings and refuses a structure whose expanded cell would outgrow the read budget, and
 * loadSucceeded judges the result. Both text functions draw their reasons from the one list that
 * reasonsOf builds.
 */
#include "io/load_report.h"

#include <algorithm>

#include "io/read_budget.h"

LoadReport makeLoadReport(const std::string& fileName, const std::string& path, const CrystalStructure& structure,
                          const ReadNotes& notes) {
    LoadReport report;
    report.fileName = fileName;
    report.path = path;
    report.opened = notes.opened;
    report.refused = notes.refused;
    report.spaceGroupText = structure.spaceGroupName();
    // The file's own operators give a structure its symmetry as well as a symbol does.
    report.spaceGroupRecognised = (structure.spaceGroupSetting() != nullptr && structure.spaceGroupRecognised()) ||
                                  structure.operationsFromFile();
    report.atomCount = structure.originalAtoms().size();
    report.problems = notes.problems;
    report.siteLines = notes.siteLines;
    // Checked before anything expands the cell, which would take the memory.
    const std::size_t operations = std::max<std::size_t>(1, structure.symmetryOperations().size());
    if (!report.refused && report.atomCount > readBudget().cellAtoms / operations) {
        report.refused = true;
        report.problems.push_back(std::to_string(report.atomCount) + " atoms and " + std::to_string(operations) +
                                  " symmetry operations make a cell of more than the " +
                                  std::to_string(readBudget().cellAtoms) + " atoms a structure may hold; the file is left out");
    }
    return report;
}

bool loadSucceeded(const LoadReport& report) {
    return report.opened && !report.refused && report.spaceGroupRecognised && report.atomCount > 0;
}

namespace {

std::vector<std::string> reasonsOf(const LoadReport& report) {
    if (!report.opened)
        return {report.problems.empty() ? std::string("cannot be opened") : report.problems.front()};
    std::vector<std::string> reasons;
    // A refused file already has its cause among the problems, so neither reason here is added for
    // it.
    if (report.atomCount == 0 && !report.refused) reasons.push_back("no atoms read");
    // Without atoms and without any space-group text, only "no atoms read" is given. Text of
    // blanks and tabs alone counts as no space group.
    if (!report.refused && !report.spaceGroupRecognised && (report.atomCount > 0 || !report.spaceGroupText.empty()))
        reasons.push_back(report.spaceGroupText.find_first_not_of(" \t") == std::string::npos
                              ? std::string("no space group given")
                              : "space group \"" + report.spaceGroupText + "\" not recognised");
    reasons.insert(reasons.end(), report.problems.begin(), report.problems.end());
    return reasons;
}

}  // namespace

std::string loadProblemLine(const LoadReport& report) {
    const std::vector<std::string> reasons = reasonsOf(report);
    // An unopened file gives its one reason and no site lines.
    if (!report.opened) return report.fileName + ": " + reasons.front();
    std::string line;
    if (!reasons.empty()) {
        line = report.fileName + ":";
        for (std::size_t i = 0; i < reasons.size(); ++i) line += (i ? "; " : " ") + reasons[i];
    }
    for (const std::string& site : report.siteLines) line += (line.empty() ? "" : "\n") + report.fileName + ": " + site;
    return line;
}

std::string loadFailureReason(const LoadReport& report) {
    std::string text;
    for (const std::string& reason : reasonsOf(report)) text += (text.empty() ? "" : "; ") + reason;
    // "not read" stands in for a report that holds no reason at all.
    return text.empty() ? std::string("not read") : text;
}
