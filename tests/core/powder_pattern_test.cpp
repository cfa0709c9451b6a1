// Simulated X-ray powder patterns: peak positions from Bragg's law, structure
// factors against gemmi, relative intensities against pymatgen (both in
// fixtures/powder_reference.txt), and de Gelder's similarity as a cosine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "io/directory_scan.h"
#include "powder/form_factors.h"
#include "powder/powder_pattern.h"
#include "similarity/gram_measure.h"

namespace {

constexpr double pi = 3.14159265358979323846;
double sq(float x) { return double(x) * double(x); }

CrystalStructure cellOnly(const char* group, float a, float b, float c, float alpha, float beta, float gamma) {
    CrystalStructure s;
    s.setCell(a, b, c, alpha, beta, gamma);
    s.setSpaceGroup(group);
    s.addAtom(AtomSite(0.1f, 0.2f, 0.3f, "C1", std::string("C")));
    return s;
}

const char* const kCrystals[][2] = {{"NaCl", "halides/NaCl-Halite.cif"},
                                    {"Si", "elements/Si-Silicon.cif"},
                                    {"rutile", "oxides/TiO2-Rutile.cif"},
                                    {"quartz", "oxides/SiO2-Quartz-alpha.cif"},
                                    {"calcite", "carbonates/CaCO3-Calcite.cif"}};

LoadedStructure crystal(const std::string& relative) {
    return loadStructureFile("/usr/share/avogadro2/crystals/" + relative).structure;
}

}  // namespace

// Every reflection lies where Bragg's law puts it for its hkl and the cell:
// 1/d² from the textbook formula of each system, to 1e-6 degrees.
TEST(PowderPattern, PeaksLieWhereBraggsLawPutsThem) {
    // The cell is kept in single precision: the formulas take the same numbers.
    const double beta = double(104.5f) * pi / 180;
    const struct {
        const char* system;
        CrystalStructure structure;
        std::function<double(int, int, int)> inverseD2;
    } cases[] = {
        {"cubic", cellOnly("P 1", 5.64f, 5.64f, 5.64f, 90, 90, 90),
         [](int h, int k, int l) { return (h * h + k * k + l * l) / sq(5.64f); }},
        {"hexagonal", cellOnly("P 1", 3.25f, 3.25f, 5.207f, 90, 90, 120),
         [](int h, int k, int l) {
             return 4.0 / 3 * (h * h + h * k + k * k) / sq(3.25f) + l * l / sq(5.207f);
         }},
        {"monoclinic", cellOnly("P 1", 7.1f, 9.3f, 11.2f, 90, 104.5f, 90),
         [beta](int h, int k, int l) {
             const double s = std::sin(beta);
             return (h * h / sq(7.1f) + k * k * s * s / sq(9.3f) + l * l / sq(11.2f) -
                     2.0 * h * l * std::cos(beta) / (double(7.1f) * double(11.2f))) /
                    (s * s);
         }},
    };
    PowderSettings settings;
    settings.twoThetaMax = 90;
    for (auto c : cases) {
        SCOPED_TRACE(c.system);
        const ReflectionList list = powderReflections(c.structure, settings, settings.wavelength, 5, 90);
        ASSERT_TRUE(list.problem.empty()) << list.problem;
        ASSERT_GT(list.reflections.size(), 10u);
        for (const Reflection& r : list.reflections) {
            const double d = 1 / std::sqrt(c.inverseD2(r.h, r.k, r.l));
            const double twoTheta = 2 * std::asin(settings.wavelength / (2 * d)) * 180 / pi;
            EXPECT_NEAR(r.twoTheta, twoTheta, 1e-6) << r.h << " " << r.k << " " << r.l;
            EXPECT_GE(r.twoTheta, 5);
            EXPECT_LE(r.twoTheta, 90);
        }
    }
}

// |F|² of five real crystals against gemmi's calculator (same coefficients,
// B = 1 Å²) within 1e-4 relative (absolute below 1 electron²), for every hkl
// gemmi lists.
TEST(PowderPattern, StructureFactorsAgreeWithGemmi) {
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/powder_reference.txt");
    ASSERT_TRUE(in) << "fixtures/powder_reference.txt";
    std::map<std::string, std::map<std::tuple<int, int, int>, double>> gemmi;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, name;
        fields >> kind >> name;
        if (kind != "F") continue;
        int h, k, l;
        double f2;
        fields >> h >> k >> l >> f2;
        gemmi[name][{h, k, l}] = f2;
    }
    for (const auto& [name, relative] : kCrystals) {
        SCOPED_TRACE(name);
        LoadedStructure s = crystal(relative);
        ASSERT_GT(gemmi[name].size(), 20u);
        for (const auto& [hkl, expected] : gemmi[name]) {
            const auto [h, k, l] = hkl;
            EXPECT_NEAR(squaredStructureFactor(s, 1.0, h, k, l), expected, 1e-4 * std::max(expected, 1.0))
                << h << " " << k << " " << l;
        }
    }
}

// The ten strongest peaks of each crystal against pymatgen's calculator
// (Cu K-alpha1, B = 1 Å², both scaled to 100): positions within 0.01 degree,
// intensities within 2 units of 100.
TEST(PowderPattern, StrongestPeaksAgreeWithPymatgen) {
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/powder_reference.txt");
    std::map<std::string, std::vector<std::pair<double, double>>> reference;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, name;
        double x, y;
        fields >> kind >> name;
        if (kind != "P") continue;
        fields >> x >> y;
        reference[name].push_back({x, y});
    }
    PowderSettings settings;
    settings.wavelength = 1.54056;
    settings.b = 1;
    for (const auto& [name, relative] : kCrystals) {
        SCOPED_TRACE(name);
        LoadedStructure s = crystal(relative);
        const ReflectionList list = powderReflections(s, settings, settings.wavelength, 5, 140);
        ASSERT_TRUE(list.problem.empty());
        // Peaks closer than pymatgen's merging tolerance count as one, as it counts them.
        std::vector<std::pair<double, double>> mine;
        for (const Reflection& r : list.reflections) {
            if (!mine.empty() && r.twoTheta - mine.back().first < 1e-5) mine.back().second += r.intensity;
            else mine.push_back({r.twoTheta, r.intensity});
        }
        double top = 0;
        for (const auto& p : mine) top = std::max(top, p.second);
        std::vector<std::pair<double, double>> theirs = reference[name];
        std::sort(theirs.begin(), theirs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        ASSERT_GE(theirs.size(), 10u);
        for (std::size_t k = 0; k < 10; ++k) {
            const auto nearest = std::min_element(mine.begin(), mine.end(), [&](const auto& a, const auto& b) {
                return std::fabs(a.first - theirs[k].first) < std::fabs(b.first - theirs[k].first);
            });
            EXPECT_NEAR(nearest->first, theirs[k].first, 0.01);
            EXPECT_NEAR(100 * nearest->second / top, theirs[k].second, 2.0) << "peak at " << theirs[k].first;
        }
    }
}

// de Gelder's weighted cross-correlation equals the cosine of the moving sums,
// through the Gram kernel too, within 1e-7; identical patterns give exactly 0.
TEST(PowderPattern, DeGelderSimilarityIsTheCosineOfMovingSums) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0, 1);
    for (const std::size_t points : {std::size_t(1), std::size_t(7), std::size_t(100)}) {
        std::vector<double> f(600), g(600);
        for (std::size_t i = 0; i < f.size(); ++i) {
            f[i] = std::pow(u(random), 8) * 100;
            g[i] = 0.7 * f[i] + std::pow(u(random), 8) * 30;
        }
        const double direct = deGelderSimilarity(f, g, points);
        const std::vector<float> a = movingSum(f, points), b = movingSum(g, points);
        FingerprintRows rows;
        rows.count = 2;
        rows.length = a.size();
        rows.values = a;
        rows.values.insert(rows.values.end(), b.begin(), b.end());
        float viaGram = -1, self = -1;
        gramMeasures(rows, MeasureForm::Cosine, 1, [&](const MeasureBlock& block) {
            viaGram = block.at(0, 1);
            self = block.at(0, 0);
        });
        EXPECT_NEAR(1 - viaGram, direct, 1e-7) << points;
        EXPECT_EQ(self, 0.0f);
    }
}
