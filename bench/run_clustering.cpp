// The dendrogram's merges of an N x N matrix of seeded random distances (the
// worst case: no structure to exploit), timed from outside.
//   run_clustering N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "similarity/clustering.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_clustering N\n");
        return 2;
    }
    const std::size_t n = std::strtoull(argv[1], nullptr, 10);
    SimilarityMatrix matrix(n, std::vector<float>(n, 0.0f));
    std::mt19937 random(3);
    std::uniform_real_distribution<float> distance(0.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) matrix[i][j] = matrix[j][i] = distance(random);
    const auto start = std::chrono::steady_clock::now();
    const Clustering clustering = clusterMatrix(matrix);
    std::printf("N=%zu clustering wall %.2f s, last merge at %.4f\n", n,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                n > 1 ? double(clustering.distances.back()) : 0.0);
    return 0;
}
