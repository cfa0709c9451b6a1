// Twenty candidate solutions of one molecular crystal (one compound, one space
// group, general positions): their matrices must not move when the way the
// fingerprints are normalised or summed changes, because the measure ignores a
// common scale. The fixture holds the matrices of four methods at full float
// precision; TESSARA_WRITE_CANDIDATE_FIXTURE=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/candidate_structures.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

const char* const fixturePath = TESSARA_FIXTURES "/candidate_matrices.txt";
constexpr int candidateCount = 20;

struct Case {
    SimilarityMethod method;
    double tolerance;
};

// Distance-angle gets a looser bound: its angles are computed more accurately
// than when the fixture was made.
const Case cases[] = {{SimilarityMethod::PdfModified, 1e-5},
                      {SimilarityMethod::DistanceAngle, 1e-4},
                      {SimilarityMethod::Histogram, 1e-5},
                      {SimilarityMethod::Cumulative, 1e-5}};

std::map<std::string, SimilarityMatrix> readFixture() {
    std::map<std::string, SimilarityMatrix> matrices;
    std::ifstream in(fixturePath);
    std::string line, method;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("method ", 0) == 0) {
            method = line.substr(7);
            continue;
        }
        std::istringstream row(line);
        std::vector<float> values;
        float v;
        while (row >> v) values.push_back(v);
        matrices[method].push_back(values);
    }
    return matrices;
}

}  // namespace

TEST(CandidateMatrices, AgreeWithTheCommittedMatrices) {
    if (candidates::cimetidinePath().empty()) GTEST_SKIP() << "Cimetidine.xml not found";
    setRunLogEnabled(false);
    const std::vector<LoadedStructure> structures = candidates::make(candidateCount);
    const bool write = std::getenv("TESSARA_WRITE_CANDIDATE_FIXTURE") != nullptr;
    const std::map<std::string, SimilarityMatrix> expected = write ? std::map<std::string, SimilarityMatrix>{}
                                                                   : readFixture();
    std::ostringstream out;
    out << "# " << candidateCount << " seeded cimetidine candidates, default settings; one matrix per method\n";
    out.precision(9);
    for (const Case& c : cases) {
        const char* name = methodInfo(c.method).name;
        const SimilarityResult result = runSimilarity(structures, c.method, methodInfo(c.method).defaults);
        ASSERT_EQ(result.matrix.size(), std::size_t(candidateCount));
        out << "method " << name << "\n";
        for (const auto& row : result.matrix) {
            for (std::size_t j = 0; j < row.size(); ++j) out << (j ? " " : "") << row[j];
            out << "\n";
        }
        if (write) continue;
        const auto found = expected.find(name);
        ASSERT_NE(found, expected.end()) << name << " missing from " << fixturePath;
        ASSERT_EQ(found->second.size(), result.matrix.size());
        double worst = 0;
        for (std::size_t i = 0; i < result.matrix.size(); ++i)
            for (std::size_t j = 0; j < result.matrix.size(); ++j)
                worst = std::max(worst, std::fabs(double(result.matrix[i][j]) - found->second[i][j]));
        std::printf("%-15s largest change from the committed matrix %.2e\n", name, worst);
        EXPECT_LT(worst, c.tolerance) << name;
    }
    setRunLogEnabled(true);
    if (write) std::ofstream(fixturePath) << out.str();
}
