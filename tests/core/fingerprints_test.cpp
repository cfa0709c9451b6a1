// Histograms, the Gaussian pair profile, G(r) and the 1-D measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "similarity/fingerprint.h"
#include "similarity/fingerprint_comparison.h"
#include "similarity/gaussian_profile.h"
#include "similarity/histogram_fingerprint.h"
#include "similarity/pdf_fingerprint.h"

namespace {

// One carbon atom whose only neighbour within reach is its inversion image
// 1.5 Å away, across a cell face of a 96 Å cube: exactly one pair. Both
// positions are exact in binary (x = 2^-7), so the distance is exactly 1.5.
CrystalStructure onePairAt150() {
    CrystalStructure s;
    s.setCell(96, 96, 96, 90, 90, 90);
    s.setSpaceGroup("P-1");
    s.addAtom(AtomSite(0.0078125f, 0.5f, 0.5f, "C1", std::string("C")));
    return s;
}

// A small salt with many pairs; both atoms sit on special positions.
CrystalStructure rockSalt() {
    CrystalStructure s;
    s.setCell(5.64f, 5.64f, 5.64f, 90, 90, 90);
    s.setSpaceGroup("F m -3 m");
    s.addAtom(AtomSite(0, 0, 0, "Na1", std::string("Na")));
    s.addAtom(AtomSite(0.5f, 0.5f, 0.5f, "Cl1", std::string("Cl")));
    return s;
}

std::unique_ptr<PairEnvironment> environment(const CrystalStructure& s, int r, double reach) {
    return std::make_unique<PairEnvironment>(s, r, false, reach);
}

const float carbonPair = 12.011f * 12.011f;

}  // namespace

TEST(HistogramFingerPrint, BinsAndCumulativeSums) {
    HistogramFingerPrint fp(environment(rockSalt(), 10, 10));
    fp.computeHistograms();
    fp.computeCumulativeHistograms();
    ASSERT_EQ(fp.counts().size(), 49u);  // 10 / 0.2f = 49.99999925…
    ASSERT_EQ(fp.cumulativeCounts().size(), 49u);
    EXPECT_EQ(fp.cumulativeCounts()[0], 0.0f);
    EXPECT_EQ(fp.cumulativeWeighted()[0], 0.0f);
    double running = 0;
    for (std::size_t i = 1; i < 49; ++i) {
        running += fp.counts()[i - 1];
        EXPECT_NEAR(fp.cumulativeCounts()[i], running, 1e-4) << i;
    }
    // Na–Cl at 2.82 Å lies between the centres of bins 13 (2.7 Å) and 14
    // (2.9 Å), 0.6 of the way: every atom of the cell, 4 Na and 4 Cl, has 6
    // such neighbours, and the histogram is per atom.
    EXPECT_NEAR(fp.counts()[13], 0.4 * 6, 1e-5);
    EXPECT_NEAR(fp.counts()[14], 0.6 * 6, 1e-5);
    EXPECT_NEAR(fp.weighted()[14], 0.6 * 6 * 22.9898 * 35.453, 1e-2);
    EXPECT_EQ(fp.counts()[0], 0.0f);  // no atom sees a copy of itself
}

TEST(HistogramFingerPrint, ADistanceOnABinEdgeCountsHalfInEachAndMovesSmoothly) {
    // Two atoms 0.2 Å apart along a 1 Å a axis (on the axis itself, so that no
    // rounding of the other cell vectors moves them): the pair lies on the edge
    // between bins 0 and 1. Moved by ±1e-5 Å, the shares move by 5e-5, not by
    // a whole pair. (The pair the other way round, 0.8 Å, is the last bin's.)
    const struct {
        float x;
        double bin0, bin1;
    } cases[] = {{0.2f, 0.5, 0.5}, {0.2f + 1e-5f, 0.5 - 5e-5, 0.5 + 5e-5}, {0.2f - 1e-5f, 0.5 + 5e-5, 0.5 - 5e-5}};
    for (const auto& c : cases) {
        CrystalStructure s;
        s.setCell(1, 50, 50, 90, 90, 90);
        s.setSpaceGroup("P 1");
        s.addAtom(AtomSite(0, 0, 0, "C1", std::string("C")));
        s.addAtom(AtomSite(c.x, 0, 0, "C2", std::string("C")));
        HistogramFingerPrint fp(environment(s, 1, HistogramFingerPrint::reachFor(1, 0.2f)));
        fp.computeHistograms();
        ASSERT_EQ(fp.counts().size(), 4u) << c.x;  // 1 / 0.2f = 4.99999997
        EXPECT_NEAR(fp.counts()[0], c.bin0, 1e-6) << c.x;
        EXPECT_NEAR(fp.counts()[1], c.bin1, 1e-6) << c.x;
    }
}

TEST(HistogramFingerPrint, TheLastBinFadesOutBeyondTheRange) {
    // One pair near the top of a 10 Å range (49 bins, the last centred on
    // 9.7 Å): its share of the last bin falls to 0 at 9.9 Å, half a bin past
    // the bin's upper edge, instead of dropping at the cut-off.
    for (const double d : {9.7, 9.8, 9.85, 9.9, 10.05}) {
        CrystalStructure s;
        s.setCell(float(2 * d), 50, 50, 90, 90, 90);
        s.setSpaceGroup("P 1");
        s.addAtom(AtomSite(0, 0, 0, "C1", std::string("C")));
        s.addAtom(AtomSite(0.5f, 0, 0, "C2", std::string("C")));
        HistogramFingerPrint fp(environment(s, 10, HistogramFingerPrint::reachFor(10, 0.2f)));
        fp.computeHistograms();
        ASSERT_EQ(fp.counts().size(), 49u);
        // Each atom sees the other on both sides.
        EXPECT_NEAR(fp.counts()[48], 2 * std::max(0.0, 1 - std::fabs(d - 9.7) / 0.2), 1e-4) << d;
    }
}

TEST(HistogramFingerPrint, NonPositiveWidthGivesEmptyHistograms) {
    for (float width : {0.0f, -0.2f, std::nanf("")}) {
        HistogramFingerPrint fp(environment(rockSalt(), 10, 10));
        fp.setBinWidth(width);
        fp.computeHistograms();
        fp.computeCumulativeHistograms();
        EXPECT_TRUE(fp.counts().empty());
        EXPECT_TRUE(fp.cumulativeWeighted().empty());
    }
}

TEST(FingerPrint, OnePairGivesOneGaussianAtItsDistance) {
    FingerPrint fp(environment(onePairAt150(), 10, 12));
    fp.setParameters(0.01f, 1.0f, 10.0f);  // peak width 0.1
    fp.compute();
    ASSERT_EQ(fp.environment().pairs().size(), 1u);
    const std::vector<float>& profile = fp.profile();
    ASSERT_EQ(profile.size(), 1001u);
    EXPECT_EQ(std::max_element(profile.begin(), profile.end()) - profile.begin(), 150);
    EXPECT_NEAR(profile[150], carbonPair, carbonPair * 1e-6);
    for (std::size_t j = 0; j < profile.size(); ++j) {
        if (j < 53 || j > 246) {
            EXPECT_EQ(profile[j], 0.0f) << j;
        } else if (j > 53 && j < 246) {
            EXPECT_GT(profile[j], 0.0f) << j;
        }
    }
    EXPECT_FLOAT_EQ(FingerPrint::halfWindow(0.01f, 1, 10), 97.0f);
    EXPECT_NEAR(PdfFingerPrint::halfWindow(0.01f, 1, 10), 109.0f, 1e-3);
}

TEST(FingerPrint, FactoredGaussianMatchesTheDirectFormula) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> distance(-0.5f, 11.5f), weight(1.0f, 60000.0f);
    // Broad, usual and sharp peaks; the last two are too sharp for the series
    // and take the direct path.
    const std::pair<float, float> settings[] = {{0.01f, 1}, {0.01f, 10}, {0.01f, 100}, {0.1f, 1}, {0.1f, 1e5f}, {0.01f, 1e7f}};
    for (const auto& [step, sharpness] : settings) {
        const std::size_t samples = static_cast<std::size_t>(10.0 / double(step)) + 1;
        std::vector<double> factored(samples, 0.0), direct(samples, 0.0);
        const float h = FingerPrint::halfWindow(step, 1, sharpness);
        GaussianPeaks peaks(step, sharpness, h);
        for (int k = 0; k < 300; ++k) {
            const float d = distance(random), m = weight(random);
            peaks.add(factored, d, m);
            directGaussianPeak(direct, d, m, step, sharpness, h);
        }
        for (std::size_t j = 0; j < direct.size(); ++j)
            ASSERT_NEAR(factored[j], direct[j], 1e-12 * std::fabs(direct[j]) + 1e-300) << step << " " << sharpness << " " << j;
    }
}

TEST(PdfFingerPrint, SampleZeroIsZeroAndTheBaselineFitStopsInRange) {
    CrystalStructure pair;  // two atoms 2.5 Å apart, nothing closer
    pair.setCell(5, 6, 7, 90, 90, 90);
    pair.setSpaceGroup("P 1");
    pair.addAtom(AtomSite(0.1f, 0.2f, 0.3f, "O1", std::string("O")));
    pair.addAtom(AtomSite(0.6f, 0.2f, 0.3f, "Si1", std::string("Si")));
    PdfFingerPrint fp(environment(pair, 10, 12));
    fp.setParameters(0.01f, 1.0f, 10.0f);
    fp.compute(true);
    ASSERT_EQ(fp.g().size(), 1001u);
    EXPECT_EQ(fp.g()[0], 0.0f);
    EXPECT_EQ(fp.corrected()[0], 0.0f);
    ASSERT_TRUE(fp.hasSlope());
    EXPECT_GE(fp.slope(), -1000.0f);
    EXPECT_LE(fp.slope(), 1000.0f);
    // Far from any peak G(r) is the line −4πρ0 r, ρ0 the number density.
    const float rho = cellNumberDensity(pair, false);
    EXPECT_NEAR(rho, 2.0 / (5 * 6 * 7), 1e-8);
    EXPECT_NEAR(fp.g()[100], -rho * 4 * M_PI, 1e-5);  // r = 1 Å
    // The peak at 2.5 Å: both atoms see each other once, a unit-area Gaussian of
    // weight m_O m_Si / <m>², divided by N r; and once more across the cell face, 5 − 2.5 Å away.
    const double mean = (15.9994 + 28.086) / 2;
    const double peak = 2 * 15.9994 * 28.086 / (mean * mean) * std::sqrt(10 / M_PI) / 2.5;
    EXPECT_NEAR(fp.g()[250], peak - rho * 4 * M_PI * 2.5, 1e-4);
    // The fitted line leaves G(r) summing to about zero.
    double sum = 0;
    for (std::size_t j = 1; j < fp.g().size(); ++j) sum += fp.g()[j] - double(fp.slope()) * (j * 0.01f);
    EXPECT_LT(std::fabs(sum), 2.0);
}

TEST(PdfFingerPrint, NoAtomsLeaveOnlyTheDensityTerm) {
    CrystalStructure empty;
    empty.setCell(5, 5, 5, 90, 90, 90);
    empty.setSpaceGroup("P 1");
    PdfFingerPrint fp(environment(empty, 10, 10));
    fp.compute(false);
    for (float value : fp.g()) EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(fp.hasSlope());
    EXPECT_TRUE(fp.corrected().empty());
}

TEST(FingerPrintComparison, RangeAndDegenerateCases) {
    std::vector<float> a(1001), b(1001);
    for (std::size_t j = 0; j < a.size(); ++j) a[j] = b[j] = std::sin(0.01f * j) + 2;
    EXPECT_EQ(compareFingerPrints(a, b, 0, 10, 0.01f), 0.0f);
    b[1000] = 50;  // sample 1000 (r = 10 Å) is never compared: end = floor(10 / 0.01f) = 1000
    EXPECT_EQ(compareFingerPrints(a, b, 0, 10, 0.01f), 0.0f);
    b[150] = 0;  // 'from' 2.9 counts as 2: sample 150 is left out
    EXPECT_EQ(compareFingerPrints(a, b, 2.9f, 10, 0.01f), 0.0f);
    EXPECT_GT(compareFingerPrints(a, b, 1.9f, 10, 0.01f), 0.0f);
    EXPECT_GT(compareFingerPrints(a, b, -3, 10, 0.01f), 0.0f);  // a negative start counts as 0
    const float ab = compareFingerPrints(a, b, 0, 10, 0.01f);
    EXPECT_EQ(compareFingerPrints(b, a, 0, 10, 0.01f), ab);  // symmetric to the bit
    b.pop_back();
    EXPECT_EQ(compareFingerPrints(a, b, 0, 10, 0.01f), -1.0f);
    const std::vector<float> zeros(1001, 0.0f);
    EXPECT_TRUE(std::isnan(compareFingerPrints(zeros, zeros, 0, 10, 0.01f)));
    EXPECT_TRUE(std::isnan(compareFingerPrints(a, a, 5, 5, 0.01f)));
}
