#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "model/crystal_structure.h"

// What a read found besides the structure: whether the file opened, and
// problems worth telling the user (skipped atoms, truncated rows, ignored
// data blocks, an impossible cell). The run log is written as well.
struct ReadNotes {
    bool opened = false;
    // Read, but not to be used: a problem says why (operators the file lists
    // that cannot be used; its coordinates are written for them alone).
    bool refused = false;
    std::vector<std::string> problems;
    // What the expansion found at single sites (atoms sharing one, images of
    // an atom taken as one): many per file, so each is a line of its own.
    std::vector<std::string> siteLines;
};

// One data block of a CIF file that holds atoms: its name (without "data_"),
// its structure and what was found while reading it.
struct CifBlock {
    std::string name;
    CrystalStructure structure;
    ReadNotes notes;
};

// Reads structure files into structures. Holds no state; never throws:
// whatever could be read is returned.
class StructureReader {
public:
    // CIF: cell, space group and the atom loop of the first data block with atoms.
    CrystalStructure readCifFile(const std::string& path, ReadNotes* notes = nullptr) const;
    // FOX XML: cell, space group and every atom of the first crystal,
    // molecules placed by their quaternion and position, lone atoms as
    // written (fractional).
    CrystalStructure readFoxXMLFile(const std::string& path, ReadNotes* notes = nullptr) const;

    // Every crystal of a FOX XML file, in file order, named by its Name
    // attribute (CifBlock serves as the record of one crystal too).
    std::vector<CifBlock> readFoxCrystals(const std::string& path, ReadNotes* notes = nullptr) const;
    std::vector<CifBlock> readFoxCrystalsStream(std::istream& in, const std::string& path,
                                                ReadNotes* notes = nullptr) const;

    // Every data block with atoms, in file order. `notes` gets whether the file
    // opened and the problems of blocks without atoms.
    std::vector<CifBlock> readCifBlocks(const std::string& path, ReadNotes* notes = nullptr) const;
    std::vector<CifBlock> readCifBlocksStream(std::istream& in, const std::string& path,
                                              ReadNotes* notes = nullptr) const;

    // SHELX .res/.ins: CELL, LATT, SYMM, SFAC, FVAR, atom lines with free
    // variables and site occupation factors, TITL kept as the title.
    CrystalStructure readShelxFile(const std::string& path, ReadNotes* notes = nullptr) const;
    CrystalStructure readShelxStream(std::istream& in, const std::string& path, ReadNotes* notes = nullptr) const;

    // The same from an open stream; `path` is only used for the log lines.
    CrystalStructure readCifStream(std::istream& in, const std::string& path, ReadNotes* notes = nullptr) const;
    CrystalStructure readFoxXMLStream(std::istream& in, const std::string& path, ReadNotes* notes = nullptr) const;
};
