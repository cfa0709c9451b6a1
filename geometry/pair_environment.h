#pragma once

#include <vector>

#include "geometry/atom_environment.h"

// One interatomic distance seen from a centre atom. Both weights carry the
// centre's share of the cell, multiplicity / N, so that sums over pairs are
// averages over every atom of the cell: `weight` = m_i o_i m_j o_j (masses
// and occupancies) and `count` = o_i o_j, each times that share.
struct AtomPair {
    double distance;  // Å
    float weight;
    float count;
};

// The pair distances around a structure's asymmetric unit. Every centre atom
// sees every other atom within reach exactly once: the other centre atoms (in
// list order), then the environment atoms (in list order). Pairs at or beyond
// the reach are not kept: no fingerprint can use them. Nor are atoms on one
// site (a mixed or disordered site listed as several atoms): they are
// alternatives, never neighbours.
class PairEnvironment : public AtomEnvironment {
public:
    PairEnvironment(const CrystalStructure& structure, int cutoffRadius, bool includeHydrogens, double reach);

    // Cell range, atoms and pairs, unless pairs exist already.
    void buildEnvironment();
    const std::vector<AtomPair>& pairs() const { return pairs_; }

private:
    void computePairs();
    std::vector<AtomPair> pairs_;
};
