#include "matching/primitive_cell.h"

#include <algorithm>
#include <cmath>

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

// The translations other than lattice vectors that map every atom onto one
// of its species (fractional, wrapped): a smaller cell exists only when there
// are any. Checked against the rarest species' atoms, far cheaper than a full
// symmetry search.
std::vector<Vector3> pureTranslations(const MatchCell& cell, double tolerance) {
    const auto [rarest, first] = rarestSpecies(cell.species);
    const auto near = [&](const Vector3& p, const Vector3& q) {
        Vector3 d{};
        for (int k = 0; k < 3; ++k) d[k] = p[k] - q[k] - std::nearbyint(p[k] - q[k]);
        const Vector3 c = cartesianOf(cell.lattice, d);
        return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < tolerance * tolerance;
    };
    std::vector<Vector3> found;
    for (std::size_t j = 0; j < cell.frac.size(); ++j) {
        if (j == first || cell.species[j] != rarest) continue;
        Vector3 t{};
        for (int k = 0; k < 3; ++k) t[k] = wrapped(cell.frac[j][k] - cell.frac[first][k]);
        bool maps = true;
        // The mean over all atoms of where each lands, so that one atom's
        // noise does not bend the smaller cell.
        Vector3 sum{};
        for (std::size_t i = 0; i < cell.frac.size() && maps; ++i) {
            const Vector3 moved{cell.frac[i][0] + t[0], cell.frac[i][1] + t[1], cell.frac[i][2] + t[2]};
            maps = false;
            for (std::size_t m = 0; m < cell.frac.size() && !maps; ++m)
                if (cell.species[m] == cell.species[i] && near(moved, cell.frac[m])) {
                    maps = true;
                    for (int k = 0; k < 3; ++k) {
                        const double d = cell.frac[m][k] - moved[k];
                        sum[k] += d - std::nearbyint(d);
                    }
                }
        }
        if (!maps) continue;
        for (int k = 0; k < 3; ++k) t[k] = wrapped(t[k] + sum[k] / double(cell.frac.size()));
        found.push_back(t);
    }
    return found;
}

// A cell of `multiple` times smaller volume spanned by the translations and
// the cell's own vectors: the three shortest independent such vectors whose
// cell has that volume. False when none is found among the shortest.
bool primitiveLattice(const MatchCell& cell, const std::vector<Vector3>& translations, std::size_t multiple,
                      Lattice& lattice) {
    std::vector<std::pair<double, Vector3>> candidates;
    std::vector<Vector3> points{Vector3{0, 0, 0}};
    points.insert(points.end(), translations.begin(), translations.end());
    for (const Vector3& p : points)
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const Vector3 f{p[0] + i, p[1] + j, p[2] + k};
                    const Vector3 c = cartesianOf(cell.lattice, f);
                    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                    if (length > 1e-6) candidates.push_back({length, f});
                }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& x, const auto& y) { return x.first != y.first ? x.first < y.first : x.second < y.second; });
    const std::size_t limit = std::min<std::size_t>(candidates.size(), 40);
    const double wanted = 1.0 / double(multiple);
    for (std::size_t a = 0; a < limit; ++a)
        for (std::size_t b = a + 1; b < limit; ++b)
            for (std::size_t c = b + 1; c < limit; ++c) {
                const Lattice f{candidates[a].second, candidates[b].second, candidates[c].second};
                if (std::fabs(std::fabs(volumeOf(f)) - wanted) > 1e-6) continue;
                for (int r = 0; r < 3; ++r) lattice[r] = cartesianOf(cell.lattice, f[r]);
                if (volumeOf(lattice) < 0)
                    for (double& v : lattice[2]) v = -v;
                return true;
            }
    return false;
}

}  // namespace

MatchCell primitiveReducedCell(const MatchCell& cell, double symprec) {
    const std::size_t n = cell.frac.size();
    MatchCell out;
    const std::vector<Vector3> translations = pureTranslations(cell, symprec);
    if (translations.empty()) {
        if (rebased(cell, cell.lattice, 1e-6, n, out)) return out;
        return cell;
    }
    // The translations span the primitive cell directly; spglib's full
    // symmetry search (tens of milliseconds for a centred cubic cell) is the
    // fallback for what that does not settle.
    const std::size_t multiple = translations.size() + 1;
    Lattice primitive{};
    if (n % multiple == 0 && primitiveLattice(cell, translations, multiple, primitive) &&
        rebased(cell, primitive, symprec, n / multiple, out))
        return out;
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
