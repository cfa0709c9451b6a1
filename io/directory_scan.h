#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "io/load_report.h"
#include "model/loaded_structure.h"

// Directory and name joined with the platform's separator.
std::string joinPath(const std::string& directory, const std::string& name);

// Plain files of `directory` whose names match the wildcard `pattern`
// (case-sensitive, as the platform matches), hidden files excluded, in name
// order (bytewise), the order both front ends number a folder in. Empty when
// the directory cannot be read. A matching entry that is no plain file (a
// folder, a FIFO, a link to nothing) is left out with a line in `skipped`.
std::vector<std::string> listMatchingFiles(const std::string& directory, const std::string& pattern,
                                           std::vector<std::string>* skipped = nullptr);

// Why a directory entry that is no plain file is not read: "path: skipped:
// a folder" and the like; empty for a plain file (links followed).
std::string skippedEntryReason(const std::filesystem::directory_entry& entry);

struct LoadedFile {
    LoadedStructure structure;  // fileName and filePath set, id not yet assigned
    LoadReport report;
};

enum class StructureFormat { Cif, FoxXml, Shelx };

// One file read with the given reader, named `name`, with its load report.
LoadedFile readStructureFile(StructureFormat format, const std::string& name, const std::string& path);

// Every listed file read with the reader the pattern names: "*.xml" FOX,
// "*.cif" CIF, one entry per data block with atoms (FOX: per crystal); "*.res", "*.ins" SHELX;
// "*.gz" each by the name under the ".gz"; any other pattern lists the files
// and reads none.
std::vector<LoadedFile> scanDirectory(const std::string& directory, const std::string& pattern,
                                      std::vector<std::string>* skipped = nullptr);

// One file, the reader chosen by its extension (".cif" or ".xml", any case).
// A file of another extension is not read and reported as such.
LoadedFile loadStructureFile(const std::string& path);

// Every structure of a file: one per data block with atoms for a CIF file
// (named "file.cif:block" when there are several), one per crystal for a FOX
// file ("file.xml:crystal"), else the one structure.
// A file that gives none yields one entry that says why.
std::vector<LoadedFile> loadStructureFiles(const std::string& path);

// The structure read again from where it was read: `filePath` as the readers
// set it ("file.cif", or "file.cif:block" for one of several). False, with
// `out` untouched, when it can no longer be read.
bool readStructureAgain(const std::string& filePath, LoadedStructure& out);
