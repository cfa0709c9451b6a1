// The K nearest neighbours of N pdf-modified fingerprints without the matrix,
// for sizes whose structures would take longer to make than to compare: 1,000
// real fingerprints of seeded Cimetidine candidates, each sample of row i
// taken from real row i mod 1000 times (1 + 0.02·u), u uniform in [-1, 1),
// seeded. Prints the CPU and wall seconds of making the rows and of the
// comparison; peak memory is read from outside (/usr/bin/time).
//   run_synthetic_neighbours N [--neighbours K] [--threads T]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/candidate_structures.h"
#include "bench/process_clock.h"
#include "similarity/nearest_neighbours.h"
#include "similarity/similarity_run.h"


int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_synthetic_neighbours N [--neighbours K] [--threads T]\n");
        return 2;
    }
    const std::size_t n = std::strtoull(argv[1], nullptr, 10);
    std::size_t k = 10;
    unsigned threads = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--neighbours" && i + 1 < argc) k = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    ProcessClock stage;
    constexpr int real = 1000;
    const SimilaritySettings& settings = methodInfo(SimilarityMethod::PdfModified).defaults;
    SimilarityOptions options;
    options.threads = threads;
    const FingerprintSet source =
        computeFingerprints(candidates::make(real), SimilarityMethod::PdfModified, settings, options);
    FingerprintRows rows;
    rows.count = n;
    rows.length = source.rows.length;
    rows.values.resize(n * rows.length);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    for (std::size_t i = 0; i < n; ++i) {
        const float* from = source.rows.row(i % real);
        float* to = rows.values.data() + i * rows.length;
        for (std::size_t j = 0; j < rows.length; ++j) to[j] = from[j] * (1 + jitter(random));
    }
    stage.report("N=" + std::to_string(n) + " rows");
    NeighbourLists neighbours(n, k);
    gramMeasures(rows, source.form, threads, [&](const MeasureBlock& block) { neighbours.add(block); });
    stage.report("N=" + std::to_string(n) + " neighbours");
    std::printf("N=%zu first row's nearest: %zu at %.4f\n", n, neighbours.lists()[0][0].index,
                double(neighbours.lists()[0][0].distance));
    return 0;
}
