// G(r) against ASE: NaCl, Si and rutile, our reduced pair distribution
// function beside the one made from ase.ga.utilities.get_rdf on a large
// supercell and smeared with the same unit-area Gaussian
// (tests/fixtures/make_ase_gr.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "similarity/fingerprint_comparison.h"
#include "similarity/similarity_run.h"

namespace {

// Reads the fixture as "gr <name>" header lines, each followed by one line of whitespace-separated
// values; only the first word after "gr " names the curve, lines without that prefix are skipped,
// and a repeated name appends to the same curve.
std::map<std::string, std::vector<float>> readAse() {
    std::map<std::string, std::vector<float>> curves;
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/ase_gr.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("gr ", 0) != 0) continue;
        std::istringstream header(line.substr(3));
        std::string name;
        header >> name;
        std::getline(in, line);
        std::istringstream values(line);
        float v;
        while (values >> v) curves[name].push_back(v);
    }
    return curves;
}

// Averages over the inclusive range first..last, so 500..1000 covers 501 samples; last must be
// below g.size().
double meanOver(const std::vector<float>& g, std::size_t first, std::size_t last) {
    double sum = 0;
    for (std::size_t j = first; j <= last; ++j) sum += g[j];
    return sum / double(last - first + 1);
}

}  // namespace

TEST(AseGr, ReducedPdfAgreesWithAse) {
    setRunLogEnabled(false);
    const std::map<std::string, std::vector<float>> ase = readAse();
    const std::map<std::string, std::string> files = {
        {"rocksalt", std::string(TESSARA_FIXTURES) + "/invariance/rocksalt__own.cif"},
        {"silicon", "/usr/share/avogadro2/crystals/elements/Si-Silicon.cif"},
        {"rutile", std::string(TESSARA_FIXTURES) + "/invariance/rutile__own.cif"}};
    // Each fixture curve needs a structure here, because ase.at(name) below looks every one up.
    ASSERT_EQ(ase.size(), files.size());
    SimilaritySettings settings = methodInfo(SimilarityMethod::Pdf).defaults;
    // Selects G(r) itself rather than the method's other option.
    settings.methodOption = false;  // G(r) itself
    for (const auto& [name, path] : files) {
        const LoadedFile file = loadStructureFile(path);
        if (!file.report.opened) GTEST_SKIP() << path << " absent (Debian package libavogadro-data)";
        const std::vector<float> ours = computeFingerprint(file.structure, SimilarityMethod::Pdf, settings).curve;
        const std::vector<float>& reference = ase.at(name);
        ASSERT_EQ(ours.size(), reference.size()) << name;
        // The signed comparison runs from 0 to 10 with step 0.01, so indices 500 to 1000 match the
        // 5 to 10 Å printed below.
        const float measure = compareSignedFingerPrints(ours, reference, 0, 10, 0.01f);
        // A second check beside the measure: the average level of each curve over 5 to 10 Å must
        // agree within 0.05.
        const double meanOurs = meanOver(ours, 500, 1000), meanAse = meanOver(reference, 500, 1000);
        std::printf("%-9s measure %.2e, mean over 5-10 A: ours %.4f, ASE %.4f\n", name.c_str(), measure, meanOurs,
                    meanAse);
        EXPECT_LT(measure, 5e-3) << name;
        EXPECT_NEAR(meanOurs, meanAse, 0.05) << name;
    }
    setRunLogEnabled(true);
}
