#pragma once

#include <string>
#include <vector>

#include "io/structure_reader.h"

// What the user is told about one loaded file.
struct LoadReport {
    std::string fileName;
    std::string path;
    bool opened = false;
    bool refused = false;                // read, but not to be used (a problem says why)
    std::string spaceGroupText;          // as read from the file
    bool spaceGroupRecognised = false;
    std::size_t atomCount = 0;           // atoms of the asymmetric unit read
    std::vector<std::string> problems;   // from the reader
    std::vector<std::string> siteLines;  // from the expansion, a line each
};

LoadReport makeLoadReport(const std::string& fileName, const std::string& path, const CrystalStructure& structure,
                          const ReadNotes& notes);

// Opened, not refused, space group recognised and at least one atom read.
bool loadSucceeded(const LoadReport& report);

// One line for the user: "name: reason; reason" for a file that failed or had
// problems, then a line "name: finding" for each site finding; empty for a
// clean load.
std::string loadProblemLine(const LoadReport& report);
// Why a file that failed gave no structure, without its name ("binary data,
// not a text file"; "no atoms read; no space group given").
std::string loadFailureReason(const LoadReport& report);
