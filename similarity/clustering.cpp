#include "similarity/clustering.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace {

constexpr float kDead = -1.0f;

// The merged pairs as a bitmap over the matrix, so that asking about a pair
// costs nothing however many merges there are. Pairs outside the matrix can
// never match an entry and are left out.
class MergedPairs {
public:
    explicit MergedPairs(std::size_t n) : n_(n), bits_(n * n, 0) {}
    MergedPairs(std::size_t n, const std::vector<MergePair>& merges) : MergedPairs(n) {
        for (const MergePair& m : merges) add(m);
    }

    void add(MergePair m) {
        if (inside(m.first) && inside(m.second))
            bits_[static_cast<std::size_t>(m.first) * n_ + static_cast<std::size_t>(m.second)] = 1;
    }
    bool contains(std::size_t a, std::size_t b) const { return bits_[a * n_ + b] != 0; }

private:
    bool inside(int i) const { return i >= 0 && static_cast<std::size_t>(i) < n_; }

    std::size_t n_;
    std::vector<unsigned char> bits_;
};

void requireSquare(const SimilarityMatrix& matrix) {
    for (const std::vector<float>& row : matrix)
        if (row.size() != matrix.size()) throw std::invalid_argument("similarity matrix is not square");
}

float& upper(SimilarityMatrix& w, std::size_t a, std::size_t b) { return a < b ? w[a][b] : w[b][a]; }

MergePair closestPair(const SimilarityMatrix& w, const MergedPairs& merged) {
    float best = 1.0e9f;
    MergePair result{0, 0};
    const std::size_t n = w.size();
    for (std::size_t b = 0; b < n; ++b) {
        const std::vector<float>& row = w[b];
        for (std::size_t i = b + 1; i < n; ++i) {
            const float v = row[i];
            if (v == kDead || merged.contains(b, i)) continue;
            // <= so that the last of equal values wins; NaN never compares true.
            if (v <= best) {
                best = v;
                result = {static_cast<int>(b), static_cast<int>(i)};
            }
        }
    }
    return result;
}

// Only row and column p and q change, and each new (k, q) needs only the old
// (k, p) and (k, q): writing q first and p after reads nothing already written.
void mergeInPlace(SimilarityMatrix& w, MergePair pq, const MergedPairs& merged) {
    const std::size_t n = w.size();
    const auto p = static_cast<std::size_t>(pq.first);
    const auto q = static_cast<std::size_t>(pq.second);
    const auto live = [&](std::size_t a, std::size_t b) {
        const std::size_t u = std::min(a, b), v = std::max(a, b);
        return w[u][v] != kDead && !merged.contains(u, v);
    };
    if (p != q) {
        for (std::size_t k = 0; k < n; ++k) {
            if (k == p || k == q || !live(k, q)) continue;
            upper(w, k, q) = (upper(w, k, p) + upper(w, k, q)) * 0.5f;
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        if (k != p && live(k, p)) upper(w, k, p) = kDead;
}

// The fallback when no entry qualifies: the two highest-numbered live
// clusters, the pair a tie among the live ones would pick.
MergePair lastLivePair(const std::vector<unsigned char>& dead) {
    MergePair pair{-1, -1};
    for (int i = static_cast<int>(dead.size()) - 1; i >= 0 && pair.first < 0; --i) {
        if (dead[static_cast<std::size_t>(i)]) continue;
        if (pair.second < 0)
            pair.second = i;
        else
            pair.first = i;
    }
    return pair;
}

}  // namespace

bool isMerged(int a, int b, const std::vector<MergePair>& merges) {
    return std::any_of(merges.begin(), merges.end(), [&](MergePair m) { return m.first == a && m.second == b; });
}

MergePair findClosestPair(const SimilarityMatrix& working, const std::vector<MergePair>& merges) {
    requireSquare(working);
    return closestPair(working, MergedPairs(working.size(), merges));
}

SimilarityMatrix mergeRows(const SimilarityMatrix& working, MergePair pq, const std::vector<MergePair>& merges) {
    requireSquare(working);
    const auto n = static_cast<long long>(working.size());
    if (pq.first < 0 || pq.second < 0 || pq.first >= n || pq.second >= n)
        throw std::invalid_argument("merge pair outside the matrix");
    SimilarityMatrix result = working;
    mergeInPlace(result, pq, MergedPairs(working.size(), merges));
    return result;
}

namespace {

// The working values of the upper triangle, packed row by row, and for each
// row the entry a full scan of that row would choose: the smallest qualifying
// value, the last of equal ones. A merge changes two rows and one column, so
// only the rows it touches are looked at again, and choosing the next pair is
// one pass over the rows instead of one over the whole triangle.
class Working {
public:
    explicit Working(const SimilarityMatrix& m) : n_(m.size()), values_(n_ * (n_ - 1) / 2), dead_(n_, 0), best_(n_) {
        for (std::size_t a = 0; a < n_; ++a)
            for (std::size_t b = a + 1; b < n_; ++b) at(a, b) = m[a][b];
        for (std::size_t a = 0; a < n_; ++a) rescan(a);
    }

    // The row-major last of the smallest qualifying values, or (0, 0).
    MergePair closest() const {
        float best = 1.0e9f;
        MergePair result{0, 0};
        for (std::size_t a = 0; a < n_; ++a) {
            const Best& b = best_[a];
            if (b.column == none || !(b.value <= best)) continue;
            best = b.value;
            result = {static_cast<int>(a), static_cast<int>(b.column)};
        }
        return result;
    }

    float value(std::size_t a, std::size_t b) const { return values_[index(a, b)]; }
    const std::vector<unsigned char>& dead() const { return dead_; }

    // As mergeInPlace: each live (k, q) becomes the mean of the old (k, p) and
    // (k, q); every live (k, p) becomes dead; p's row and column leave.
    void merge(MergePair pq) {
        const auto p = static_cast<std::size_t>(pq.first), q = static_cast<std::size_t>(pq.second);
        dead_[p] = 1;
        if (p != q)
            for (std::size_t k = 0; k < n_; ++k) {
                if (k == p || k == q || dead_[k]) continue;
                float& kq = at(k, q);
                if (kq == kDead) continue;
                const float old = kq;
                kq = (at(k, p) + kq) * 0.5f;
                if (k < q) changed(k, q, old);
            }
        for (std::size_t k = 0; k < n_; ++k)
            if (k != p && k != q && !dead_[k] && at(k, p) != kDead) at(k, p) = kDead;
        // Rows that chose an entry of p, and p's and q's own rows.
        for (std::size_t k = 0; k < p; ++k)
            if (best_[k].column == p) rescan(k);
        best_[p] = Best{};
        if (q < n_) rescan(q);
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Best {
        float value = 0;
        std::size_t column = none;
    };

    std::size_t index(std::size_t a, std::size_t b) const {
        const std::size_t u = std::min(a, b), v = std::max(a, b);
        return u * n_ - u * (u + 1) / 2 + (v - u - 1);
    }
    float& at(std::size_t a, std::size_t b) { return values_[index(a, b)]; }
    bool qualifies(std::size_t a, std::size_t b) const {
        const float v = values_[index(a, b)];
        return !dead_[a] && !dead_[b] && v != kDead && v <= 1.0e9f;
    }

    void rescan(std::size_t a) {
        Best b;
        if (!dead_[a])
            for (std::size_t i = a + 1; i < n_; ++i) {
                if (!qualifies(a, i)) continue;
                const float v = values_[index(a, i)];
                if (b.column == none || v <= b.value) b = Best{v, i};
            }
        best_[a] = b;
    }

    // Entry (k, q), k < q, went from `old` to its present value.
    void changed(std::size_t k, std::size_t q, float old) {
        Best& b = best_[k];
        const float v = values_[index(k, q)];
        const bool ok = qualifies(k, q);
        if (ok && (b.column == none || v < b.value || (v == b.value && q >= b.column))) b = Best{v, q};
        else if (b.column == q && !(ok && v == old)) rescan(k);
    }

    std::size_t n_;
    std::vector<float> values_;
    std::vector<unsigned char> dead_;
    std::vector<Best> best_;
};

}  // namespace

Clustering clusterMatrix(const SimilarityMatrix& matrix) {
    requireSquare(matrix);
    Clustering clustering;
    const std::size_t n = matrix.size();
    if (n < 2) return clustering;

    Working w(matrix);
    clustering.merges.reserve(n - 1);
    clustering.distances.reserve(n - 1);
    while (clustering.merges.size() < n - 1) {
        MergePair pair = w.closest();
        if (pair.first == pair.second) pair = lastLivePair(w.dead());
        const float value = w.value(static_cast<std::size_t>(pair.first), static_cast<std::size_t>(pair.second));
        clustering.merges.push_back(pair);
        clustering.distances.push_back(value == kDead ? std::numeric_limits<float>::quiet_NaN() : value);
        w.merge(pair);
    }
    return clustering;
}
