#include "matching/primitive_cell.h"

#include <cmath>
#include <limits>

extern "C" {
#include <spglib.h>
}

namespace {

// spglib holds cell vectors as columns.
void toColumns(const Lattice& l, double out[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) out[k][i] = l[i][k];
}

Lattice fromColumns(const double in[3][3]) {
    Lattice l{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) l[i][k] = in[k][i];
    return l;
}

double wrapped(double f) { return f - std::floor(f); }

// The atoms of `cell` in the cell `lattice` (a cell of the same crystal,
// Niggli-reduced here): positions that fall within `symprec` Å of a kept atom
// of the same species are that atom. Null when the count is not `expected`.
bool rebased(const MatchCell& cell, const Lattice& lattice, double symprec, std::size_t expected, MatchCell& out) {
    double columns[3][3];
    toColumns(lattice, columns);
    out = MatchCell{};
    out.lattice = spg_niggli_reduce(columns, symprec) ? fromColumns(columns) : lattice;
    const Lattice inverse = inverseOf(out.lattice);
    // Each kept atom sits at the mean of the positions it stands for, so that
    // neither the atoms' order nor one atom's noise decides where it is.
    std::vector<Vector3> sums;
    std::vector<int> counts;
    for (std::size_t i = 0; i < cell.frac.size(); ++i) {
        const Vector3 f = fractionalOf(inverse, cartesianOf(cell.lattice, cell.frac[i]));
        const Vector3 w{wrapped(f[0]), wrapped(f[1]), wrapped(f[2])};
        std::size_t j = 0;
        Vector3 d{};
        for (; j < out.frac.size(); ++j) {
            if (out.species[j] != cell.species[i]) continue;
            for (int k = 0; k < 3; ++k) d[k] = w[k] - out.frac[j][k] - std::nearbyint(w[k] - out.frac[j][k]);
            const Vector3 c = cartesianOf(out.lattice, d);
            if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < symprec * symprec) break;
        }
        if (j < out.frac.size()) {
            for (int k = 0; k < 3; ++k) sums[j][k] += out.frac[j][k] + d[k];
            ++counts[j];
            continue;
        }
        out.frac.push_back(w);
        out.species.push_back(cell.species[i]);
        out.source.push_back(cell.source[i]);
        sums.push_back(w);
        counts.push_back(1);
        if (out.frac.size() > expected) return false;
    }
    for (std::size_t j = 0; j < out.frac.size(); ++j)
        for (int k = 0; k < 3; ++k) out.frac[j][k] = wrapped(sums[j][k] / counts[j]);
    return out.frac.size() == expected;
}

}  // namespace

MatchCell primitiveReducedCell(const MatchCell& cell, double symprec) {
    const std::size_t n = cell.frac.size();
    MatchCell out;
    // spglib's buffers must hold four times the atoms: standardising may enlarge a cell.
    double lattice[3][3];
    toColumns(cell.lattice, lattice);
    std::vector<double> positions(4 * n * 3);
    std::vector<int> types(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) positions[3 * i + k] = cell.frac[i][k];
        types[i] = cell.species[i];
    }
    // Only the primitive cell's vectors are taken (without idealising, they
    // are translations of the crystal in its own frame); the atoms are the
    // cell's own, so that each keeps its source.
    const int found = spg_standardize_cell(lattice, reinterpret_cast<double(*)[3]>(positions.data()), types.data(),
                                           static_cast<int>(n), 1, 1, symprec);
    if (found > 0 && static_cast<std::size_t>(found) < n && n % static_cast<std::size_t>(found) == 0 &&
        rebased(cell, fromColumns(lattice), symprec, static_cast<std::size_t>(found), out))
        return out;
    if (rebased(cell, cell.lattice, 1e-6, n, out)) return out;
    return cell;
}
