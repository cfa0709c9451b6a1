// Arbitrary text as the settings of a command ("from to step peak-width
// method-number"): whatever the settings check accepts must run on a small
// crystal and give real dissimilarities: not a number only when no distance
// of a crystal falls in the compared range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_checks.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

LoadedStructure salt(const char* name, float a) {
    LoadedStructure s;
    s.fileName = name;
    s.setCell(a, a, a, 90, 90, 90);
    s.setSpaceGroup("F m -3 m");
    s.addAtom(AtomSite(0, 0, 0, "Na1", std::string("Na")));
    s.addAtom(AtomSite(0.5f, 0.5f, 0.5f, "Cl1", std::string("Cl")));
    return s;
}

constexpr SimilarityMethod kMethods[] = {SimilarityMethod::PdfModified, SimilarityMethod::Pdf,
                                         SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                         SimilarityMethod::Cumulative};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setRunLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* p = text.c_str();
    char* end = nullptr;
    double values[5] = {0, 10, 0.01, 0.1, 0};
    for (double& v : values) {
        v = std::strtod(p, &end);
        if (end == p) break;
        p = end;
    }
    const SimilarityMethod method = kMethods[static_cast<std::size_t>(std::fabs(std::fmod(
                                                std::isfinite(values[4]) ? values[4] : 0, 5.0)))];
    SimilaritySettings s = methodInfo(method).defaults;
    s.from = values[0];
    s.to = values[1];
    s.step = values[2];
    if (usesGaussian(method)) s.peakWidth = values[3];
    const std::string refused = validateSettings(method, s);
    if (!refused.empty()) return 0;  // refused with its reason: nothing to run
    fuzzcheck::require(comparedSampleCount(method, s) >= 2);
    // Accepted, and small enough to run here: it must give real numbers.
    const double samples = double(comparedSampleCount(method, s));
    if (s.to > 12 || samples > 20000 || (method == SimilarityMethod::DistanceAngle && s.step < 0.05)) return 0;
    if (!resourceProblem(method, s, 2, true, 1, 2e8).empty()) return 0;
    SimilarityOptions options;
    options.threads = 1;
    const LoadedStructure a = salt("a", 5.64f), b = salt("b", 6.29f);
    const SimilarityResult r = runSimilarity({a, b}, method, s, options);
    fuzzcheck::require(r.error.empty() && r.matrix.size() == 2);
    // Infinite when the two share no sample (the measures divide by Σab);
    // not a number only when a fingerprint holds nothing in the compared range
    // (no distance of the crystal falls there), which its diagonal shows.
    const float ab = r.matrix[0][1];
    if (std::isnan(ab)) fuzzcheck::require(std::isnan(r.matrix[0][0]) || std::isnan(r.matrix[1][1]));
    return 0;
}
