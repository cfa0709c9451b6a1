// One whole comparison of N seeded Cimetidine candidates, for the scaling
// table: prints one line of figures (CPU and wall seconds of the fingerprints
// and of the matrix stage together, per method). Peak memory is read from
// outside (scripts/bench-scaling.sh runs it under /usr/bin/time).
//   run_scaling N METHOD [--neighbours K] [--no-matrix] [--threads T]
// METHOD is a method's name or "all" (every method on one set of structures).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/candidate_structures.h"
#include "bench/process_clock.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: run_scaling N METHOD [--neighbours K] [--no-matrix] [--threads T]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const std::string methodName = argv[2];
    ComparisonRequest request;
    SimilarityOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--neighbours" && i + 1 < argc) request.neighbours = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--no-matrix") request.matrix = false;
        else if (arg == "--threads" && i + 1 < argc) options.threads = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    std::vector<SimilarityMethod> methods;
    SimilarityMethod one;
    if (methodName == "all")
        methods = {SimilarityMethod::PdfModified, SimilarityMethod::Pdf, SimilarityMethod::DistanceAngle,
                   SimilarityMethod::Histogram, SimilarityMethod::Cumulative};
    else if (methodFromName(methodName, one))
        methods = {one};
    else
        return 2;

    setRunLogEnabled(false);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const std::vector<LoadedStructure> structures = candidates::make(n);
    const double readWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("N=%d read cpu %.2f s wall %.2f s\n", n, cpuSeconds() - cpuStart, readWall);
    std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned;
    for (SimilarityMethod method : methods) planned.push_back({method, methodInfo(method).defaults});
    SharedPairFingerprints sharedPairs(planned);
    options.sharedPairs = &sharedPairs;
    for (SimilarityMethod method : methods) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        const SimilarityResult result =
            runComparison(structures, method, methodInfo(method).defaults, request, options);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("N=%d %s cpu %.2f s wall %.2f s matrix %zu neighbours %zu\n", n, methodInfo(method).name,
                    cpuSeconds() - c0, wall, result.matrix.size(), result.neighbours.size());
        std::fflush(stdout);
    }
    std::printf("N=%d total cpu %.2f s wall %.2f s\n", n, cpuSeconds() - cpuStart,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
