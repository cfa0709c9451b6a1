#pragma once

#include <string>
#include <vector>

#include "matching/lattice_mappings.h"
#include "model/crystal_structure.h"

// Tolerances of a match, as structure matchers commonly state them.
struct MatchOptions {
    double lengthTolerance = 0.2;  // fractional: cell lengths may differ by a factor 1 + ltol
    double siteTolerance = 0.3;    // largest displacement, as a fraction of (V/N)^(1/3)
    double angleTolerance = 5;     // degrees
    bool scale = true;             // compare at one volume per atom
    bool includeHydrogens = false;
    int largestSupercell = 8;      // a supercell relation beyond this many cells is refused
};

// One atom of A and the atom of B it went to (indices into each structure's
// cell atoms, labels as read), with its displacement after the best overlay.
struct AtomPairing {
    std::size_t atomA = 0, atomB = 0;
    std::string labelA, labelB;
    double displacement = 0;  // Å
};

struct MatchResult {
    bool same = false;
    std::string problem;  // the input cannot be matched (the matcher's error), else empty
    std::string reason;   // why "different", when it is
    double rms = 0, largest = 0;                        // Å, in the averaged cell
    double rmsNormalised = 0, largestNormalised = 0;    // over (V/N)^(1/3)
    double lengthScale = 0;                             // (V/N)^(1/3), Å
    int supercell = 1;                                  // cells of the smaller primitive cell in the larger
    bool smallerIsA = true;                             // which structure `transformation` acts on
    IntegerMatrix transformation{};                     // the matched cell in the smaller's reduced primitive vectors
    Vector3 shift{};                                    // origin shift, fractional in the matched cell
    std::size_t primitiveAtomsA = 0, primitiveAtomsB = 0;
    std::vector<AtomPairing> mapping;                   // every atom of the larger primitive cell, A's side first
};

// Whether two periodic structures are the same crystal under the tolerances:
// both reduced to primitive cells with reduced bases (spglib), optionally
// scaled to one volume per atom, every correspondence of lattices within the
// length and angle tolerances tried (supercells included), every origin shift
// that puts an atom of the rarest species onto one of B's, atoms assigned
// species by species by an optimal assignment on periodic distances, and the
// best kept. Same when every atom lies within the site tolerance of its partner.
MatchResult matchStructures(CrystalStructure& a, CrystalStructure& b, const MatchOptions& options = MatchOptions());
