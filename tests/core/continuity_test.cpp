// A tiny change of geometry gives a tiny change of distance: every atom of a
// crystal (in P 1) moved by a seeded random displacement of RMS 1e-5, 1e-4
// and 1e-3 Å. With every method the distance to the original must stay below
// 1e-4 at 1e-5 Å and grow at least in proportion to the
// displacement: a tenth of the displacement, at most 0.3 of the distance (a
// jump, as at a bin edge or a flattening triangle, breaks that). Where the
// first-order changes cancel by symmetry the growth is quadratic and the
// smallest displacements sit at the single-precision floor (about 1e-7), so
// only steps to a distance above 1e-5 are judged. Graphite (atoms in lines,
// nearly flat triangles), rutile (centrosymmetric, special positions), ice VII
// (distances on histogram bin edges) and VO2 (general positions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

LoadedStructure readP1(const std::string& crystal) {
    LoadedFile file = loadStructureFile(std::string(TESSARA_FIXTURES) + "/invariance/" + crystal + "__p1.cif");
    EXPECT_TRUE(loadSucceeded(file.report)) << loadProblemLine(file.report);
    return file.structure;
}

// Every atom moved by a Gaussian vector of RMS length `rms` Å (Cartesian).
LoadedStructure displaced(const LoadedStructure& original, double rms, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, rms / std::sqrt(3.0));
    LoadedStructure moved;
    moved.fileName = original.fileName + " moved";
    moved.setCell(original.a(), original.b(), original.c(), original.alpha(), original.beta(), original.gamma());
    moved.setSpaceGroup("P 1");
    for (const AtomSite& atom : original.originalAtoms()) {
        float cartesian[3], fractional[3];
        original.fracToCartesian(atom.x(), atom.y(), atom.z(), cartesian);
        for (float& c : cartesian) c = static_cast<float>(c + normal(random));
        moved.cartesianToFrac(cartesian[0], cartesian[1], cartesian[2], fractional);
        AtomSite site = atom;
        site.setXYZ(fractional[0], fractional[1], fractional[2]);
        moved.addAtom(site);
    }
    return moved;
}

}  // namespace

TEST(Continuity, DistancesGrowInProportionToTinyDisplacements) {
    setRunLogEnabled(false);
    const double displacements[3] = {1e-5, 1e-4, 1e-3};
    for (const char* crystal : {"graphite", "rutile", "ice7", "vo2"}) {
        const LoadedStructure original = readP1(crystal);
        std::vector<LoadedStructure> set{original};
        for (double rms : displacements) set.push_back(displaced(original, rms, 2027));
        for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::Pdf,
                                        SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                        SimilarityMethod::Cumulative}) {
            const char* name = methodInfo(method).name;
            const SimilarityResult result = runSimilarity(set, method, methodInfo(method).defaults);
            ASSERT_EQ(result.matrix.size(), 4u);
            const double d[3] = {result.matrix[0][1], result.matrix[0][2], result.matrix[0][3]};
            std::printf("%-9s %-15s 1e-5 A: %.3g  1e-4 A: %.3g  1e-3 A: %.3g\n", crystal, name, d[0], d[1], d[2]);
            EXPECT_LT(d[0], 1e-4) << crystal << " " << name;
            for (int k = 0; k < 2; ++k) {
                if (d[k + 1] > 1e-5) {
                    EXPECT_LT(d[k], 0.3 * d[k + 1]) << crystal << " " << name << " step " << k;
                }
            }
        }
    }
    setRunLogEnabled(true);
}
