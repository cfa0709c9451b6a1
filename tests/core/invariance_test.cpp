// A fingerprint describes the crystal, not the file: fifteen real crystals
// (three with distances on histogram bin edges), each written eight ways (its
// own group, P 1, two supercells, two other origins with the file's own
// operators, one of them in eighths and 24ths, another cell of the lattice,
// other orbit members moved by a lattice vector;
// tests/fixtures/make_invariance_set.py), and
// Cimetidine's FOX file beside its CIF forms. With every method, the files of
// one crystal must compare as identical and nearer to each other than to any
// other crystal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

struct Entry {
    std::string crystal, variant;
};

}  // namespace

TEST(Invariance, SameCrystalWrittenEightWaysIsOneCrystalToEveryMethod) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (const auto& file : fs::directory_iterator(std::string(TESSARA_FIXTURES) + "/invariance"))
        if (file.path().extension() == ".cif") paths.push_back(file.path().string());
    std::sort(paths.begin(), paths.end());
    const std::string fox = std::string(TESSARA_FOX_DIR) + "/Cimetidine.xml";
    if (fs::exists(fox)) paths.push_back(fox);

    setRunLogEnabled(false);
    std::vector<LoadedStructure> structures;
    std::vector<Entry> entries;
    for (const std::string& path : paths) {
        LoadedFile file = loadStructureFile(path);
        ASSERT_TRUE(loadSucceeded(file.report)) << loadProblemLine(file.report);
        const std::string stem = fs::path(path).stem().string();
        const std::size_t split = stem.find("__");
        entries.push_back(split == std::string::npos ? Entry{"cimetidine", "fox"}
                                                     : Entry{stem.substr(0, split), stem.substr(split + 2)});
        file.structure.setId(static_cast<int>(structures.size()));
        structures.push_back(std::move(file.structure));
    }
    ASSERT_GE(structures.size(), 120u);

    // Every variant expands to its crystal's cell content (times the supercell's volume).
    std::map<std::string, std::size_t> ownCount;
    for (std::size_t i = 0; i < structures.size(); ++i)
        if (entries[i].variant == "own") ownCount[entries[i].crystal] = structures[i].getCellAtoms().size();
    for (std::size_t i = 0; i < structures.size(); ++i) {
        const std::size_t factor = entries[i].variant == "super211" ? 2 : entries[i].variant == "super222" ? 8 : 1;
        EXPECT_EQ(structures[i].getCellAtoms().size(), ownCount[entries[i].crystal] * factor)
            << entries[i].crystal << " " << entries[i].variant;
    }

    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::Pdf, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram, SimilarityMethod::Cumulative, SimilarityMethod::Powder}) {
        const char* name = methodInfo(method).name;
        const SimilarityResult result = runSimilarity(structures, method, methodInfo(method).defaults);
        ASSERT_EQ(result.matrix.size(), structures.size()) << name;
        double worstWithin = 0;
        std::string worstPair;
        // Pyrophyllite's dummy atoms (X) scatter no X-rays: it has no pattern, and says so.
        const auto described = [&](std::size_t i) {
            return method != SimilarityMethod::Powder || entries[i].crystal != "pyrophyllite";
        };
        for (std::size_t i = 0; i < structures.size(); ++i) {
            if (!described(i)) {
                EXPECT_TRUE(std::isnan(result.matrix[i][(i + 1) % structures.size()])) << name;
                continue;
            }
            double nearestOther = INFINITY, farthestOwn = 0;
            for (std::size_t j = 0; j < structures.size(); ++j) {
                if (i == j || !described(j)) continue;
                const double d = result.matrix[i][j];
                if (entries[i].crystal == entries[j].crystal) {
                    farthestOwn = std::max(farthestOwn, d);
                    if (d > worstWithin) {
                        worstWithin = d;
                        worstPair = entries[i].crystal + " " + entries[i].variant + " / " + entries[j].variant;
                    }
                } else {
                    nearestOther = std::min(nearestOther, d);
                }
            }
            EXPECT_LT(farthestOwn, nearestOther) << name << ": " << entries[i].crystal << " " << entries[i].variant;
        }
        // A powder pattern depends on the cell through d-spacings alone (a supercell's extra reflections are absent).
        EXPECT_LT(worstWithin, method == SimilarityMethod::Powder ? 1e-6 : 1e-5) << name << ": " << worstPair;
        std::printf("%-15s worst within one crystal %.2e (%s)\n", name, worstWithin, worstPair.c_str());
    }
    setRunLogEnabled(true);
}
